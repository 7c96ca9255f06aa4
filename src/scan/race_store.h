// The folder of race logs, "races" in the folder Shotwright runs in: each
// scan is NAME.json (race_log_file.h) with its chart NAME.svg beside it.
// Every call checks the name it is given (file_names.h) before it touches
// the disk, and writes replace a file whole or not at all.
#ifndef SHOTWRIGHT_RACE_STORE_H_
#define SHOTWRIGHT_RACE_STORE_H_

#include <string>
#include <vector>

#include "named_folder.h"
#include "race_log.h"

constexpr char kRacesFolder[] = "races";

class RaceStore {
 public:
  explicit RaceStore(std::string folder);

  const std::string& folder() const { return files_.folder(); }
  // The files of race |name|.
  std::string logPath(const std::string& name) const;
  std::string chartPath(const std::string& name) const;

  // False with |error| (kSequenceNameRule) when |name| may not name a file.
  static bool checkName(const std::string& name, std::string* error);

  // Writes the log's file text |json| and its chart |svg| as race |name|,
  // each replacing the file there whole. The chart is written only when
  // the log is.
  bool write(const std::string& name, const std::string& json,
             const std::string& svg, std::string* error) const;

  // Reads race |name| whole; |out| changes only when the file is good.
  bool read(const std::string& name, RaceLog* out, std::string* error) const;

  // The races of the folder, newest first; none when there is no folder.
  bool list(std::vector<std::string>* names, std::string* error) const;

 private:
  NamedFolder files_;
};

#endif  // SHOTWRIGHT_RACE_STORE_H_
