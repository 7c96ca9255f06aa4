/*
 * Plays OBS's part by handing canned JSON text to received() and checking the messages and news
 * that come back. Small builders make the greeting, the answer to a request and a recording event,
 * and readySession() feeds them in the order the conversation needs, up to the point where
 * requests go out. From there a test makes requests and feeds answers; the requestId in an answer,
 * not its type, ties it to a request. The graphics tests do the same for placeGraphics, where each
 * answer brings out the next step, and placeThrough() is their script.
 */
#include "obs_session.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sha256.h"

namespace {

using Json = nlohmann::json;
using Kind = RecorderNews::Kind;

// The expected texts below spell this address out, so a change here has to be made in them too.
constexpr char kWhere[] = "127.0.0.1:4455";

// A null |authentication| leaves the member out altogether, which is how a greeting that asks for
// no password looks to the session.
std::string hello(const Json& authentication = nullptr) {
  Json d = {{"obsWebSocketVersion", "5.1.0"}, {"rpcVersion", 1}};
  if (!authentication.is_null())
    d["authentication"] = authentication;
  return Json{{"op", 0}, {"d", d}}.dump();
}

// The requestType is a filler: the session tells answers apart by |id| alone, so the ids passed
// here must be the ones it uses itself ("version", "start", "status:2", "graphics:video"). |data|
// left out is null, and the answer then has no responseData at all.
std::string response(const std::string& id, bool ok, const Json& data = {}) {
  Json d = {{"requestType", "X"},
            {"requestId", id},
            {"requestStatus", {{"result", ok}, {"code", ok ? 100 : 501}}}};
  // This comment and the code 501 come back in the failure texts expected below, as "output not
  // running (code 501)".
  if (!ok)
    d["requestStatus"]["comment"] = "output not running";
  if (!data.is_null())
    d["responseData"] = data;
  return Json{{"op", 7}, {"d", d}}.dump();
}

// outputActive stays true whatever the state, even for a stopped output, so the news the tests get
// can only follow from |state|. An empty |path| stands for an event that names no file.
std::string recordState(const std::string& state, const std::string& path) {
  return Json{{"op", 5},
              {"d",
               {{"eventType", "RecordStateChanged"},
                {"eventIntent", 64},
                {"eventData",
                 {{"outputActive", true},
                  {"outputState", state},
                  {"outputPath", path}}}}}}
      .dump();
}

// A session OBS has let in (no password), with the news of its greeting;
// OBS offers the input kinds |kinds|.
ObsSession readySession(std::vector<RecorderNews>* news = nullptr,
                        const Json& kinds = Json::array({"color_source"})) {
  ObsSession session(kWhere, "");
  session.received(hello());
  session.received(R"({"op":2,"d":{"negotiatedRpcVersion":1}})");
  // The ids "version", "folder" and "kinds" answer the three questions that the op 2 message
  // brings out. CreateRecordChapter among the available requests is what makes the news say that
  // chapters can be made.
  session.received(
      response("version", true,
               {{"obsVersion", "29.0.2"},
                {"availableRequests", {"GetVersion", "CreateRecordChapter"}}}));
  session.received(
      response("folder", true, {{"recordDirectory", "/home/me/Videos"}}));
  // Just this reply's news is kept, because the session tells kReady only once the last of the
  // three answers is in.
  SessionReply last =
      session.received(response("kinds", true, {{"inputKinds", kinds}}));
  if (news != nullptr)
    *news = last.news;
  return session;
}

// Checks the hash by itself with a well-known digest. obsAuthentication is built on it, so when
// both tests fail, start with this one.
TEST(Sha256Test, KnownDigest) {
  const auto digest = sha256("abc");
  std::string hex;
  for (unsigned char b : digest) {
    const char* digits = "0123456789abcdef";
    // The high four bits come first: the byte 0xba gives digits[11], 'b', and then digits[10],
    // 'a'. The byte is read as unsigned so that a value above 127 cannot give a negative index.
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
            hex);
}

// Pins the order in which the parts are joined, and that salt and challenge go in as the base64
// text they arrive as, not decoded. Either change would still give a string of the right length,
// but another one.
TEST(ObsSessionTest, AuthenticationOfTheProtocolsOwnExample) {
  EXPECT_EQ("1Ct943GAT+6YQUUX47Ia/ncufilbe6+oD6lY+5kaCu4=",
            obsAuthentication("supersecretpassword",
                              "lM1GncleQOaCu9lT1yeUZhFYnqhsLLP1G5lAGo3ixaI=",
                              "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY="));
}

TEST(ObsSessionTest, GreetingIdentifyingAndTheFirstQuestions) {
  ObsSession session(kWhere, "pw");
  // A request made this early is dropped, not kept for later: the three messages counted further
  // down would otherwise have a StartRecord among them.
  EXPECT_EQ("", session.request(RecordRequest::kStart));
  SessionReply reply =
      session.received(hello({{"challenge", "c"}, {"salt", "s"}}));
  ASSERT_EQ(1u, reply.send.size());
  const Json identify = Json::parse(reply.send[0]);
  EXPECT_EQ(1, identify["op"]);
  EXPECT_EQ(1, identify["d"]["rpcVersion"]);
  // The same number as the eventIntent in recordState()'s events.
  EXPECT_EQ(64, identify["d"]["eventSubscriptions"]);
  // obsAuthentication takes the salt before the challenge, while the greeting above lists the
  // challenge first; swapping the two gives a different string.
  EXPECT_EQ(obsAuthentication("pw", "s", "c"), identify["d"]["authentication"]);

  reply = session.received(R"({"op":2,"d":{"negotiatedRpcVersion":1}})");
  // The first questions go out together, unlike later requests, which wait for one another. Their
  // answers may come in any order, as the graphics tests show with the kinds before the folder.
  ASSERT_EQ(3u, reply.send.size());
  EXPECT_EQ("GetVersion", Json::parse(reply.send[0])["d"]["requestType"]);
  EXPECT_EQ("GetRecordDirectory",
            Json::parse(reply.send[1])["d"]["requestType"]);
  const Json kinds = Json::parse(reply.send[2])["d"];
  EXPECT_EQ("GetInputKindList", kinds["requestType"]);
  EXPECT_EQ(true, kinds["requestData"]["unversioned"]);
  // Being identified is not enough: until the three answers are in, the session is not ready and
  // takes no requests.
  EXPECT_FALSE(session.ready());

  std::vector<RecorderNews> news;
  // The news is checked on a second session, one without a password; the one above stays with its
  // questions unanswered.
  readySession(&news);
  ASSERT_EQ(1u, news.size());
  EXPECT_EQ(Kind::kReady, news[0].kind);
  EXPECT_EQ("29.0.2", news[0].text);
  EXPECT_EQ("/home/me/Videos", news[0].folder);
  EXPECT_TRUE(news[0].chapters);
  // False because readySession() offers color_source alone unless told otherwise.
  EXPECT_FALSE(news[0].browserSource);
}

// The member has to be missing, not merely empty.
TEST(ObsSessionTest, WithoutAPasswordNoAuthenticationIsSent) {
  ObsSession session(kWhere, "");
  SessionReply reply = session.received(hello());
  ASSERT_EQ(1u, reply.send.size());
  EXPECT_FALSE(Json::parse(reply.send[0])["d"].contains("authentication"));
}

// Each case is a first message the session cannot go on from. In the last one rpcVersion is there
// but is the text "1" instead of a number, and that counts as no version at all.
TEST(ObsSessionTest, GreetingsThatEndTheConversation) {
  const struct {
    const char* name;
    std::string password;
    std::string message;
    const char* why;
  } cases[] = {
      {"a password is asked and none is set", "",
       hello({{"challenge", "c"}, {"salt", "s"}}),
       "OBS asks for a password: put it in settings.json"},
      {"the challenge is not text", "pw",
       hello({{"challenge", 5}, {"salt", "s"}}),
       "OBS at 127.0.0.1:4455 asked for a password in a way Shotwright does "
       "not know"},
      {"not JSON", "", "HTTP/1.1 200 OK",
       "what answers at 127.0.0.1:4455 does not speak OBS's protocol"},
      {"not the greeting first", "", R"({"op":7,"d":{}})",
       "what answers at 127.0.0.1:4455 does not speak OBS's protocol"},
      {"no protocol version", "", R"({"op":0,"d":{"rpcVersion":"1"}})",
       "OBS at 127.0.0.1:4455 speaks no version of its protocol that "
       "Shotwright knows (version 5 is needed)"},
  };
  for (const auto& c : cases) {
    ObsSession session(kWhere, c.password);
    SessionReply reply = session.received(c.message);
    EXPECT_TRUE(reply.close) << c.name;
    EXPECT_TRUE(reply.send.empty()) << c.name;
    ASSERT_EQ(1u, reply.news.size()) << c.name;
    EXPECT_EQ(Kind::kRefused, reply.news[0].kind) << c.name;
    EXPECT_EQ(c.why, reply.news[0].text) << c.name;
    // The end of the connection that follows says nothing more.
    EXPECT_FALSE(session.ended(LinkEnd::kClosed, 1000, "").has_value())
        << c.name;
  }
}

TEST(ObsSessionTest, ARecordingFromStartToStop) {
  ObsSession session = readySession();
  EXPECT_EQ(
      "StartRecord",
      Json::parse(session.request(RecordRequest::kStart))["d"]["requestType"]);
  // Feeds one message and returns its news, checking on the way that nothing is sent or closed.
  // That holds throughout because each request in this test is answered before the next is made,
  // so none is waiting for its turn.
  auto one = [&](const std::string& message) {
    SessionReply reply = session.received(message);
    EXPECT_TRUE(reply.send.empty());
    EXPECT_FALSE(reply.close);
    return reply.news;
  };
  // StartRecord's answer comes before the recording runs.
  EXPECT_TRUE(one(response("start", true)).empty());
  EXPECT_TRUE(one(recordState("OBS_WEBSOCKET_OUTPUT_STARTING", "")).empty());
  auto news = one(recordState("OBS_WEBSOCKET_OUTPUT_STARTED", "/v/a.mkv"));
  ASSERT_EQ(1u, news.size());
  EXPECT_EQ(Kind::kStarted, news[0].kind);
  EXPECT_EQ("/v/a.mkv", news[0].text);

  // No pause or resume was requested here. The id in the answer is enough for the session to tell
  // the news, and "pause" also picks the wording of the failure.
  news = one(response("pause", false));
  ASSERT_EQ(1u, news.size());
  EXPECT_EQ(Kind::kFailed, news[0].kind);
  EXPECT_EQ("OBS could not pause the recording: output not running (code 501)",
            news[0].text);
  news = one(response("resume", true));
  ASSERT_EQ(1u, news.size());
  EXPECT_EQ(Kind::kResumed, news[0].kind);

  // The tag travels inside the requestId, so tag 7 goes out as "status:7" and is read back from
  // the answer. The id is taken from the message sent, as OBS would echo it.
  const Json status =
      Json::parse(session.request(RecordRequest::kStatus, 7))["d"];
  EXPECT_EQ("GetRecordStatus", status["requestType"]);
  news = one(response(status["requestId"], true, {{"outputDuration", 42500}}));
  ASSERT_EQ(1u, news.size());
  EXPECT_EQ(Kind::kDuration, news[0].kind);
  EXPECT_EQ(7, news[0].tag);
  EXPECT_EQ(42500, news[0].ms);

  // The end is told once OBS has finished the file, which its event says,
  // not StopRecord's answer; and once only.
  EXPECT_NE("", session.request(RecordRequest::kStop));
  EXPECT_TRUE(
      one(response("stop", true, {{"outputPath", "/v/a.mkv"}})).empty());
  EXPECT_TRUE(one(recordState("OBS_WEBSOCKET_OUTPUT_STOPPING", "")).empty());
  // The event names no file, so the path in the news must be the one remembered from StopRecord's
  // answer. The second event does name one, and still brings no news.
  news = one(recordState("OBS_WEBSOCKET_OUTPUT_STOPPED", ""));
  ASSERT_EQ(1u, news.size());
  EXPECT_EQ(Kind::kStopped, news[0].kind);
  EXPECT_EQ("/v/a.mkv", news[0].text);
  EXPECT_TRUE(
      one(recordState("OBS_WEBSOCKET_OUTPUT_STOPPED", "/v/a.mkv")).empty());
}

TEST(ObsSessionTest, RequestsGoOneAtATimeEachAfterTheAnswerBefore) {
  // OBS may carry out requests sent together in any order: a resume that
  // overtook its pause would fail.
  ObsSession session = readySession();
  // Nothing is pending, so the pause is returned at once; the resume and the status request then
  // queue up behind it in that order.
  const std::string pause = session.request(RecordRequest::kPause);
  EXPECT_EQ("PauseRecord", Json::parse(pause)["d"]["requestType"]);
  EXPECT_EQ("", session.request(RecordRequest::kResume));
  EXPECT_EQ("", session.request(RecordRequest::kStatus, 2));
  // An answer to something else moves nothing on.
  EXPECT_TRUE(session.received(response("start", true)).send.empty());
  // The pause's answer, even a failed or damaged one, sends the next.
  SessionReply reply = session.received(
      R"({"op":7,"d":{"requestId":"pause","requestStatus":"odd"}})");
  // The answer's requestStatus is text instead of an object, yet its id matches the pending
  // request, and that alone moves the queue on. If a damaged answer were dropped before that,
  // every later request would wait for good.
  ASSERT_EQ(1u, reply.send.size());
  EXPECT_EQ("ResumeRecord", Json::parse(reply.send[0])["d"]["requestType"]);
  reply = session.received(response("resume", true));
  ASSERT_EQ(1u, reply.send.size());
  EXPECT_EQ("GetRecordStatus", Json::parse(reply.send[0])["d"]["requestType"]);
  // The queue is empty after this answer, so the stop that follows is returned at once instead of
  // waiting.
  EXPECT_TRUE(session.received(response("status:2", true)).send.empty());
  EXPECT_NE("", session.request(RecordRequest::kStop));
}

TEST(ObsSessionTest, MessagesOfTheWrongShapeAreDropped) {
  // Among the less plain cases: a result of 1 is a number, not a boolean; "status:x" holds no tag;
  // 99999999999 does not fit in an int, whose largest value is 2147483647; and a negative duration
  // is not a time recorded.
  const char* messages[] = {
      "",
      "[]",
      "{\"op\":7}",
      "{\"op\":\"7\",\"d\":{}}",
      "{\"op\":7,\"d\":[]}",
      R"({"op":7,"d":{"requestId":"status:1"}})",
      R"({"op":7,"d":{"requestId":"status:1","requestStatus":true}})",
      R"({"op":7,"d":{"requestId":"status:1","requestStatus":{"result":1},"responseData":{"outputDuration":5}}})",
      R"({"op":7,"d":{"requestId":"status:x","requestStatus":{"result":true},"responseData":{"outputDuration":5}}})",
      R"({"op":7,"d":{"requestId":"status:99999999999","requestStatus":{"result":true},"responseData":{"outputDuration":5}}})",
      R"({"op":7,"d":{"requestId":"status:1","requestStatus":{"result":true},"responseData":{"outputDuration":"5"}}})",
      R"({"op":7,"d":{"requestId":"status:1","requestStatus":{"result":true},"responseData":{"outputDuration":-1}}})",
      R"({"op":7,"d":{"requestId":"stop","requestStatus":{"result":true},"responseData":[]}})",
      R"({"op":5,"d":{"eventType":"RecordStateChanged","eventData":"x"}})",
      R"({"op":5,"d":{"eventType":"RecordStateChanged","eventData":{"outputState":3}}})",
      R"({"op":5,"d":{"eventType":7}})",
      R"({"op":9,"d":{}})",
  };
  for (const char* message : messages) {
    // A new session for each message, so that a state changed by one cannot hide what the next one
    // does.
    ObsSession session = readySession();
    SessionReply reply = session.received(message);
    EXPECT_FALSE(reply.close) << message;
    EXPECT_TRUE(reply.send.empty()) << message;
    EXPECT_TRUE(reply.news.empty()) << message;
    EXPECT_TRUE(session.ready()) << message;
  }
}

// Codes 4009 and 4010 have a wording of their own, which leaves out OBS's detail; 4011 falls to
// the general text, with code and detail. The control character after "Kicked" is shown as a
// question mark, so that text from OBS cannot upset the display. The 1024 KiB is
// kLargestObsMessage divided by 1024.
TEST(ObsSessionTest, HowAConnectionEndedInTheUsersWords) {
  const struct {
    LinkEnd end;
    int code;
    const char* detail;
    const char* why;
  } cases[] = {
      {LinkEnd::kRefused, 0, "Connection refused",
       "no OBS at 127.0.0.1:4455 (is it running, its WebSocket server on?)"},
      {LinkEnd::kClosed, 4009, "Authentication failed.",
       "OBS refused the password from settings.json"},
      {LinkEnd::kClosed, 4010, "",
       "OBS does not speak version 1 of its protocol"},
      {LinkEnd::kClosed, 4011, "Kicked\x01",
       "OBS closed the connection (code "
       "4011: Kicked?)"},
      {LinkEnd::kNoAnswer, 0, "", "no answer from OBS at 127.0.0.1:4455"},
      {LinkEnd::kTooLarge, 0, "", "OBS sent a message larger than 1024 KiB"},
  };
  for (const auto& c : cases) {
    // No greeting has been received, so every one of these ends is told as kRefused, even a
    // connection closed by OBS.
    ObsSession session(kWhere, "");
    auto news = session.ended(c.end, c.code, c.detail);
    ASSERT_TRUE(news.has_value());
    EXPECT_EQ(Kind::kRefused, news->kind);
    EXPECT_EQ(c.why, news->text);
  }
  // Once OBS has let us in, an end is a loss.
  ObsSession session = readySession();
  auto news = session.ended(LinkEnd::kBroken, 0, "Connection reset by peer");
  ASSERT_TRUE(news.has_value());
  EXPECT_EQ(Kind::kLost, news->kind);
  EXPECT_EQ("the connection to OBS broke (Connection reset by peer)",
            news->text);
  // The end also takes the session out of its ready state, so later requests are dropped.
  EXPECT_EQ("", session.request(RecordRequest::kStop));
}

}  // namespace

