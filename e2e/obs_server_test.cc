// The headless OBS the recorder's tests run against: that it comes up
// listening with the settings it was given, and that nothing of it is left
// once it has been ended.
#include "obs_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sockcompat.h"

namespace {

namespace fs = std::filesystem;

// Whether something accepts a TCP connection on 127.0.0.1:|port|.
bool accepts(std::uint16_t port) {
  sockcompat::Socket s = sockcompat::openTcp();
  bool connected = sockcompat::connect(s, htonl(INADDR_LOOPBACK), port);
  sockcompat::close(s);
  return connected;
}

// The processes alive whose HOME is |home|: whatever ObsServer started,
// found without asking it. A zombie's environment reads empty.
std::vector<std::string> processesWithHome(const std::string& home) {
  const std::string entry = "HOME=" + home;
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::ifstream environ(it->path() / "environ", std::ios::binary);
    for (std::string var; std::getline(environ, var, '\0');) {
      if (var == entry) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        std::getline(comm, name);
        found.push_back(it->path().filename().string() + " " + name);
        break;
      }
    }
  }
  return found;
}

// The first message OBS sends on a new WebSocket connection, Hello, as JSON
// text; empty when the handshake or the frame is not as expected. A bare
// client, enough to see that OBS answers on the port with its own settings.
std::string helloFrom(std::uint16_t port) {
  struct Connection {
    sockcompat::Socket s = sockcompat::openTcp();
    ~Connection() { sockcompat::close(s); }
  } c;
  if (!sockcompat::connect(c.s, htonl(INADDR_LOOPBACK), port))
    return std::string();
  const std::string request =
      "GET / HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\n"
      "Upgrade: websocket\r\n"
      "Connection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
      "Sec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Protocol: obswebsocket.json\r\n"
      "\r\n";
  if (!sockcompat::sendAll(c.s, request.data(), request.size()))
    return std::string();

  std::string in;
  // Reads until |in| holds at least |size| bytes.
  auto fill = [&](std::size_t size) {
    while (in.size() < size) {
      if (sockcompat::waitReadable(c.s, 10, 0) != sockcompat::Wait::kReadable)
        return false;
      char buf[512];
      long got = sockcompat::receive(c.s, buf, sizeof(buf));
      if (got <= 0)
        return false;
      in.append(buf, static_cast<std::size_t>(got));
    }
    return true;
  };
  std::size_t headersEnd;
  while ((headersEnd = in.find("\r\n\r\n")) == std::string::npos) {
    if (!fill(in.size() + 1))
      return std::string();
  }
  if (in.rfind("HTTP/1.1 101", 0) != 0)
    return std::string();

  // One unmasked text frame, short enough for a 7-bit or 16-bit length.
  std::size_t at = headersEnd + 4;
  if (!fill(at + 2))
    return std::string();
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(in[i]);
  };
  if (byte(at) != 0x81)
    return std::string();
  std::size_t length = byte(at + 1);
  at += 2;
  if (length == 126) {
    if (!fill(at + 2))
      return std::string();
    length = byte(at) << 8 | byte(at + 1);
    at += 2;
  } else if (length > 126) {
    return std::string();
  }
  if (!fill(at + length))
    return std::string();
  return in.substr(at, length);
}

TEST(ObsServerTest, OpensItsPortAndLeavesNothingRunningOnceEnded) {
  if (!ObsServer::available())
    GTEST_SKIP() << "obs or xvfb-run is not on the PATH";
  struct Ending {
    const char* what;
    void (*end)(std::unique_ptr<ObsServer>& obs);
  };
  const Ending endings[] = {
      {"kill()", [](std::unique_ptr<ObsServer>& obs) { obs->kill(); }},
      {"the destructor", [](std::unique_ptr<ObsServer>& obs) { obs.reset(); }},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE("ended by " + std::string(e.what));
    auto obs = std::make_unique<ObsServer>("secret");
    std::string error;
    ASSERT_TRUE(obs->start(&error)) << error;
    const std::uint16_t port = obs->port();
    const std::string home = obs->home();
    EXPECT_TRUE(accepts(port));
    EXPECT_TRUE(obs->running());
    // xvfb-run, the X server and OBS.
    EXPECT_GE(processesWithHome(home).size(), 3u);

    e.end(obs);
    EXPECT_FALSE(accepts(port));
    EXPECT_EQ(processesWithHome(home), std::vector<std::string>());
    if (obs != nullptr) {
      EXPECT_FALSE(obs->running());
    }
  }
}

TEST(ObsServerTest, HelloAsksForAPasswordOnlyWhenGivenOne) {
  if (!ObsServer::available())
    GTEST_SKIP() << "obs or xvfb-run is not on the PATH";
  struct Case {
    const char* what;
    std::string password;
    bool asked;  // whether Hello asks the client to authenticate
  };
  const Case cases[] = {
      {"with a password", "secret", true},
      {"without a password", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ObsServer obs(c.password);
    std::string error;
    ASSERT_TRUE(obs.start(&error)) << error;
    EXPECT_EQ(obs.password(), c.password);
    std::string hello = helloFrom(obs.port());
    ASSERT_NE(hello.find("\"obsWebSocketVersion\""), std::string::npos)
        << "Hello: " << hello << "\nOBS's log:\n"
        << obs.log();
    EXPECT_EQ(hello.find("\"authentication\"") != std::string::npos, c.asked)
        << hello;
  }
}

TEST(ObsServerTest, ListsTheVideosAndReadsTheirLength) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg is not on the PATH";
  struct File {
    const char* name;
    const char* ffmpegInput;  // what ffmpeg makes the file of, or null
    const char* text;         // else the file's text; null: no such file
    bool listed;              // among recordings()
    double seconds;           // its length; negative: none can be read
  };
  // In name order, as recordings() lists them.
  const File files[] = {
      // A recording, named as OBS names them, with a blank.
      {"2026-12-17 02-47-48.mkv", "-f lavfi -i color=black:s=320x180:r=30 -t 2",
       nullptr, true, 2.0},
      // A recording killed before the muxer wrote anything.
      {"2026-12-17 02-48-00.mkv", nullptr, "", true, -1},
      {"absent.mkv", nullptr, nullptr, false, -1},
      {"notes.txt", nullptr, "not a video", false, -1},
      // A picture, whose length ffprobe gives as "N/A".
      {"still.png", "-f lavfi -i color=black:s=32x18 -frames:v 1", nullptr,
       false, -1},
  };
  ObsServer obs;
  const fs::path folder = obs.recordFolder();
  std::vector<std::string> listed;
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = (folder / f.name).string();
    if (f.ffmpegInput != nullptr) {
      const std::string command =
          "ffmpeg -v error " + std::string(f.ffmpegInput) + " '" + path + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    } else if (f.text != nullptr) {
      std::ofstream(path) << f.text;
    }
    if (f.listed)
      listed.push_back(path);
    double seconds = ObsServer::videoSeconds(path);
    if (f.seconds < 0) {
      EXPECT_LT(seconds, 0);
    } else {
      EXPECT_NEAR(seconds, f.seconds, 0.1);
    }
  }
  EXPECT_EQ(obs.recordings(), listed);
}

}  // namespace
