/*
 * Tests for the director's camera list commands: parsing a camera number, wording a count,
 * splitting a list of names over several messages, sorting, and saving or loading sequences. The
 * first three are checked as plain functions with tables of cases. The rest work on the director's
 * global state, so their fixture resets it before and after each test, and each test body holds
 * directorLock while it touches that state. A camera's x position serves as its identity, which
 * lets a test compare whole lists by their order of x values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "director.h"
#include "filecompat.h"
#include "insim_util.h"
#include "sequence_store.h"
#include "test_folder.h"

namespace {

namespace fs = std::filesystem;

savedCamera cameraAt(std::uint32_t time, std::int32_t x) {
  IS_CPP cpp = zeroed<IS_CPP>();
  cpp.Size = sizeof(IS_CPP);
  cpp.Type = ISP_CPP;
  cpp.Pos.x = x;
  return savedCamera{time, cpp};
}

std::vector<std::int32_t> xs(const std::vector<savedCamera>& cameras) {
  std::vector<std::int32_t> out;
  for (const savedCamera& c : cameras)
    out.push_back(c.CPP.Pos.x);
  return out;
}

TEST(ParseCameraNumberTest, DigitsNamingACamera) {
  struct Case {
    std::string text;
    std::size_t listSize;
    bool ok;
    std::uint32_t number;
  } cases[] = {
      {"0", 1, true, 0},
      {"2", 3, true, 2},
      {"02", 3, true, 2},  // leading zeros are still the number
      {"3", 3, false, 0},  // one past the last
      {"0", 0, false, 0},  // an empty list has none
      {"", 3, false, 0},
      {"-1", 3, false, 0},
      {"+1", 3, false, 0},
      {" 1", 3, false, 0},
      {"1 ", 3, false, 0},
      {"1x", 3, false, 0},
      {"x", 3, false, 0},
      {"999", 1000, true, 999},
      {"4294967296", 1000, false, 0},  // would wrap to 0
      {"99999999999999999999", 1000, false, 0},
  };
  for (const Case& c : cases) {
    // The starting value shows that refused text leaves the output untouched: a failed parse must
    // still read 12345 afterwards, not 0.
    std::uint32_t number = 12345;
    EXPECT_EQ(c.ok, parseCameraNumber(c.text, c.listSize, &number))
        << '"' << c.text << "\" of " << c.listSize;
    EXPECT_EQ(c.ok ? c.number : 12345u, number) << '"' << c.text << '"';
  }
}

TEST(CameraCountTest, SingularForOne) {
  EXPECT_EQ("0 cameras", cameraCount(0));
  EXPECT_EQ("1 camera", cameraCount(1));
  EXPECT_EQ("1000 cameras", cameraCount(1000));
}

// Each name starts with its index, so names differ and their order can be checked. The length must
// be at least the number of digits in the index, or the unsigned subtraction wraps.
std::vector<std::string> namesOf(int count, std::size_t length) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    std::string name = std::to_string(i);
    names.push_back(name + std::string(length - name.size(), 'n'));
  }
  return names;
}

// The names that |messages| show, in order, and the count of the rest.
std::vector<std::string> shownNames(const std::vector<std::string>& messages,
                                    const std::string& heading,
                                    std::size_t* more) {
  std::vector<std::string> names;
  *more = 0;
  for (std::size_t m = 0; m < messages.size(); ++m) {
    std::string text = messages[m];
    std::string prefix = m == 0 ? heading : "^7";
    EXPECT_EQ(0u, text.rfind(prefix, 0)) << text;
    text.erase(0, prefix.size());
    // The four characters of this marker are skipped to reach the number; the tail is then cut off
    // so that it is not read as part of the last name.
    std::size_t count = text.find(" ^3+");
    if (count != std::string::npos) {
      EXPECT_EQ(messages.size() - 1, m) << "only the last counts the rest";
      *more = std::stoul(text.substr(count + 4));
      EXPECT_EQ(" more", text.substr(text.find(' ', count + 4)));
      text.erase(count);
    }
    for (std::size_t at = 0; at <= text.size();) {
      std::size_t comma = text.find(", ", at);
      // Without a further comma the count passed to substr is far beyond the text, which takes
      // everything left as the last name.
      names.push_back(text.substr(at, comma - at));
      if (comma == std::string::npos)
        break;
      at = comma + 2;
    }
  }
  return names;
}

TEST(NameListMessagesTest, WholeNamesInOrderWithTheRestCounted) {
  struct Case {
    int names;
    std::size_t length;
    std::size_t maxMessages;
    std::size_t messages;  // expected
    std::size_t shown;     // names shown; the rest counted as "+N more"
  } cases[] = {
      {1, 5, 3, 1, 1},
      {3, 40, 1, 1, 1},  // the count takes the room of the second name
      {3, 40, 3, 2, 3},
      {6, 40, 3, 3, 6},
      {8, 40, 3, 3, 8},  // the last name needs no room for a count
      {9, 40, 3, 3, 7},
      {100, 8, 3, 3, 32},
  };
  const std::string heading = "^3saved, newest first: ^7";
  // Worked case of 8 names of 40: the heading is 25 characters, so two names make 25+40+2+40=107
  // and a third would pass the limit. A later message holds three, 2+3*40+2*2=126, giving 2+3+3=8.
  for (const Case& c : cases) {
    std::vector<std::string> names = namesOf(c.names, c.length);
    std::vector<std::string> messages =
        nameListMessages(heading, names, c.maxMessages);
    EXPECT_EQ(c.messages, messages.size()) << c.names << "x" << c.length;
    for (const std::string& m : messages)
      EXPECT_LT(m.size(), 127u) << m;
    std::size_t more = 0;
    std::vector<std::string> shown = shownNames(messages, heading, &more);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + c.shown),
              shown)
        << c.names << "x" << c.length;
    EXPECT_EQ(names.size() - c.shown, more) << c.names << "x" << c.length;
  }
}

// The director's state around each case, with the file commands given a
// store in a fresh folder of their own, or none.
class SequenceCommandsTest : public ::testing::Test {
 protected:
  SequenceCommandsTest()
      : root_(freshTestFolder("shotwright-commands")),
        store_((root_ / "cameras").generic_string()) {
    MutexLock lock(&directorLock);
    resetDirectorState();
  }
  ~SequenceCommandsTest() override {
    {
      MutexLock lock(&directorLock);
      resetDirectorState();
    }
    // The error code overload reports a file system failure here instead of throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Must stay declared before store_, whose path is built from it during construction.
  fs::path root_;
  SequenceStore store_;
};

TEST_F(SequenceCommandsTest, SortIsStableAndTheCurrentCameraStaysCurrent) {
  MutexLock lock(&directorLock);
  myCameras = {cameraAt(300, 0), cameraAt(100, 1), cameraAt(300, 2),
               cameraAt(100, 3), cameraAt(200, 4)};
  currentCamera = 2;
  // Times 300, 100, 300, 100, 200 sort to x values 1, 3, 4, 0, 2; equal times keep their earlier
  // order, and the current camera, x 2, moves from index 2 to 4.
  sortCameras();
  EXPECT_EQ((std::vector<std::int32_t>{1, 3, 4, 0, 2}), xs(myCameras));
  EXPECT_EQ(4u, currentCamera);  // camera 2 of before
  // Past the end (play mode played them all) stays past the end.
  currentCamera = 5;
  sortCameras();
  EXPECT_EQ(5u, currentCamera);
}

TEST_F(SequenceCommandsTest, WithoutAStoreNothingIsReadOrWritten) {
  MutexLock lock(&directorLock);
  std::vector<savedCamera> before = {cameraAt(100, 1), cameraAt(200, 2)};
  myCameras = before;
  std::error_code ec;
  fs::path cwd = fs::current_path();
  // Working inside the empty folder makes a stray write to a relative path show up in the
  // emptiness check below.
  fs::current_path(root_);
  saveCameras("a");
  loadCameras("a");
  recoverCameras();
  listSavedSequences();
  autosaveCameras();
  // The working directory belongs to the whole process, so it is put back before the fixture
  // deletes the folder.
  fs::current_path(cwd);
  EXPECT_TRUE(fs::is_empty(root_, ec));
  EXPECT_EQ(xs(before), xs(myCameras));
  EXPECT_FALSE(autosavePosted);
}

TEST_F(SequenceCommandsTest, LoadReplacesTheListOnlyWithAGoodFile) {
  MutexLock lock(&directorLock);
  services.sequenceStore = &store_;
  std::string error;
  // Saved out of time order on purpose: x 7 at 500 comes before x 8 at 100, so the loaded list
  // must read 8, 7.
  ASSERT_TRUE(store_.saveSequence("good", {cameraAt(500, 7), cameraAt(100, 8)},
                                  "", &error));
  myCameras = {cameraAt(100, 1), cameraAt(200, 2)};
  currentCamera = 1;
  struct Case {
    const char* name;
    int mode;
    std::vector<std::int32_t> after;
  } cases[] = {
      {"missing", 1, {1, 2}},
      {"a/b", 1, {1, 2}},
      {"good", 2, {1, 2}},  // play mode: type /o edit first
      {"good", 1, {8, 7}},  // in time order
  };
  // The cases share one list and run in order. The successful load has to come last, since the
  // refused ones expect the original 1, 2.
  for (const Case& c : cases) {
    mode = c.mode;
    loadCameras(c.name);
    EXPECT_EQ(c.after, xs(myCameras)) << c.name << " in mode " << c.mode;
  }
  EXPECT_EQ(0u, currentCamera);
}

}  // namespace
