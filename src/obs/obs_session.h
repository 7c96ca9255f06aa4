// The recorder's side of a conversation with OBS Studio's WebSocket server
// (obs-websocket, protocol 5, JSON messages), as a pure core: it is given
// each text message OBS sends and each request the film makes, and returns
// the messages to send and what happened, in the film's terms. No socket,
// no thread, no clock: obs_client.h runs it on the connection's thread.
//
// Everything OBS sends is untrusted: a message that is not JSON, or lacks
// a member, or has one of the wrong type, is dropped, or ends the
// connection where the conversation cannot go on without it (the greeting).
#ifndef SHOTWRIGHT_OBS_SESSION_H_
#define SHOTWRIGHT_OBS_SESSION_H_

#include <cstdint>
#include <deque>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "websocket_link.h"

// The subprotocol asked for: JSON messages.
constexpr char kObsSubprotocol[] = "obswebsocket.json";
// The largest message taken from OBS; the longest it sends (its version,
// with the list of its requests) is a few kilobytes.
constexpr std::size_t kLargestObsMessage = 1024 * 1024;

// What happened, in the order it happened.
struct RecorderNews {
  enum class Kind {
    kReady,     // OBS let us in: |text| its version, |folder| where it
                // records, |chapters| whether it makes chapter markers,
                // |browserSource| whether it has browser sources
    kRefused,   // the connection ended before OBS let us in: |text| why
    kLost,      // a connection OBS had let us in on ended: |text| why
    kStarted,   // a recording runs: |text| its file, when OBS said
    kResumed,   // a paused recording runs again
    kStopped,   // the recording ended and its file is whole: |text| the
                // file, when OBS said
    kDuration,  // the answer to a status request |tag|: |ms| recorded
    kFailed,    // a request failed: |text| which and why
    kGraphics   // the graphics' browser source: |text| what became of it,
                // in the user's words; |ok| false when it failed
  };
  Kind kind = Kind::kFailed;
  std::string text;
  std::string folder;
  bool chapters = false;
  bool browserSource = false;
  bool ok = true;
  std::int64_t ms = 0;
  int tag = 0;
};

// The name of the browser source that shows Shotwright's graphics in OBS.
constexpr char kGraphicsSourceName[] = "Shotwright graphics";

// What the film asks of the recorder.
enum class RecordRequest { kStart, kPause, kResume, kStop, kStatus, kChapter };

// What a message from OBS asks of the connection.
struct SessionReply {
  std::vector<std::string> send;  // messages to send, in order
  std::vector<RecorderNews> news;
  bool close = false;  // the conversation cannot go on: close the connection
                       // (|news| says why)
};

class ObsSession {
 public:
  // |where| is "host:port", for messages; |password| empty when none is set.
  ObsSession(std::string where, std::string password);

  // A text message from OBS.
  SessionReply received(std::string_view text);
  // The connection ended; the news says why, in the user's words.
  // Nothing when the session ended it itself, having said why already.
  std::optional<RecorderNews> ended(LinkEnd end, int closeCode,
                                    const std::string& detail);

  // The message for |request|, or empty: nothing to send, until OBS has let
  // us in (the request is dropped), or while an earlier request waits for
  // its answer (the request waits its turn, and goes with that answer).
  // OBS may carry out requests sent together in any order, and a resume
  // that overtakes its pause fails. |tag| goes back with a status
  // request's answer; |chapter| names a chapter marker.
  std::string request(RecordRequest request, int tag = 0,
                      const std::string& chapter = "");

  // The messages that put the graphics at |url| into OBS: a browser source
  // named kGraphicsSourceName in the current scene at the canvas size, or
  // the URL set on the one there. It takes a few requests, one after the
  // other, each in its turn among the recording's; a kGraphics news says
  // how it went. Nothing until OBS has let us in.
  std::string placeGraphics(const std::string& url);

  bool ready() const { return state_ == State::kReady; }

 private:
  enum class State { kGreeting, kIdentifying, kAsking, kReady, kDone };

  SessionReply greeted(const nlohmann::json& data);
  SessionReply answered(const nlohmann::json& data);
  SessionReply event(const nlohmann::json& data);
  // The news of the end of the conversation for |why|.
  SessionReply refuse(const std::string& why);
  // |message| (request |id|) goes now, returned, or waits its turn and
  // nothing is returned.
  std::string enqueue(std::string id, std::string message);
  // The answer to a step of placeGraphics: the next step, or the news.
  void graphicsAnswered(const std::string& id, bool ok,
                        const nlohmann::json& status,
                        const nlohmann::json& response, SessionReply* reply);

  std::string where_;
  std::string password_;
  State state_ = State::kGreeting;
  // What the first questions brought, until both are answered.
  bool haveVersion_ = false;
  bool haveFolder_ = false;
  bool haveKinds_ = false;
  RecorderNews readyNews_;
  // The request sent and not yet answered (its id; empty when none), and
  // those waiting their turn, oldest first: id and message.
  std::string pendingId_;
  std::deque<std::pair<std::string, std::string>> waiting_;
  bool stopSaid_ = false;    // the current recording's end was told
  std::string stoppedFile_;  // the file StopRecord's answer named
  // What placeGraphics learns on its way: the page's URL, the canvas and
  // the scene.
  std::string graphicsUrl_;
  std::int64_t canvasWidth_ = 0;
  std::int64_t canvasHeight_ = 0;
  std::string sceneName_;
};

// The authentication string for |password| and OBS's |salt| and
// |challenge|: base64(sha256(base64(sha256(password + salt)) + challenge)).
std::string obsAuthentication(const std::string& password,
                              const std::string& salt,
                              const std::string& challenge);

#endif  // SHOTWRIGHT_OBS_SESSION_H_
