// Shotwright's connection to OBS Studio: the conversation of obs_session.h
// over the WebSocket of websocket_link.h, on the link's thread. The caller
// (the director's tick) never waits on it: every call returns at once, and
// what OBS said arrives as news, taken when the caller likes.
#ifndef SHOTWRIGHT_OBS_CLIENT_H_
#define SHOTWRIGHT_OBS_CLIENT_H_

#include <chrono>
#include <condition_variable>
#include <memory>
#include <string>
#include <vector>

#include "obs_session.h"
#include "settings_file.h"
#include "thread_annotations.h"
#include "websocket_link.h"

class ObsClient {
 public:
  ObsClient();
  // Drops the connection and joins its thread.
  ~ObsClient();

  ObsClient(const ObsClient&) = delete;
  ObsClient& operator=(const ObsClient&) = delete;

  // Connects anew to the OBS |settings| name, dropping any connection
  // before; a kReady or a kRefused follows.
  void connect(const ObsSettings& settings);
  // Closes the connection, if any, once what was asked before has gone
  // out, and waits for it to end, at most |most|.
  void closeAndWait(std::chrono::milliseconds most) EXCLUDES(mu_);
  // Sends |request| when OBS has let us in; nothing otherwise.
  void request(RecordRequest request, int tag = 0,
               const std::string& chapter = "");

  // Puts the graphics at |url| into OBS (ObsSession::placeGraphics) when
  // OBS has let us in; nothing otherwise.
  void placeGraphics(const std::string& url);

  // What happened since the last call, oldest first.
  std::vector<RecorderNews> take() EXCLUDES(mu_);

 private:
  // The link's handlers, on its thread.
  void received(const std::string& text);
  void ended(LinkEnd end, int closeCode, const std::string& detail);
  void tell(std::vector<RecorderNews> news) EXCLUDES(mu_);

  Mutex mu_;
  std::vector<RecorderNews> news_ GUARDED_BY(mu_);
  bool open_ GUARDED_BY(mu_) = false;  // a connection is open or opening
  std::condition_variable_any ended_;  // |open_| went false
  // The conversation; touched on the link's thread only.
  std::unique_ptr<ObsSession> session_;
  // Made by the first connect(), on the caller's thread, before any other
  // thread touches it; last, so that it goes first: its thread ends before
  // the rest goes.
  std::unique_ptr<WebSocketLink> link_;
};

#endif  // SHOTWRIGHT_OBS_CLIENT_H_
