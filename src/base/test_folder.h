// A scratch folder for one unit test.
#ifndef SHOTWRIGHT_TEST_FOLDER_H_
#define SHOTWRIGHT_TEST_FOLDER_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "filecompat.h"

// Makes an empty folder under the system's temporary folder, named after
// |prefix|, this process and the running test, so that tests and parallel
// runs never share one; anything left there from an earlier run is removed
// first. The caller removes it when done.
inline std::filesystem::path freshTestFolder(const std::string& prefix) {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      (prefix + "-" + std::to_string(filecompat::processId()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

#endif  // SHOTWRIGHT_TEST_FOLDER_H_
