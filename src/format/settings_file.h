// The program's settings: the optional file settings.json in the folder
// Shotwright runs in, where OBS is and where the graphics are served,
//   {"obs": {"host": "127.0.0.1", "port": 4455, "password": "..."},
//    "graphics": {"port": 29990}}
// every member optional. Members Shotwright does not know are ignored, so
// that the file can hold more later.
#ifndef SHOTWRIGHT_SETTINGS_FILE_H_
#define SHOTWRIGHT_SETTINGS_FILE_H_

#include <cstdint>
#include <string>

constexpr char kSettingsFile[] = "settings.json";
// The largest settings file read.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

struct ObsSettings {
  std::string host = "127.0.0.1";  // a host name or an IPv4 address
  std::uint16_t port = 4455;
  std::string password;  // empty: none; never shown
  // "host:port", for messages.
  std::string where() const { return host + ":" + std::to_string(port); }
};

// Where the graphics server listens, on 127.0.0.1.
struct GraphicsSettings {
  std::uint16_t port = 29990;
};

struct Settings {
  ObsSettings obs;
  GraphicsSettings graphics;
};

// Reads the text of a settings file into |out|. Returns false with |error|
// set, and |out| untouched, when the file is refused. The message names the
// member at fault, and never quotes the file: the password is in it.
bool parseSettings(const std::string& text, Settings* out, std::string* error);

// The settings of the file at |path|: the defaults when there is no such
// file. False with |error| set when it cannot be read or is refused.
bool readSettings(const std::string& path, Settings* out, std::string* error);

#endif  // SHOTWRIGHT_SETTINGS_FILE_H_
