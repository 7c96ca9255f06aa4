// The recorder: "/o recorder" connects to OBS Studio and says what it
// found; "/o recorder on" and "off" choose whether films record with it.
// The connection lives on a thread of its own (obs_client.h); each tick
// takes what OBS said and hands what concerns a film to the film.
#include <iostream>

#include "director.h"
#include "graphics_server.h"
#include "obs_client.h"

namespace {

// "recorder: OBS 29.0.2 ready, recording into /home/me/Videos".
std::string readyText() REQUIRES(directorLock) {
  return "recorder: OBS " + recorder.version + " ready, recording into " +
         (recorder.folder.empty() ? std::string("OBS's own folder")
                                  : recorder.folder);
}

void say(const std::string& line, bool fault) {
  sendFittedMessage((fault ? "^1" : "^2") + line);
  std::cout << line << std::endl;
}

}  // namespace

std::string graphicsPageUrl() {
  const std::uint16_t port = services.graphicsServer != nullptr
                                 ? services.graphicsServer->port()
                                 : GraphicsServerOptions().port;
  return "http://127.0.0.1:" + std::to_string(port) + "/overlay";
}

bool connectRecorder() {
  if (services.obsClient == nullptr) {
    recorder.link = Recorder::Link::kFailed;
    recorder.why = "the recorder is not available in this run";
    return false;
  }
  Settings settings;
  std::string error;
  if (!readSettings(kSettingsFile, &settings, &error)) {
    recorder.link = Recorder::Link::kFailed;
    recorder.why = error;
    return false;
  }
  recorder.link = Recorder::Link::kConnecting;
  services.obsClient->connect(settings.obs);
  return true;
}

void recorderCommand(const std::string& args) {
  if (args == "on" || args == "off") {
    recorder.wanted = args == "on";
    say(recorder.wanted ? "recorder: on: films record with OBS"
                        : "recorder: off: films record nothing",
        false);
    return;
  }
  if (!args.empty()) {
    sendLocalMessage("^1recorder: ^3/o recorder^1 [on|off]");
    std::cout << "recorder refused: \"" << args << "\" is not on or off"
              << std::endl;
    return;
  }
  if (recorder.link == Recorder::Link::kConnecting) {
    recorder.reportAsked = true;
    return;
  }
  // A film records over this connection: a new one would leave its
  // recording without a hand on it.
  if (recorder.link == Recorder::Link::kReady && film.run.running() &&
      film.run.recording() != FilmRecording::kOff) {
    say(readyText(), false);
    return;
  }
  if (!connectRecorder()) {
    say("recorder: " + recorder.why, true);
    return;
  }
  recorder.reportAsked = true;
}

void recorderTick() {
  if (services.obsClient == nullptr)
    return;
  for (const RecorderNews& news : services.obsClient->take()) {
    switch (news.kind) {
      case RecorderNews::Kind::kReady:
        recorder.link = Recorder::Link::kReady;
        recorder.version = news.text;
        recorder.folder = news.folder;
        recorder.chapters = news.chapters;
        recorder.browserSource = news.browserSource;
        if (recorder.reportAsked)
          say(readyText(), false);
        recorder.reportAsked = false;
        break;
      case RecorderNews::Kind::kRefused:
      case RecorderNews::Kind::kLost: {
        const bool wasReady = recorder.link == Recorder::Link::kReady;
        recorder.link = Recorder::Link::kFailed;
        recorder.why = news.text;
        if (recorder.reportAsked)
          say("recorder: " + news.text, true);
        recorder.reportAsked = false;
        if (wasReady)
          filmRecorderLost(news.text);
        break;
      }
      case RecorderNews::Kind::kGraphics:
        // Console only: a film is starting to record.
        std::cout << "graphics: " << news.text << std::endl;
        break;
      default:
        filmRecorderNews(news);
        break;
    }
  }
}
