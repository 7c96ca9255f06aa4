/*
 * Runs SequenceStore and AutosaveWriter against real files in a fresh folder for each test.
 * Expected states are set up and inspected directly with std::filesystem, beside the store rather
 * than through it, so that a fault shared by its reading and writing would still show. Many tests
 * compare the complete set of file names in a folder, which also catches temporary files left
 * behind. The writer tests control timing with stop() and waitUntilWritten() and need no sleeps.
 */
#include "sequence_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "filecompat.h"
#include "insim_util.h"
#include "test_folder.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

// |x| serves as a marker that a test can read back after a load, to tell which camera was stored.
savedCamera cameraAt(std::uint32_t time, std::int32_t x) {
  IS_CPP cpp = zeroed<IS_CPP>();
  cpp.Size = sizeof(IS_CPP);
  cpp.Type = ISP_CPP;
  cpp.Pos.x = x;
  cpp.FOV = 90.0f;
  return savedCamera{time, cpp};
}

// Camera i has time 100 * i and x equal to i, so three cameras have the times 0, 100 and 200. The
// count tells one saved list from another.
std::vector<savedCamera> camerasNumbered(int count) {
  std::vector<savedCamera> cameras;
  for (int i = 0; i < count; ++i)
    cameras.push_back(cameraAt(static_cast<std::uint32_t>(100 * i), i));
  return cameras;
}

// Binary mode keeps line endings as they are, for comparison byte by byte. A file that cannot be
// opened reads as empty text.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Goes round the store to plant files it would not write itself. The parent folder must exist
// already, and a failure is not reported here.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Lists subfolders as well as files. The error code makes a missing folder an empty set instead of
// an exception.
std::set<std::string> filesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    names.insert(entry.path().filename().string());
  return names;
}

void setModified(const fs::path& path, system_clock::time_point when) {
  // File times have a clock of their own, so the system time has to be converted first.
  fs::last_write_time(path, fs::file_time_type::clock::from_sys(when));
}

// A store in a fresh folder of its own, removed afterwards.
class SequenceStoreTest : public ::testing::Test {
 protected:
  // Only the root is prepared; "cameras" is left for the store to make, or for a test to block
  // with a file. The generic form has forward slashes, like the paths that the store joins.
  SequenceStoreTest()
      : root_(freshTestFolder("shotwright-store")),
        store_((root_ / "cameras").generic_string()) {}
  ~SequenceStoreTest() override {
    std::error_code ec;
    // The error code form does not throw on a failed removal, which matters inside a destructor.
    fs::remove_all(root_, ec);
  }

  fs::path folder() const { return root_ / "cameras"; }
  fs::path autosaves() const { return folder() / "autosave"; }
  // Repeats the naming of SequenceStore::writeFile for this process and must change along with it.
  std::string temporaryName(const std::string& fileName) const {
    return "." + fileName + ".tmp-" + std::to_string(filecompat::processId());
  }

  const fs::path root_;
  const SequenceStore store_;
};

TEST_F(SequenceStoreTest, SaveReplacesTheFileWhole) {
  std::string error;
  ASSERT_TRUE(store_.saveSequence("race", camerasNumbered(3), "Race", &error))
      << error;
  // One camera after three: a write that did not cut off the old content would leave a tail and
  // fail the comparison of the whole text.
  std::vector<savedCamera> second = {cameraAt(7, 70)};
  ASSERT_TRUE(store_.saveSequence("race", second, "Race 2", &error)) << error;

  EXPECT_EQ(sequenceToJson(second, "Race 2"), readText(folder() / "race.json"));
  // Nothing else: no temporary file is left behind.
  EXPECT_EQ((std::set<std::string>{"race.json"}), filesIn(folder()));

  SequenceData data;
  ASSERT_TRUE(store_.loadSequence("race", &data, &error)) << error;
  EXPECT_EQ("Race 2", data.replayName);
  ASSERT_EQ(1u, data.cameras.size());
  EXPECT_EQ(70, data.cameras[0].CPP.Pos.x);
}

