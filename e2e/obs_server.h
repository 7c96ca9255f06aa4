// A real OBS Studio for the end-to-end tests of the recorder, run headless
// under a virtual X server (xvfb-run) with its WebSocket server on a free
// port, in a throwaway home folder that holds its settings, its log and
// what it records. Everything it starts (the X server, OBS, OBS's muxer) is
// in one process group of its own, which kill() and the destructor end. A
// watchdog in that group ends the group too should the test program die
// first, so that no OBS outlives a crashed or timed-out test.
//
// OBS records the empty default scene, black, at a small size, so that
// encoding costs little; with no sound device the audio track is silent.
//
// Linux only (fork, process groups, /proc).
#ifndef SHOTWRIGHT_OBS_SERVER_H_
#define SHOTWRIGHT_OBS_SERVER_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "process_runner.h"

class ObsServer {
 public:
  // The size and rate of what OBS renders and records.
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 180;
  static constexpr int kFramesPerSecond = 30;

  // |password| is the WebSocket server's; empty turns authentication off.
  // OBS's settings file trims blanks at either end of a value and ends it at
  // a line break, so the password has neither.
  explicit ObsServer(std::string password = "");
  ~ObsServer();

  ObsServer(const ObsServer&) = delete;
  ObsServer& operator=(const ObsServer&) = delete;

  // Whether the programs it runs, obs and xvfb-run, are on the PATH.
  static bool available();

  // Picks a free port, writes OBS's settings and starts it, then waits up to
  // 30 s until its WebSocket port accepts a connection. Returns false, with
  // the reason and OBS's log in |error|, when OBS cannot start, ends, fails
  // to listen or does not open the port in time; whatever it started has
  // then been ended. Once only.
  bool start(std::string* error);

  // Ends every process that start() made: SIGTERM to the group, then
  // SIGKILL to whatever still runs 5 s later. Returns when none is left.
  // OBS does not catch SIGTERM, so a recording in progress is not
  // finished: its file stays as the muxer last flushed it, often empty.
  void kill();

  // Whether a process that start() made still runs.
  bool running() const;

  // The WebSocket server's port on 127.0.0.1; 0 before start().
  std::uint16_t port() const { return port_; }
  const std::string& password() const { return password_; }
  // The throwaway HOME, removed with everything in it when the object goes.
  const std::string& home() const { return home_.path(); }
  // Where OBS records: files named after the local time the recording
  // started, "2026-12-17 02-47-48.mkv".
  std::string recordFolder() const;
  // What OBS wrote to its standard output and error so far.
  std::string log() const;
  // The video files in recordFolder(), as full paths, in name order, which
  // is the order the recordings started in.
  std::vector<std::string> recordings() const;

  // The length in seconds of the video in |file| as ffprobe reads it;
  // negative when ffprobe cannot read it or is not installed.
  static double videoSeconds(const std::string& file);

 private:
  bool writeSettings(std::string* error) const;
  bool launch(std::string* error);
  // Waits up to |timeoutMs| until no process of the group runs.
  bool waitForGroupEnd(int timeoutMs);

  TempFolder home_;
  std::string password_;
  std::uint16_t port_ = 0;
  pid_t group_ = -1;     // the watchdog's pid and the group's id; -1: none
  bool reaped_ = false;  // the watchdog has been waited for
  int watchFd_ = -1;     // write end of the pipe the watchdog watches
};

#endif  // SHOTWRIGHT_OBS_SERVER_H_
