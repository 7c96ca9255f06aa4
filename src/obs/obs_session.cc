/*
 * Holds the conversation with OBS as a state machine that does no input or output itself: it takes
 * message texts and returns what to send, what to tell and whether to close. It goes from greeting
 * through identifying and asking to ready, and ends in done, from which nothing leads back. Once
 * ready, requests go out one at a time through enqueue(), and answered() releases the next when
 * the pending id comes back. Recording starts and stops are told from OBS's events, not from the
 * answers to the requests.
 */
#include "obs_session.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <utility>
#include <websocketpp/base64/base64.hpp>

#include "sha256.h"

using Json = nlohmann::json;

namespace {

// The protocol's message kinds (op) and the events wanted.
constexpr int kOpHello = 0;
constexpr int kOpIdentify = 1;
constexpr int kOpIdentified = 2;
constexpr int kOpEvent = 5;
constexpr int kOpRequest = 6;
constexpr int kOpRequestResponse = 7;
constexpr int kRpcVersion = 1;
constexpr int kOutputEvents = 1 << 6;

// The input kind of OBS's browser source, unversioned.
constexpr char kBrowserSourceKind[] = "browser_source";

// Close codes OBS ends a conversation with.
constexpr int kCloseAuthenticationFailed = 4009;
constexpr int kCloseUnsupportedRpcVersion = 4010;

// The longest text of OBS's own (a comment, a close reason) put on the
// console.
constexpr std::size_t kLongestQuote = 120;

// Encodes the 32 raw digest bytes, not their hex form, which gives 44 characters.
std::string base64(const std::array<unsigned char, 32>& digest) {
  return websocketpp::base64_encode(digest.data(), digest.size());
}

// |text| from OBS, fit for one console line: printable ASCII, cut short.
std::string printable(std::string_view text) {
  // Bytes outside ASCII fail the test whether char is signed or not. Each becomes its own question
  // mark, so a two-byte UTF-8 letter shows as two. A text of 130 bytes gives 120 characters and
  // the dots.
  std::string out;
  for (char c : text.substr(0, kLongestQuote))
    out += (c >= 0x20 && c < 0x7f) ? c : '?';
  if (text.size() > kLongestQuote)
    out += "...";
  return out;
}

// |object|'s member |name| when it is a string, else |fallback|.
std::string stringMember(const Json& object, const char* name,
                         const std::string& fallback = "") {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>()
                                               : fallback;
}

// Wraps |data| in the envelope every message shares. Invalid UTF-8 is replaced while writing,
// because the library's default is to throw on it.
std::string message(int op, Json data) {
  Json m = {{"op", op}, {"d", std::move(data)}};
  // A chapter's name holds the simulator's bytes, which need not be UTF-8.
  return m.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string requestMessage(const char* type, const std::string& id,
                           Json data = nullptr) {
  // |id| comes back in OBS's answer and is how answered() knows what was asked. Null |data| leaves
  // requestData out altogether.
  Json d = {{"requestType", type}, {"requestId", id}};
  if (!data.is_null())
    d["requestData"] = std::move(data);
  return message(kOpRequest, std::move(d));
}

RecorderNews news(RecorderNews::Kind kind, std::string text = "") {
  RecorderNews n;
  n.kind = kind;
  n.text = std::move(text);
  return n;
}

// "OBS could not pause the recording: output not running (code 501)".
std::string failure(const char* what, const Json& status) {
  // Comment and code are both optional, and each is added only when present with the right type.
  std::string text = std::string("OBS could not ") + what;
  const std::string comment = stringMember(status, "comment");
  if (!comment.empty())
    text += ": " + printable(comment);
  auto code = status.find("code");
  if (code != status.end() && code->is_number_integer())
    text += " (code " + std::to_string(code->get<std::int64_t>()) + ")";
  return text;
}

}  // namespace

std::string obsAuthentication(const std::string& password,
                              const std::string& salt,
                              const std::string& challenge) {
  // The order of the joined parts and the base64 text of the first hash, not its raw bytes, must
  // match what OBS computes, or the password is refused.
  const std::string secret = base64(sha256(password + salt));
  return base64(sha256(secret + challenge));
}

ObsSession::ObsSession(std::string where, std::string password)
    : where_(std::move(where)), password_(std::move(password)) {}

SessionReply ObsSession::received(std::string_view text) {
  if (state_ == State::kDone)
    return {};
  // Parsing with exceptions off turns bad JSON into a discarded value, which fails the is_object()
  // test below.
  const Json m = Json::parse(text, nullptr, false);
  // Each contains() must come before its index: indexing a const object by a missing key is
  // undefined.
  const bool wellFormed = m.is_object() && m.contains("op") &&
                          m["op"].is_number_integer() && m.contains("d") &&
                          m["d"].is_object();
  if (!wellFormed) {
    // Before the greeting a malformed message means that something other than OBS answers, so the
    // session gives up.
    if (state_ == State::kGreeting)
      return refuse("what answers at " + where_ +
                    " does not speak OBS's protocol");
    return {};  // one bad message: dropped
  }
  const std::int64_t op = m["op"].get<std::int64_t>();
  const Json& data = m["d"];
  switch (state_) {
    case State::kGreeting:
      if (op != kOpHello)
        return refuse("what answers at " + where_ +
                      " does not speak OBS's protocol");
      return greeted(data);
    case State::kIdentifying:
      if (op != kOpIdentified)
        return {};
      // These three go out together, past the queue, and |pendingId_| stays empty. Their answers
      // may come in any order; the state becomes ready when all are in.
      state_ = State::kAsking;
      return {{requestMessage("GetVersion", "version"),
               requestMessage("GetRecordDirectory", "folder"),
               requestMessage("GetInputKindList", "kinds",
                              Json{{"unversioned", true}})},
              {},
              false};
    case State::kAsking:
    case State::kReady:
      if (op == kOpRequestResponse)
        return answered(data);
      if (op == kOpEvent)
        return event(data);
      return {};
    case State::kDone:
      break;
  }
  return {};
}

SessionReply ObsSession::greeted(const Json& data) {
  // A version above ours is accepted, since Identify then asks for version 1; a missing one or 0
  // is refused.
  auto rpc = data.find("rpcVersion");
  if (rpc == data.end() || !rpc->is_number_integer() ||
      rpc->get<std::int64_t>() < kRpcVersion)
    return refuse("OBS at " + where_ + " speaks no version of its protocol " +
                  "that Shotwright knows (version 5 is needed)");
  Json identify = {{"rpcVersion", kRpcVersion},
                   {"eventSubscriptions", kOutputEvents}};
  // OBS sends this member only when it wants a password; without it Identify goes out with no
  // authentication.
  auto auth = data.find("authentication");
  if (auth != data.end()) {
    const bool wellFormed = auth->is_object() && auth->contains("challenge") &&
                            (*auth)["challenge"].is_string() &&
                            auth->contains("salt") &&
                            (*auth)["salt"].is_string();
    if (!wellFormed)
      return refuse("OBS at " + where_ + " asked for a password in a way " +
                    "Shotwright does not know");
    if (password_.empty())
      return refuse("OBS asks for a password: put it in settings.json");
    identify["authentication"] =
        obsAuthentication(password_, (*auth)["salt"].get<std::string>(),
                          (*auth)["challenge"].get<std::string>());
  }
  state_ = State::kIdentifying;
  return {{message(kOpIdentify, std::move(identify))}, {}, false};
}

SessionReply ObsSession::answered(const Json& data) {
  const std::string id = stringMember(data, "requestId");
  // The next request waiting goes now, whatever this answer holds.
  SessionReply reply;
  // The test for an empty id matters: an answer without one would otherwise match an idle queue.
  // This step comes before the checks below, so a failed or malformed answer still frees the
  // queue. If "start" was pending and "status:7" waits, the answer to "start" sends "status:7".
  if (!id.empty() && id == pendingId_) {
    pendingId_.clear();
    if (!waiting_.empty()) {
      pendingId_ = std::move(waiting_.front().first);
      reply.send.push_back(std::move(waiting_.front().second));
      waiting_.pop_front();
    }
  }
  auto statusIt = data.find("requestStatus");
  if (statusIt == data.end() || !statusIt->is_object())
    return reply;
  const Json& status = *statusIt;
  auto resultIt = status.find("result");
  // Anything but a true boolean counts as failure.
  const bool ok = resultIt != status.end() && resultIt->is_boolean() &&
                  resultIt->get<bool>();
  // Static, so that |response| can refer to it or to OBS's data without a copy.
  static const Json kNoData = Json::object();
  auto dataIt = data.find("responseData");
  const Json& response =
      dataIt != data.end() && dataIt->is_object() ? *dataIt : kNoData;

  if (id == "version" || id == "folder" || id == "kinds") {
    // Once ready, a repeated answer changes nothing and kReady is not told again.
    if (state_ != State::kAsking)
      return reply;
    // A failed answer counts as well, so it cannot block readiness: the version then reads "?" and
    // chapters are off.
    if (id == "version" && !haveVersion_) {
      haveVersion_ = true;
      readyNews_.text = printable(stringMember(response, "obsVersion", "?"));
      auto requests = response.find("availableRequests");
      readyNews_.chapters =
          requests != response.end() && requests->is_array() &&
          std::find(requests->begin(), requests->end(),
                    Json("CreateRecordChapter")) != requests->end();
    } else if (id == "folder" && !haveFolder_) {
      haveFolder_ = true;
      readyNews_.folder = stringMember(response, "recordDirectory");
    } else if (id == "kinds" && !haveKinds_) {
      // An OBS that cannot tell its kinds is taken to have no browser.
      haveKinds_ = true;
      auto kinds = response.find("inputKinds");
      readyNews_.browserSource =
          ok && kinds != response.end() && kinds->is_array() &&
          std::find(kinds->begin(), kinds->end(), Json(kBrowserSourceKind)) !=
              kinds->end();
    }
    // Whichever answer comes last gets here with all three flags set and tells the collected news.
    if (haveVersion_ && haveFolder_ && haveKinds_) {
      state_ = State::kReady;
      readyNews_.kind = RecorderNews::Kind::kReady;
      reply.news.push_back(readyNews_);
    }
    return reply;
  }
  // Each answer moves the graphics one step on. The queue was advanced above, so the next step may
  // have to wait behind a recording request.
  if (id.starts_with("graphics:")) {
    graphicsAnswered(id, ok, status, response, &reply);
    return reply;
  }
  // Start and pause give news only on failure; kStarted comes from OBS's event.
  if (id == "start") {
    if (!ok)
      reply.news.push_back(news(RecorderNews::Kind::kFailed,
                                failure("start recording", status)));
  } else if (id == "pause") {
    if (!ok)
      reply.news.push_back(news(RecorderNews::Kind::kFailed,
                                failure("pause the recording", status)));
  } else if (id == "resume") {
    reply.news.push_back(ok ? news(RecorderNews::Kind::kResumed)
                            : news(RecorderNews::Kind::kFailed,
                                   failure("resume the recording", status)));
  } else if (id == "stop") {
    // The file is whole only once OBS says the recording stopped.
    if (!ok)
      reply.news.push_back(news(RecorderNews::Kind::kFailed,
                                failure("stop the recording", status)));
    else
      stoppedFile_ = stringMember(response, "outputPath");
  } else if (id.starts_with("status:") && ok) {
    // The range check keeps the cast to an integer defined. The fraction is cut: 1234.9 ms gives
    // 1234.
    auto duration = response.find("outputDuration");
    if (duration != response.end() && duration->is_number() &&
        duration->get<double>() >= 0 && duration->get<double>() < 1e12) {
      RecorderNews n = news(RecorderNews::Kind::kDuration);
      n.ms = static_cast<std::int64_t>(duration->get<double>());
      // Skips the seven characters of "status:", so "status:42" gives tag 42. The whole rest must
      // be a number: "status:4x" gives no news.
      const std::string_view tag = std::string_view(id).substr(7);
      const auto [end, error] =
          std::from_chars(tag.data(), tag.data() + tag.size(), n.tag);
      if (error != std::errc() || end != tag.data() + tag.size())
        return reply;  // not an id of ours
      reply.news.push_back(n);
    }
  }
  // A failed status or chapter request ends here without news.
  return reply;
}

SessionReply ObsSession::event(const Json& data) {
  if (stringMember(data, "eventType") != "RecordStateChanged")
    return {};
  auto eventData = data.find("eventData");
  if (eventData == data.end() || !eventData->is_object())
    return {};
  const std::string state = stringMember(*eventData, "outputState");
  const std::string path = stringMember(*eventData, "outputPath");
  SessionReply reply;
  if (state == "OBS_WEBSOCKET_OUTPUT_STARTED") {
    // Arms the stop report for this recording; after one stop has been told, further ones are
    // dropped until a start.
    stopSaid_ = false;
    reply.news.push_back(news(RecorderNews::Kind::kStarted, path));
  } else if (state == "OBS_WEBSOCKET_OUTPUT_STOPPED" && !stopSaid_) {
    stopSaid_ = true;
    // The event's own path comes first; the one kept from the answer to StopRecord fills in when
    // the event has none.
    reply.news.push_back(
        news(RecorderNews::Kind::kStopped, path.empty() ? stoppedFile_ : path));
  }
  return reply;
}

SessionReply ObsSession::refuse(const std::string& why) {
  // Set before the close happens, so that the ended() that follows adds no second piece of news.
  state_ = State::kDone;
  return {{}, {news(RecorderNews::Kind::kRefused, why)}, true};
}

std::optional<RecorderNews> ObsSession::ended(LinkEnd end, int closeCode,
                                              const std::string& detail) {
  if (state_ == State::kDone)
    return std::nullopt;
  // Read before the state is overwritten: it decides between kLost, for a conversation that
  // worked, and kRefused.
  const bool wasReady = state_ == State::kReady;
  state_ = State::kDone;
  std::string why;
  switch (end) {
    case LinkEnd::kRefused:
      why =
          "no OBS at " + where_ + " (is it running, its WebSocket server on?)";
      break;
    case LinkEnd::kNoAnswer:
      why = "no answer from OBS at " + where_;
      break;
    case LinkEnd::kNotWebSocket:
      why = "what answers at " + where_ + " is not OBS's WebSocket server (" +
            printable(detail) + ")";
      break;
    case LinkEnd::kTooLarge:
      why = "OBS sent a message larger than " +
            std::to_string(kLargestObsMessage / 1024) + " KiB";
      break;
    case LinkEnd::kBroken:
      why = "the connection to OBS broke (" + printable(detail) + ")";
      break;
    case LinkEnd::kClosed:
      // OBS tells a wrong password or protocol version only through the close code, so these two
      // get their own words.
      if (closeCode == kCloseAuthenticationFailed) {
        why = "OBS refused the password from settings.json";
      } else if (closeCode == kCloseUnsupportedRpcVersion) {
        why = "OBS does not speak version 1 of its protocol";
      } else {
        // Code 1001 with detail "going away" reads "OBS closed the connection (code 1001: going
        // away)".
        why = "OBS closed the connection (code " + std::to_string(closeCode) +
              (detail.empty() ? "" : ": " + printable(detail)) + ")";
      }
      break;
  }
  return news(
      wasReady ? RecorderNews::Kind::kLost : RecorderNews::Kind::kRefused, why);
}

std::string ObsSession::request(RecordRequest request, int tag,
                                const std::string& chapter) {
  // A request made before OBS is ready is dropped, not kept for later.
  if (state_ != State::kReady)
    return "";
  const char* type = "";
  std::string id;
  Json data;
  switch (request) {
    case RecordRequest::kStart:
      // Forgets the last recording's stop and file, so that neither is taken for the new one's.
      stopSaid_ = false;
      stoppedFile_.clear();
      type = "StartRecord";
      id = "start";
      break;
    case RecordRequest::kPause:
      type = "PauseRecord";
      id = "pause";
      break;
    case RecordRequest::kResume:
      type = "ResumeRecord";
      id = "resume";
      break;
    case RecordRequest::kStop:
      type = "StopRecord";
      id = "stop";
      break;
    case RecordRequest::kStatus:
      type = "GetRecordStatus";
      // The tag travels in the id and returns with the kDuration news, which lets the caller match
      // answer to question.
      id = "status:" + std::to_string(tag);
      break;
    case RecordRequest::kChapter:
      type = "CreateRecordChapter";
      id = "chapter";
      data = Json{{"chapterName", chapter}};
      break;
  }
  std::string message = requestMessage(type, id, std::move(data));
  return enqueue(std::move(id), std::move(message));
}

// Keeps at most one queued request in flight, so OBS gets them in the order they were made. The
// returned text is for the caller to send now; an empty one means it waits in |waiting_| for
// answered() to release it.
std::string ObsSession::enqueue(std::string id, std::string message) {
  if (!pendingId_.empty()) {
    waiting_.emplace_back(std::move(id), std::move(message));
    return "";
  }
  pendingId_ = std::move(id);
  return message;
}

std::string ObsSession::placeGraphics(const std::string& url) {
  if (state_ != State::kReady)
    return "";
  // Kept because the address is needed only steps later, when the source is set or created.
  graphicsUrl_ = url;
  return enqueue("graphics:video",
                 requestMessage("GetVideoSettings", "graphics:video"));
}

void ObsSession::graphicsAnswered(const std::string& id, bool ok,
                                  const Json& status, const Json& response,
                                  SessionReply* reply) {
  // The id names the step, and its answer comes back to this function. The chain runs video,
  // scene, inputs, then set or create; it carries what it learns in members between answers.
  auto next = [&](const char* type, const char* nextId, Json data = nullptr) {
    std::string message = enqueue(nextId, requestMessage(type, nextId, data));
    if (!message.empty())
      reply->send.push_back(std::move(message));
  };
  auto say = [&](bool good, std::string text) {
    RecorderNews n = news(RecorderNews::Kind::kGraphics, std::move(text));
    n.ok = good;
    reply->news.push_back(std::move(n));
  };
  // A failure at any step ends the chain with one piece of news.
  if (!ok) {
    say(false, failure("show the graphics", status));
    return;
  }
  if (id == "graphics:video") {
    auto size = [&](const char* name) -> std::int64_t {
      auto it = response.find(name);
      if (it == response.end() || !it->is_number_integer())
        return 0;
      // A size of 20000 becomes 16384 and a negative one 0, which counts as unknown below.
      return std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, 16384);
    };
    canvasWidth_ = size("baseWidth");
    canvasHeight_ = size("baseHeight");
    // One unknown side replaces both, so the pair always belongs together.
    if (canvasWidth_ == 0 || canvasHeight_ == 0) {
      canvasWidth_ = 1920;
      canvasHeight_ = 1080;
    }
    next("GetCurrentProgramScene", "graphics:scene");
  } else if (id == "graphics:scene") {
    // The second name is read only when the first is missing or not a string.
    sceneName_ = stringMember(response, "currentProgramSceneName",
                              stringMember(response, "sceneName"));
    if (sceneName_.empty()) {
      say(false, "OBS named no current scene for the graphics");
      return;
    }
    next("GetInputList", "graphics:inputs");
  } else if (id == "graphics:inputs") {
    // A missing or malformed list counts as no such source, which leads to creating one.
    bool there = false;
    auto inputs = response.find("inputs");
    if (inputs != response.end() && inputs->is_array())
      for (const Json& input : *inputs)
        there =
            there || (input.is_object() &&
                      stringMember(input, "inputName") == kGraphicsSourceName);
    if (there) {
      // The overlay flag changes the address alone and keeps the source's other settings, its size
      // included.
      next("SetInputSettings", "graphics:set",
           Json{{"inputName", kGraphicsSourceName},
                {"inputSettings", {{"url", graphicsUrl_}}},
                {"overlay", true}});
    } else {
      // A new source gets the canvas size, so that the page fills the picture.
      next("CreateInput", "graphics:create",
           Json{{"sceneName", sceneName_},
                {"inputName", kGraphicsSourceName},
                {"inputKind", kBrowserSourceKind},
                {"inputSettings",
                 {{"url", graphicsUrl_},
                  {"width", canvasWidth_},
                  {"height", canvasHeight_}}},
                {"sceneItemEnabled", true}});
    }
  } else if (id == "graphics:create") {
    say(true, "OBS shows " + graphicsUrl_ + " as \"" + kGraphicsSourceName +
                  "\" in scene \"" + printable(sceneName_) + "\" (" +
                  std::to_string(canvasWidth_) + "x" +
                  std::to_string(canvasHeight_) + ")");
  } else if (id == "graphics:set") {
    // No size is named here, because an existing source keeps its own.
    say(true, std::string("OBS's \"") + kGraphicsSourceName + "\" shows " +
                  graphicsUrl_);
  }
}