TEST_F(SequenceStoreTest, PictureBesideTheSequenceIsNoSequence) {
  std::string error;
  ASSERT_TRUE(store_.saveSequence("race", camerasNumbered(2), "r", &error));
  ASSERT_TRUE(store_.savePicture("race", "<svg/>", &error)) << error;
  // The second picture checks replacement, not just creation.
  ASSERT_TRUE(store_.savePicture("race", "<svg>2</svg>", &error)) << error;
  EXPECT_EQ("<svg>2</svg>", readText(folder() / "race.svg"));
  EXPECT_EQ((folder() / "race.svg").generic_string(),
            store_.picturePath("race"));
  EXPECT_EQ((std::set<std::string>{"race.json", "race.svg"}),
            filesIn(folder()));
  std::vector<std::string> names;
  ASSERT_TRUE(store_.listSequences(&names, &error)) << error;
  EXPECT_EQ(std::vector<std::string>{"race"}, names);
}

// Covers the empty list and names that would leave the folder, hold a separator, be empty, or
// match a device name reserved on Windows.
TEST_F(SequenceStoreTest, RefusedSavesWriteNothing) {
  std::string error;
  ASSERT_TRUE(store_.saveSequence("keep", camerasNumbered(2), "r", &error));
  std::string kept = readText(folder() / "keep.json");
  struct Case {
    std::string name;
    std::vector<savedCamera> cameras;
  } cases[] = {
      {"keep", {}},  // never overwritten with nothing
      {"..", camerasNumbered(1)},
      {"../keep", camerasNumbered(1)},
      {"a/b", camerasNumbered(1)},
      {"con", camerasNumbered(1)},
      {"", camerasNumbered(1)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(store_.saveSequence(c.name, c.cameras, "r", &error)) << c.name;
    EXPECT_FALSE(error.empty());
    // The empty list goes with the valid name "keep", for which a picture would rightly be
    // written, so that case is left out.
    if (!c.cameras.empty()) {
      EXPECT_FALSE(store_.savePicture(c.name, "<svg/>", &error)) << c.name;
    }
  }
  EXPECT_EQ(kept, readText(folder() / "keep.json"));
  EXPECT_EQ((std::set<std::string>{"keep.json"}), filesIn(folder()));
  // "../keep" would land beside the store's folder, where only a listing of the root can show it.
  EXPECT_EQ((std::set<std::string>{"cameras"}), filesIn(root_));
}

// Makes the two stages of a write fail in turn, first the temporary file and then the rename, and
// checks that the old content survives.
TEST_F(SequenceStoreTest, FailedWriteLeavesTheOldFile) {
  std::string error;
  ASSERT_TRUE(store_.saveSequence("race", camerasNumbered(2), "r", &error));
  std::string old = readText(folder() / "race.json");

  // The temporary file cannot be made: a folder has its name.
  fs::create_directory(folder() / temporaryName("race.json"));
  EXPECT_FALSE(store_.saveSequence("race", camerasNumbered(5), "r", &error));
  EXPECT_NE(std::string::npos, error.find(temporaryName("race.json"))) << error;
  EXPECT_EQ(old, readText(folder() / "race.json"));
  // Cleared away so that the last listing can show that the second failure left no temporary file
  // of its own.
  fs::remove(folder() / temporaryName("race.json"));

  // The rename fails: the target is a folder. The written temporary file
  // goes again.
  fs::create_directories(folder() / "other.json" / "inside");
  EXPECT_FALSE(store_.saveSequence("other", camerasNumbered(5), "r", &error));
  EXPECT_NE(std::string::npos, error.find("other.json")) << error;
  EXPECT_EQ((std::set<std::string>{"race.json", "other.json"}),
            filesIn(folder()));
}

TEST_F(SequenceStoreTest, FileWhereTheFolderShouldBe) {
  writeText(folder(), "not a folder");
  std::string error;
  EXPECT_FALSE(store_.saveSequence("race", camerasNumbered(1), "r", &error));
  EXPECT_NE(std::string::npos, error.find("not a folder")) << error;
  // Autosaves lie below the same folder, so they must fail for the same reason, without touching
  // the file in the way.
  EXPECT_FALSE(store_.writeAutosave("20260101-000000-1", camerasNumbered(1),
                                    "r", &error));
  EXPECT_NE(std::string::npos, error.find("not a folder")) << error;
  EXPECT_EQ("not a folder", readText(folder()));

  // The folder is there, but a file has the autosave folder's name.
  fs::remove(folder());
  fs::create_directory(folder());
  // Now the first folder succeeds and the second one fails, which reaches the other makeFolder
  // call in writeFile.
  writeText(autosaves(), "");
  EXPECT_FALSE(store_.writeAutosave("20260101-000000-1", camerasNumbered(1),
                                    "r", &error));
  EXPECT_NE(std::string::npos, error.find("autosave")) << error;
}

TEST_F(SequenceStoreTest, LoadRefusals) {
  fs::create_directory(folder());
  std::string good = sequenceToJson(camerasNumbered(2), "r");
  std::string full = good;
  // Padded with spaces to exactly the limit, which JSON allows after the value. "full" must
  // therefore load, while "over", one byte longer, is refused.
  full.resize(kMaxSequenceFileBytes, ' ');
  writeText(folder() / "full.json", full);
  writeText(folder() / "over.json", full + " ");
  // Half of a good file stands for one that was cut short.
  writeText(folder() / "bad.json", good.substr(0, good.size() / 2));
  fs::create_directory(folder() / "folder.json");

  struct Case {
    std::string name;
    std::string message;  // empty: loads
  } cases[] = {
      {"full", ""},
      {"over", "over.json: larger than 1 MiB, not read"},
      {"bad", "bad.json: cut short"},
      {"missing", "missing.json: no such file"},
      {"folder", "folder.json"},
      {"a/b", kSequenceNameRule},
  };
  for (const Case& c : cases) {
    SequenceData data;
    // A marker that a refused load has to leave in place, since |out| may change only on success.
    data.replayName = "untouched";
    std::string error;
    bool loaded = store_.loadSequence(c.name, &data, &error);
    EXPECT_EQ(c.message.empty(), loaded) << c.name << ": " << error;
    if (loaded) {
      EXPECT_EQ(2u, data.cameras.size());
    } else {
      EXPECT_NE(std::string::npos, error.find(c.message)) << error;
      EXPECT_EQ("untouched", data.replayName);
    }
  }
  // A load that fails must not alter or delete the damaged file.
  EXPECT_EQ(good.substr(0, good.size() / 2), readText(folder() / "bad.json"));
}

TEST_F(SequenceStoreTest, ListNewestFirst) {
  std::vector<std::string> names;
  std::string error;
  // The folder does not exist yet, and that has to count as an empty list, not as an error.
  ASSERT_TRUE(store_.listSequences(&names, &error)) << error;
  EXPECT_TRUE(names.empty());

  auto now = system_clock::now();
  struct File {
    std::string name;
    int hoursAgo;
  } files[] = {
      {"old.json", 5},    {"newest.json", 0},           {"middle.json", 2},
      {"b-same.json", 3}, {"a-same.json", 3},           {".hidden.json", 0},
      {"notes.txt", 0},   {temporaryName("x.json"), 0},
  };
  fs::create_directories(autosaves());
  // Lies in the subfolder and must not appear among the user's sequences.
  writeText(autosaves() / "20260101-000000-1.json", "");
  for (const File& f : files) {
    writeText(folder() / f.name, "");
    // Times are set explicitly because files written in quick succession would not differ
    // reliably. The two files three hours old tie, and the expected order then goes by name,
    // although "b-same" is written first.
    setModified(folder() / f.name, now - std::chrono::hours(f.hoursAgo));
  }
  ASSERT_TRUE(store_.listSequences(&names, &error)) << error;
  EXPECT_EQ(
      (std::vector<std::string>{"newest", "middle", "a-same", "b-same", "old"}),
      names);
}

TEST_F(SequenceStoreTest, AutosaveNamesSortByTheRunsStart) {
  // A fixed instant. Its stamp depends on the time zone of the machine, so the test checks length
  // and order, not the text itself.
  auto start = system_clock::from_time_t(1700000000);
  std::string name = SequenceStore::autosaveNameFor(start, 4242);
  // 15 characters of stamp and five of "-4242".
  ASSERT_EQ(20u, name.size()) << name;
  EXPECT_EQ("-4242", name.substr(15));
  std::chrono::seconds later[] = {std::chrono::seconds(1),
                                  std::chrono::seconds(61),
                                  std::chrono::hours(24 * 40)};
  for (auto step : later) {
    // The different process identifier shows that order comes from the stamp, which is why just
    // the first 15 characters are compared. The steps change the seconds, the minutes and the
    // date.
    std::string next = SequenceStore::autosaveNameFor(start + step, 17);
    EXPECT_LT(name.substr(0, 15), next.substr(0, 15)) << next;
  }
  EXPECT_TRUE(isValidSequenceName(name));
}

TEST_F(SequenceStoreTest, AutosavesArePrunedToTheNewestTen) {
  // Twelve earlier runs, two of them in the same second, numbered by pid.
  std::vector<std::string> earlier;
  // Gives the seconds 10 to 20, eleven names, and the one added below shares second 20. Nine of
  // the twelve may stay beside this run's file: both of second 20, then 19 down to 13. So 12, 11
  // and 10 are removed.
  for (int i = 0; i < 11; ++i)
    earlier.push_back("20250101-1200" + std::to_string(10 + i) + "-500");
  earlier.push_back("20250101-120020-99");  // older than ...-120020-500
  struct Case {
    std::string own;
    std::set<std::string> removed;
  } cases[] = {
      {"20260101-000000-1",
       {"20250101-120010-500", "20250101-120011-500", "20250101-120012-500"}},
      // A clock set back: this run's file is the oldest, and is kept.
      {"20200101-000000-1",
       {"20250101-120010-500", "20250101-120011-500", "20250101-120012-500"}},
  };
  for (const Case& c : cases) {
    // Each case starts from the same twelve files, without what the previous case wrote or
    // removed.
    fs::remove_all(folder());
    fs::create_directories(autosaves());
    for (const std::string& name : earlier)
      writeText(autosaves() / (name + ".json"), "");
    // Ends in ".json" but is no autosave name, so it must be neither counted nor removed.
    writeText(autosaves() / "notes.json", "");

    std::string error;
    ASSERT_TRUE(store_.writeAutosave(c.own, camerasNumbered(1), "r", &error))
        << error;
    std::set<std::string> expected = {c.own + ".json", "notes.json"};
    for (const std::string& name : earlier) {
      if (!c.removed.count(name))
        expected.insert(name + ".json");
    }
    EXPECT_EQ(expected, filesIn(autosaves())) << c.own;
  }
}

TEST_F(SequenceStoreTest, StaleTemporaryFilesAreRemoved) {
  fs::create_directories(autosaves());
  // The same instant dates the files and is passed to the clean-up, so an age of 60 seconds lies
  // exactly on the limit, however long the test takes. The file with this process's own identifier
  // goes too, since age alone decides.
  auto now = system_clock::now();
  struct File {
    fs::path path;
    std::chrono::seconds age;
    bool removed;
  } files[] = {
      {folder() / ".race.json.tmp-123", std::chrono::seconds(60), true},
      {folder() / temporaryName("race.json"), std::chrono::seconds(600), true},
      {folder() / ".race.svg.tmp-123", std::chrono::seconds(60), true},
      {autosaves() / ".20250101-000000-9.json.tmp-9", std::chrono::hours(30),
       true},
      // Young enough to be another program's write in progress.
      {folder() / ".race.json.tmp-124", std::chrono::seconds(30), false},
      {autosaves() / ".20250101-000000-8.json.tmp-8", std::chrono::seconds(10),
       false},
      // Not temporary files of the store.
      {folder() / ".hidden", std::chrono::hours(1), false},
      {folder() / ".race.json.tmp-", std::chrono::hours(1), false},
      {folder() / ".race.json.tmp-12x", std::chrono::hours(1), false},
      {folder() / ".race.txt.tmp-12", std::chrono::hours(1), false},
      {folder() / "..svg.tmp-12", std::chrono::hours(1), false},
      {folder() / "race.json", std::chrono::hours(1), false},
      {autosaves() / "20250101-000000-9.json", std::chrono::hours(30), false},
  };
  for (const File& f : files) {
    writeText(f.path, "x");
    setModified(f.path, now - f.age);
  }
  store_.removeStaleTemporaryFiles(now);
  // Checks the files that must stay as well as those that must go.
  for (const File& f : files)
    EXPECT_EQ(!f.removed, fs::exists(f.path)) << f.path;
}

TEST_F(SequenceStoreTest, NewestRecoverableIsAnEarlierRunsWithCameras) {
  const std::string own = "20260301-120000-7";
  RecoverableSequence found;
  // Nothing has been written yet, so a missing autosave folder must simply yield no result.
  EXPECT_FALSE(store_.newestRecoverable(own, &found));

  std::string error;
  // This run's autosave is the newest and has cameras, so only its name can rule it out. The one
  // below is ruled out by its empty list.
  ASSERT_TRUE(store_.writeAutosave(own, camerasNumbered(4), "mine", &error));
  ASSERT_TRUE(store_.writeAutosave("20260301-110000-6", {}, "empty", &error));
  EXPECT_FALSE(store_.newestRecoverable(own, &found));

  ASSERT_TRUE(store_.writeAutosave("20260201-000000-3", camerasNumbered(5),
                                   "older", &error));
  ASSERT_TRUE(store_.writeAutosave("20260202-000000-4", camerasNumbered(2),
                                   "wanted", &error));
  // Newer than the wanted autosave but unreadable, so the search has to go on past it. The file
  // below has the latest stamp of all, but its name does not end in ".json" and it is never a
  // candidate.
  writeText(autosaves() / "20260301-100000-5.json", "{\"format\":");
  writeText(autosaves() / "20990101-000000-1.json.tmp-1", "");

  ASSERT_TRUE(store_.newestRecoverable(own, &found));
  EXPECT_EQ("20260202-000000-4", found.name);
  EXPECT_EQ(store_.autosavePath("20260202-000000-4"), found.path);
  EXPECT_EQ("wanted", found.data.replayName);
  EXPECT_EQ(2u, found.data.cameras.size());
}

TEST_F(SequenceStoreTest, WriterWritesTheLastPostedSnapshot) {
  const std::string name = "20260301-120000-7";
  AutosaveWriter writer(&store_, name, nullptr);
  // Posting is no I/O: before the thread runs, nothing is written.
  writer.post(camerasNumbered(1), "first");
  EXPECT_FALSE(fs::exists(folder()));

  ASSERT_TRUE(writer.start());
  for (int count = 2; count <= 6; ++count)
    writer.post(camerasNumbered(count), "r" + std::to_string(count));
  // How many of the posts get written depends on timing. The last one is certain, because stop()
  // has the pending snapshot written before it joins the thread.
  writer.stop();

  SequenceData data;
  std::string error;
  ASSERT_TRUE(store_.loadAutosave(name, &data, &error)) << error;
  EXPECT_EQ("r6", data.replayName);
  EXPECT_EQ(6u, data.cameras.size());
  EXPECT_EQ((std::set<std::string>{name + ".json"}), filesIn(autosaves()));
}

TEST_F(SequenceStoreTest, WriterReportsOncePerRunOfFailures) {
  // The report runs on the writer thread while the test reads the list, hence the lock. Both are
  // declared before the writer, so its destructor joins the thread before they go.
  std::mutex mu;
  std::vector<std::string> reports;
  AutosaveWriter writer(&store_, "20260301-120000-7",
                        [&](const std::string& error) {
                          std::lock_guard<std::mutex> lock(mu);
                          reports.push_back(error);
                        });
  auto reportCount = [&] {
    std::lock_guard<std::mutex> lock(mu);
    return reports.size();
  };
  // Waiting after each post gives every snapshot a write of its own. Without it a second post
  // could replace the first, and one report would prove nothing about repeated failures.
  auto postAndWait = [&](int count) {
    writer.post(camerasNumbered(count), "r");
    writer.waitUntilWritten();
  };
  ASSERT_TRUE(writer.start());

  EXPECT_EQ("", writer.lastError());
  writeText(folder(), "");  // a file where the folder should be
  postAndWait(1);
  postAndWait(2);
  // Two failed writes, one report. The count can be read at once because the report is made before
  // the wait is released.
  EXPECT_EQ(1u, reportCount());
  EXPECT_NE("", writer.lastError());

  // With the obstacle gone, the next write makes the folders and succeeds, which ends the first
  // run of failures and clears the error.
  fs::remove(folder());
  postAndWait(3);
  postAndWait(4);
  EXPECT_EQ(1u, reportCount());
  EXPECT_TRUE(fs::exists(autosaves() / "20260301-120000-7.json"));
  EXPECT_EQ("", writer.lastError());

  // A second run of failures after the successes must be reported again, once.
  fs::remove_all(folder());
  writeText(folder(), "");
  postAndWait(5);
  postAndWait(6);
  writer.stop();
  // Has to stop the test on failure, since reports[1] is read next. No lock is needed any more, as
  // the thread has been joined.
  ASSERT_EQ(2u, reportCount());
  EXPECT_NE(std::string::npos, reports[1].find("not a folder")) << reports[1];
  EXPECT_EQ(reports[1], writer.lastError());
}

}  // namespace
