/*
 * Carries calls from the caller's thread to the OBS conversation and brings news back. Each call
 * posts a task to the link's thread, where alone |session_| is used; the session decides what to
 * send and the link sends it. News gathers in |news_| under |mu_| until take() collects it. Before
 * the first connect() there is no link, and the other calls do nothing or return no news.
 */
#include "obs_client.h"

#include <system_error>
#include <utility>

namespace {

// How long OBS has to answer the WebSocket handshake.
constexpr int kHandshakeTimeoutMs = 3000;

}  // namespace

ObsClient::ObsClient() = default;

ObsClient::~ObsClient() { link_.reset(); }

void ObsClient::connect(const ObsSettings& settings) {
  // The link's thread starts with the first connection, so that a run that
  // never records never has it.
  if (link_ == nullptr) {
    LinkHandlers handlers;
    handlers.opened = [] {};  // OBS speaks first
    handlers.text = [this](const std::string& text) { received(text); };
    handlers.ended = [this](LinkEnd end, int code, const std::string& detail) {
      ended(end, code, detail);
    };
    // std::thread reports a failed start only by throwing.
    try {
      link_ = std::make_unique<WebSocketLink>(std::move(handlers));
    } catch (const std::system_error&) {
      // |link_| is still null here, so a later connect() tries to start the thread again.
      RecorderNews news;
      news.kind = RecorderNews::Kind::kRefused;
      news.text = "no thread could be started for the connection to OBS";
      tell({std::move(news)});
      return;
    }
  }
  // The task holds its own copy of the settings, since it may run after the caller's are gone. A
  // new session starts each connection without the old one's state or queued requests.
  link_->post([this, settings] {
    session_ =
        std::make_unique<ObsSession>(settings.where(), settings.password);
    {
      MutexLock lock(&mu_);
      open_ = true;
    }
    link_->open(settings.host, settings.port, kObsSubprotocol,
                kLargestObsMessage, kHandshakeTimeoutMs);
  });
}

void ObsClient::closeAndWait(std::chrono::milliseconds most) {
  if (link_ == nullptr)
    return;
  // Posted rather than called, so it runs after the requests posted earlier.
  link_->post([this] {
    link_->close();
    MutexLock lock(&mu_);
    if (!open_)
      ended_.notify_all();
  });
  MutexLock lock(&mu_);
  HeldMutex held(&mu_);
  // The wait releases |mu_| while it sleeps, which lets ended() take it to clear |open_|.
  ended_.wait_for(held, most,
                  [this]() NO_THREAD_SAFETY_ANALYSIS { return !open_; });
}

void ObsClient::request(RecordRequest request, int tag,
                        const std::string& chapter) {
  if (link_ == nullptr)
    return;
  link_->post([this, request, tag, chapter] {
    if (session_ == nullptr)
      return;
    // An empty message means the session is not ready or has queued the request behind another;
    // received() sends a queued one later.
    const std::string message = session_->request(request, tag, chapter);
    if (!message.empty())
      link_->send(message);
  });
}

void ObsClient::placeGraphics(const std::string& url) {
  if (link_ == nullptr)
    return;
  link_->post([this, url] {
    if (session_ == nullptr)
      return;
    const std::string message = session_->placeGraphics(url);
    if (!message.empty())
      link_->send(message);
  });
}

std::vector<RecorderNews> ObsClient::take() {
  MutexLock lock(&mu_);
  // Leaves an empty list behind in one step under the lock, so no news is lost or taken twice.
  return std::exchange(news_, {});
}

void ObsClient::received(const std::string& text) {
  if (session_ == nullptr)
    return;
  SessionReply reply = session_->received(text);
  // Replies go out before a close the session asks for.
  for (const std::string& message : reply.send)
    link_->send(message);
  tell(std::move(reply.news));
  if (reply.close)
    link_->close();
}

void ObsClient::ended(LinkEnd end, int closeCode, const std::string& detail) {
  {
    MutexLock lock(&mu_);
    open_ = false;
    ended_.notify_all();
  }
  if (session_ == nullptr)
    return;
  // The session returns nothing when it has already refused, so a failure is not told twice.
  if (std::optional<RecorderNews> news =
          session_->ended(end, closeCode, detail))
    tell({std::move(*news)});
}

void ObsClient::tell(std::vector<RecorderNews> news) {
  if (news.empty())
    return;
  MutexLock lock(&mu_);
  for (RecorderNews& n : news)
    news_.push_back(std::move(n));
}
