// A folder of files the user names (races/, plans/): every call checks the
// name it is given (file_names.h) before it touches the disk, writes replace
// a file whole or not at all, and reads are capped and say plainly why they
// failed.
#ifndef SHOTWRIGHT_NAMED_FOLDER_H_
#define SHOTWRIGHT_NAMED_FOLDER_H_

#include <cstddef>
#include <string>
#include <vector>

// Reads the file |path| whole into |text|, at most |maxBytes|. False with
// |error| beginning with the path: "no such file", |tooLarge| ("too large,
// not read"), or the system's reason.
bool readCappedFile(const std::string& path, std::size_t maxBytes,
                    const std::string& tooLarge, std::string* text,
                    std::string* error);

class NamedFolder {
 public:
  explicit NamedFolder(std::string folder);

  const std::string& folder() const { return folder_; }
  // The file NAME|suffix| of the folder.
  std::string path(const std::string& name, const std::string& suffix) const;

  // False with |error| (kSequenceNameRule) when |name| may not name a file.
  static bool checkName(const std::string& name, std::string* error);

  // Replaces the file NAME|suffix| with |contents|, making the folder when
  // there is none.
  bool write(const std::string& name, const std::string& suffix,
             const std::string& contents, std::string* error) const;

  // Reads the file NAME|suffix| whole, at most |maxBytes|. False with
  // |error| beginning with its path: "no such file", "too large, not
  // read", or the system's reason.
  bool read(const std::string& name, const std::string& suffix,
            std::size_t maxBytes, std::string* text, std::string* error) const;

  // The names of the folder's files NAME|suffix|, newest first; none when
  // there is no folder.
  bool list(const std::string& suffix, std::vector<std::string>* names,
            std::string* error) const;

 private:
  const std::string folder_;
  const unsigned long pid_;  // marks this process's temporary files
};

#endif  // SHOTWRIGHT_NAMED_FOLDER_H_
