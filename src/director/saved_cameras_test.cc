#include <gtest/gtest.h>

#include "director.h"

TEST(CaptureRequestIdTest, IdentifierForEachCaptureNumber) {
  struct Case {
    int number;
    std::size_t listSize;
    int reqi;  // 0: no request is sent
  } cases[] = {
      // The identifiers spelled out, the place-camera one (177) among them.
      {0, 0, 1},  // first new camera
      {3, 3, 4},  // new camera after three
      {2, 5, 3},  // update of camera 2
      {175, 200, 176},
      {176, 200, 0},    // update of 176: 177 is the place-camera identifier
      {254, 255, 255},  // update of the last camera with an identifier
      {255, 300, 0},    // updates from 255 on have none
      {176, 176, 178},  // new camera 176: 178 names no camera
      {177, 177, 178},
      {254, 254, 255},  // the 255th camera
      {255, 255, 0},    // the list is full: nothing left names no camera
      {300, 300, 0},
      {40, 10, 41},   // a right click past the end is a new camera
      {300, 10, 11},  // a new camera with a number past 254
      {-1, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.reqi, captureRequestId(c.number, c.listSize))
        << c.number << " of " << c.listSize;
  }
}

TEST(CaptureRequestIdTest, NewCameraNeverNamesAnExistingIndex) {
  for (std::size_t size = 0; size < 260; ++size) {
    int reqi = captureRequestId(static_cast<int>(size), size);
    if (size < 255) {
      ASSERT_NE(0, reqi) << size;
      EXPECT_NE(kPlaceCameraReqI, reqi) << size;
      EXPECT_GE(static_cast<std::size_t>(reqi - 1), size) << size;
    } else {
      EXPECT_EQ(0, reqi) << size;
    }
  }
}
