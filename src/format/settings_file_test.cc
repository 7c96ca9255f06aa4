/*
 * Checks what a settings text gives when it is read, and that a refused one changes nothing and
 * says why. Each table row is parsed into settings that already hold a marker value. A good text
 * must replace the marker, with a default if need be, and a bad one must leave it. Only
 * parseSettings is called, so no file is needed.
 */
#include "settings_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ObsSettingsTest, ReadOrRefused) {
  // Rows for refused texts stop after the error; the initializers fill the rest, which is not
  // looked at for them.
  const struct {
    const char* text;
    const char* error;  // empty: read
    const char* where = "";
    const char* password = "";
  } cases[] = {
      {"{}", "", "127.0.0.1:4455", ""},
      {R"({"obs": {}})", "", "127.0.0.1:4455", ""},
      {R"({"obs": {"host": "obs-pc.local", "port": 4456, "password": "s3"},
          "theme": "dark"})",
       "", "obs-pc.local:4456", "s3"},
      {R"({"obs": {"password": "a\"b"}, "obs2": 1})", "", "127.0.0.1:4455",
       "a\"b"},
      {"[]", "not a JSON object"},
      {R"({"obs": 4455})", "\"obs\" is not an object"},
      {R"({"obs": {"port": 0}})",
       "obs.port is not a whole number from 1 to 65535"},
      {R"({"obs": {"port": 65536}})",
       "obs.port is not a whole number from 1 to 65535"},
      {R"({"obs": {"port": "4455"}})",
       "obs.port is not a whole number from 1 to 65535"},
      {R"({"obs": {"host": "evil.com/x?"}})",
       "obs.host is not a host name or an IPv4 address"},
      {R"({"obs": {"host": "a@b"}})",
       "obs.host is not a host name or an IPv4 address"},
      {R"({"obs": {"host": ""}})",
       "obs.host is not a host name or an IPv4 address"},
      {R"({"obs": {"password": 1234}})", "obs.password is not text"},
  };
  for (const auto& c : cases) {
    Settings settings;
    // A text that is read replaces the whole of the settings, so even {} must remove this
    // password.
    settings.obs.password = "before";
    std::string error;
    const bool read = parseSettings(c.text, &settings, &error);
    EXPECT_EQ(c.error[0] == '\0', read) << c.text;
    if (read) {
      // Host and port are checked together through the text where() makes of them.
      EXPECT_EQ(c.where, settings.obs.where()) << c.text;
      EXPECT_EQ(c.password, settings.obs.password) << c.text;
    } else {
      EXPECT_EQ(c.error, error) << c.text;
      EXPECT_EQ("before", settings.obs.password) << "changed: " << c.text;
    }
  }
}

TEST(ObsSettingsTest, AFileThatIsNotJsonIsNeverQuoted) {
  // The password must not reach the console through the error.
  Settings settings;
  std::string error;
  // The stray x is the 32nd character, and the message gives that place instead of the text around
  // it.
  ASSERT_FALSE(parseSettings("{\"obs\": {\"password\": \"hunter2\" x}}",
                             &settings, &error));
  EXPECT_EQ("not JSON, at line 1, column 32", error);
  EXPECT_EQ(std::string::npos, error.find("hunter2"));
}

// The last row has a good graphics port and a bad OBS port. One refused member refuses the whole
// text, so 30001 must not get through either.
TEST(SettingsTest, GraphicsPortReadOrRefused) {
  const struct {
    const char* text;
    const char* error;  // empty: read
    int port = 0;
  } cases[] = {
      {"{}", "", 29990},
      {R"({"graphics": {}})", "", 29990},
      {R"({"graphics": {"port": 30001}, "obs": {"port": 4456}})", "", 30001},
      {R"({"graphics": {"port": 1}})", "", 1},
      {R"({"graphics": {"port": 65535}})", "", 65535},
      {R"({"graphics": {"port": 0}})",
       "graphics.port is not a whole number from 1 to 65535"},
      {R"({"graphics": {"port": 65536}})",
       "graphics.port is not a whole number from 1 to 65535"},
      {R"({"graphics": {"port": "29990"}})",
       "graphics.port is not a whole number from 1 to 65535"},
      {R"({"graphics": 29990})", "\"graphics\" is not an object"},
      {R"({"graphics": {"port": 30001}, "obs": {"port": 0}})",
       "obs.port is not a whole number from 1 to 65535"},
  };
  for (const auto& c : cases) {
    Settings settings;
    // Neither the default nor a port in any row, so {} has to put 29990 here and a refusal has to
    // leave 7.
    settings.graphics.port = 7;
    std::string error;
    const bool read = parseSettings(c.text, &settings, &error);
    EXPECT_EQ(c.error[0] == '\0', read) << c.text;
    if (read) {
      EXPECT_EQ(c.port, settings.graphics.port) << c.text;
    } else {
      EXPECT_EQ(c.error, error) << c.text;
      EXPECT_EQ(7, settings.graphics.port) << "changed: " << c.text;
    }
  }
}

}  // namespace