namespace {

// The request a message asks for: its type and data.
Json requestOf(const std::string& message) { return Json::parse(message)["d"]; }

// A kinds question that fails, or whose answer has no list, still counts as answered: the session
// becomes ready and just says there are no browser sources. Otherwise an OBS that cannot answer it
// would keep the recorder from ever being ready.
TEST(ObsSessionGraphicsTest, WhetherOBSHasBrowserSources) {
  const struct {
    const char* name;
    std::string answer;
    bool browserSource;
  } cases[] = {
      {"browser_source among the kinds",
       response("kinds", true,
                {{"inputKinds", {"color_source", "browser_source"}}}),
       true},
      {"no browser_source (Debian's OBS)",
       response("kinds", true, {{"inputKinds", {"color_source"}}}), false},
      {"the question failed", response("kinds", false), false},
      {"no list in the answer", response("kinds", true, {{"inputKinds", 5}}),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ObsSession session(kWhere, "");
    session.received(hello());
    session.received(R"({"op":2,"d":{"negotiatedRpcVersion":1}})");
    session.received(response("version", true, {{"obsVersion", "30.0"}}));
    // No news even where the question failed: its failure shows later, as browserSource false, and
    // is not told as kFailed. The folder is still unanswered, so kReady waits too.
    EXPECT_TRUE(session.received(c.answer).news.empty());
    EXPECT_FALSE(session.ready());
    SessionReply last =
        session.received(response("folder", true, {{"recordDirectory", "/v"}}));
    ASSERT_EQ(1u, last.news.size());
    EXPECT_EQ(Kind::kReady, last.news[0].kind);
    EXPECT_EQ(c.browserSource, last.news[0].browserSource);
  }
}

TEST(ObsSessionGraphicsTest, NothingBeforeOBSLetsUsIn) {
  ObsSession session(kWhere, "");
  EXPECT_EQ("", session.placeGraphics("http://127.0.0.1:29990/overlay"));
}

// Walks placeGraphics through OBS's answers; returns the last reply.
SessionReply placeThrough(ObsSession* session, const Json& inputs,
                          std::vector<Json>* asked) {
  // The session must be ready with no request pending; otherwise placeGraphics returns an empty
  // string, and parsing that as JSON throws.
  const std::string first =
      session->placeGraphics("http://127.0.0.1:29990/overlay");
  asked->push_back(requestOf(first));
  // outputWidth differs from baseWidth on purpose: a source sized by the output instead of the
  // canvas would come out 640 wide, not 1280.
  SessionReply reply = session->received(response(
      "graphics:video", true,
      {{"baseWidth", 1280}, {"baseHeight", 720}, {"outputWidth", 640}}));
  // The ASSERT macros can't be used in a function that returns a value, so each step checks and
  // then returns early. |asked| is then shorter than four, and the caller's own ASSERT on its size
  // stops the test.
  EXPECT_EQ(1u, reply.send.size());
  if (reply.send.empty())
    return reply;
  asked->push_back(requestOf(reply.send[0]));
  reply = session->received(
      response("graphics:scene", true, {{"currentProgramSceneName", "Race"}}));
  EXPECT_EQ(1u, reply.send.size());
  if (reply.send.empty())
    return reply;
  asked->push_back(requestOf(reply.send[0]));
  reply = session->received(
      response("graphics:inputs", true, {{"inputs", inputs}}));
  EXPECT_EQ(1u, reply.send.size());
  if (reply.send.empty())
    return reply;
  asked->push_back(requestOf(reply.send[0]));
  // Whether the last request creates a source or changes one depends on |inputs|, so the answer
  // takes its id from the message itself.
  return session->received(
      response(asked->back()["requestId"].get<std::string>(), true));
}

TEST(ObsSessionGraphicsTest, ANewSourceInTheCurrentSceneAtTheCanvasSize) {
  ObsSession session = readySession();
  std::vector<Json> asked;
  SessionReply last = placeThrough(
      &session,
      Json::array({{{"inputName", "Mic"}, {"inputKind", "pulse_input"}}}),
      &asked);
  ASSERT_EQ(4u, asked.size());
  EXPECT_EQ("GetVideoSettings", asked[0]["requestType"]);
  EXPECT_EQ("GetCurrentProgramScene", asked[1]["requestType"]);
  EXPECT_EQ("GetInputList", asked[2]["requestType"]);
  EXPECT_EQ("CreateInput", asked[3]["requestType"]);
  // The scene comes from the second answer and the size from the first, so this also shows that
  // what each step learned lasts until the final one. Comparing the whole object makes an extra
  // member fail as well.
  const Json expected = {{"sceneName", "Race"},
                         {"inputName", "Shotwright graphics"},
                         {"inputKind", "browser_source"},
                         {"inputSettings",
                          {{"url", "http://127.0.0.1:29990/overlay"},
                           {"width", 1280},
                           {"height", 720}}},
                         {"sceneItemEnabled", true}};
  EXPECT_EQ(expected, asked[3]["requestData"]);
  ASSERT_EQ(1u, last.news.size());
  EXPECT_EQ(Kind::kGraphics, last.news[0].kind);
  EXPECT_TRUE(last.news[0].ok);
  EXPECT_EQ(
      "OBS shows http://127.0.0.1:29990/overlay as \"Shotwright graphics\" in "
      "scene \"Race\" (1280x720)",
      last.news[0].text);
}

// An input that already has the name turns the last step from CreateInput into SetInputSettings.
// Only the URL is sent, and with overlay true OBS lays it over the settings there, so a size the
// user chose stays.
TEST(ObsSessionGraphicsTest, TheSourceThereGetsTheAddress) {
  ObsSession session = readySession();
  std::vector<Json> asked;
  SessionReply last =
      placeThrough(&session,
                   Json::array({{{"inputName", "Shotwright graphics"},
                                 {"inputKind", "browser_source"}}}),
                   &asked);
  ASSERT_EQ(4u, asked.size());
  EXPECT_EQ("SetInputSettings", asked[3]["requestType"]);
  const Json expected = {
      {"inputName", "Shotwright graphics"},
      {"inputSettings", {{"url", "http://127.0.0.1:29990/overlay"}}},
      {"overlay", true}};
  EXPECT_EQ(expected, asked[3]["requestData"]);
  ASSERT_EQ(1u, last.news.size());
  EXPECT_TRUE(last.news[0].ok);
  EXPECT_EQ(
      "OBS's \"Shotwright graphics\" shows http://127.0.0.1:29990/overlay",
      last.news[0].text);
}

TEST(ObsSessionGraphicsTest, AFailedStepEndsItAndSaysWhy) {
  ObsSession session = readySession();
  session.placeGraphics("http://127.0.0.1:29990/overlay");
  // The failure comes at the first step, and the empty |send| shows that the chain stops there and
  // doesn't ask for the scene.
  SessionReply reply = session.received(response("graphics:video", false));
  EXPECT_TRUE(reply.send.empty());
  ASSERT_EQ(1u, reply.news.size());
  EXPECT_EQ(Kind::kGraphics, reply.news[0].kind);
  EXPECT_FALSE(reply.news[0].ok);
  EXPECT_EQ("OBS could not show the graphics: output not running (code 501)",
            reply.news[0].text);
  // The conversation goes on: the next request goes at once.
  EXPECT_NE("", session.request(RecordRequest::kStart));
}

TEST(ObsSessionGraphicsTest, ItsStepsTakeTheirTurnsAmongTheRecordings) {
  ObsSession session = readySession();
  ASSERT_NE("", session.placeGraphics("http://127.0.0.1:29990/overlay"));
  // The start waits for the first step's answer, then goes before the next.
  EXPECT_EQ("", session.request(RecordRequest::kStart));
  SessionReply reply = session.received(response(
      "graphics:video", true, {{"baseWidth", 1920}, {"baseHeight", 1080}}));
  // The answer brings up the scene question, but the start was already waiting, so that question
  // joins the queue behind it. Exactly one message goes out: sending both would break the rule of
  // one request at a time. The scene question goes with the start's answer.
  ASSERT_EQ(1u, reply.send.size());
  EXPECT_EQ("StartRecord", requestOf(reply.send[0])["requestType"]);
  reply = session.received(response("start", true));
  ASSERT_EQ(1u, reply.send.size());
  EXPECT_EQ("GetCurrentProgramScene", requestOf(reply.send[0])["requestType"]);
}

}  // namespace
