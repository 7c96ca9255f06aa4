// Feeds arbitrary messages from "OBS" to the recorder's session, and the
// whole input to the settings reader. The input is split into messages at
// each newline, as a WebSocket delivers them one by one. Checks what the
// session may never do: answer before it is greeted, send a message that is
// not JSON, keep talking once it asked for the connection to close, or
// tell the end of a recording twice.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "obs_session.h"
#include "settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  Settings settings;
  std::string error;
  if (!parseSettings(std::string(input), &settings, &error))
    CHECK(!error.empty());

  ObsSession session("127.0.0.1:4455", size % 2 == 0 ? "" : "secret");
  bool closed = false;
  int stops = 0;
  std::string_view rest = input;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view message = rest.substr(0, end);
    rest = end == std::string_view::npos ? "" : rest.substr(end + 1);
    SessionReply reply = session.received(message);
    if (closed)
      CHECK(reply.send.empty() && reply.news.empty());
    for (const std::string& out : reply.send)
      CHECK(nlohmann::json::accept(out));
    for (const RecorderNews& news : reply.news) {
      if (news.kind == RecorderNews::Kind::kStopped)
        ++stops;
      if (news.kind == RecorderNews::Kind::kStarted)
        stops = 0;
      CHECK(stops <= 1);
    }
    closed = closed || reply.close;
    // Requests go out only once OBS let us in, and always as JSON.
    const std::string request =
        session.request(RecordRequest::kChapter, 3, std::string(message));
    if (!session.ready())
      CHECK(request.empty());
    if (!request.empty())
      CHECK(nlohmann::json::accept(request));
  }
  if (!closed)
    CHECK(session.ended(LinkEnd::kBroken, 0, std::string(input)).has_value());
  return 0;
}
