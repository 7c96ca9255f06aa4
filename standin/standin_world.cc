#include "standin_world.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "insim_util.h"
#include "standin_cars.h"

namespace {

constexpr double kUnitsPerMetre = 65536.0;
constexpr double kAngleUnitsPerTurn = 65536.0;

// How many of the program's screen messages and timeline entries are kept;
// older ones are dropped so that a long session stays small.
constexpr std::size_t kMessagesKept = 200;
constexpr std::size_t kTimelineKept = 50000;

// A connection that has not sent its IS_ISI after this long is not an InSim
// program.
constexpr std::int64_t kGreetingTimeoutMs = 10000;

// After this long without a tracking move, a run of moves counts as ended.
constexpr std::int64_t kTrackingQuietMs = 1500;

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sizes a record may have on the wire, for the records the stand-in reads:
// those the program sends. Other types are taken at any size (and ignored).
bool SizeFits(byte type, std::size_t size) {
  SizeRange sizes = sentSizes(type);
  return sizes.most == 0 || (size >= sizes.least && size <= sizes.most);
}

const char* RecordName(byte type) {
  switch (type) {
    case ISP_ISI:
      return "IS_ISI";
    case ISP_TINY:
      return "IS_TINY";
    case ISP_CPP:
      return "IS_CPP";
    case ISP_RIP:
      return "IS_RIP";
    case ISP_BFN:
      return "IS_BFN";
    case ISP_MSL:
      return "IS_MSL";
    case ISP_BTN:
      return "IS_BTN";
    case ISP_MTC:
      return "IS_MTC";
    default:
      return "packet";
  }
}

// Angle a + (b - a) * f, the short way round the 16-bit circle.
word LerpAngle(word a, word b, double f) {
  int delta = static_cast<std::int16_t>(static_cast<word>(b - a));
  return static_cast<word>(a + static_cast<int>(std::lround(delta * f)));
}

std::int32_t LerpInt(std::int32_t a, std::int32_t b, double f) {
  return static_cast<std::int32_t>(
      std::llround(a + (static_cast<double>(b) - a) * f));
}

std::string Metres(std::int32_t units) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.1f", units / kUnitsPerMetre);
  return buf;
}

std::string Degrees(word angle) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.0f", angle * 360.0 / kAngleUnitsPerTurn);
  return buf;
}

}  // namespace

// ---- CameraRig ----

CameraRig::CameraRig() {
  // A free view 60 m south of the oval's centre, 15 m up, looking north
  // and a little down.
  from_ = zeroed<IS_CPP>();
  from_.Size = sizeof(IS_CPP);
  from_.Type = ISP_CPP;
  from_.Pos = {0, -60 * 65536, 15 * 65536};
  from_.H = 0;
  from_.P = static_cast<word>(-10 * 65536 / 360);
  from_.FOV = 60.0f;
  from_.Flags = kCppFreeView;
  to_ = from_;
}

bool CameraRig::moving(std::int64_t now_ms) const {
  return now_ms < start_ms_ + length_ms_;
}

IS_CPP CameraRig::viewAt(std::int64_t now_ms) const {
  IS_CPP view = to_;
  view.ReqI = 0;
  view.Time = 0;
  if (!moving(now_ms))
    return view;
  double f = static_cast<double>(now_ms - start_ms_) / length_ms_;
  view.Pos.x = LerpInt(from_.Pos.x, to_.Pos.x, f);
  view.Pos.y = LerpInt(from_.Pos.y, to_.Pos.y, f);
  view.Pos.z = LerpInt(from_.Pos.z, to_.Pos.z, f);
  view.H = LerpAngle(from_.H, to_.H, f);
  view.P = LerpAngle(from_.P, to_.P, f);
  view.R = LerpAngle(from_.R, to_.R, f);
  view.FOV = static_cast<float>(from_.FOV + (to_.FOV - from_.FOV) * f);
  return view;
}

void CameraRig::moveTo(std::int64_t now_ms, const IS_CPP& target) {
  from_ = viewAt(now_ms);
  to_ = target;
  to_.ReqI = 0;
  to_.Time = 0;
  start_ms_ = now_ms;
  length_ms_ = target.Time;
}

// ---- Text ----

std::string StripColours(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '^' && i + 1 < text.size()) {
      char c = text[i + 1];
      if (c >= '0' && c <= '9') {
        ++i;
        continue;
      }
      if (c == '^') {
        out.push_back('^');
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string ReplayTimeText(std::uint32_t replay_time) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%u:%02u.%02u", replay_time / 6000,
                replay_time / 100 % 60, replay_time % 100);
  return buf;
}

std::string RenderPanel(const std::vector<ShownButton>& buttons) {
  // Seven characters for every ten units of the simulator's 200-unit grid.
  std::map<int, std::vector<const ShownButton*>> rows;
  for (const ShownButton& b : buttons)
    rows[b.top].push_back(&b);
  std::string out;
  for (auto& [top, row] : rows) {
    std::sort(row.begin(), row.end(),
              [](const ShownButton* a, const ShownButton* b) {
                return a->left < b->left;
              });
    std::string line;
    for (const ShownButton* b : row) {
      std::size_t col = b->left * 7 / 10;
      std::size_t width = std::max<std::size_t>(b->width * 7 / 10, 8);
      // Built by appending: g++ 12 at -O3 warns (-Wrestrict) on the
      // inlined insert of "[" + std::string, a known false alarm.
      std::string cell = "[";
      cell += std::to_string(b->click_id);
      cell += ' ';
      cell += StripColours(b->text);
      if (cell.size() > width - 1)
        cell.resize(width - 1);
      cell += "]";
      if (line.size() < col)
        line.append(col - line.size(), ' ');
      else if (!line.empty())
        line.push_back(' ');
      line += cell;
    }
    char head[16];
    std::snprintf(head, sizeof(head), "%4d | ", top);
    out += head + line + "\n";
  }
  return out;
}

// ---- StandInWorld ----

StandInWorld::StandInWorld(StandInSim* sim, const WorldOptions& options)
    : sim_(sim),
      options_(options),
      origin_(SteadyMs()),
      clock_(options.replay_length),
      cars_([path = CarPath(kBuiltInCars)](std::uint32_t replay_time) {
        return path.reportRound(replay_time);
      }),
      last_camera_(zeroed<IS_CPP>()) {
  {
    MutexLock lock(&mu_);
    clock_.pause(0);
    std::vector<IS_MCI> round = cars_(0);
    if (!round.empty() && round[0].NumC > 0)
      view_plid_ = round[0].Info[0].PLID;
  }
  sim_->setResponder(
      [this](StandInSim&, const SimPacket& packet) { onPacket(packet); });
}

StandInWorld::~StandInWorld() { sim_->setResponder(nullptr); }

std::int64_t StandInWorld::nowMs() const {
  MutexLock lock(&mu_);
  return nowLocked();
}

std::int64_t StandInWorld::nowLocked() const {
  return options_.manual_time ? manual_ms_ : SteadyMs() - origin_;
}

std::uint32_t StandInWorld::replayNow() const { return clock_.at(nowLocked()); }

void StandInWorld::advance(std::int64_t ms) {
  MutexLock lock(&mu_);
  if (options_.manual_time)
    manual_ms_ += ms;
}

void StandInWorld::setCarReporter(CarReporter reporter) {
  MutexLock lock(&mu_);
  cars_ = std::move(reporter);
}

void StandInWorld::setNoticeSink(NoticeSink sink) {
  MutexLock lock(&sink_mu_);
  sink_ = std::move(sink);
}

void StandInWorld::notice(const std::string& line) { notices_.push_back(line); }

void StandInWorld::flushNotices() {
  MutexLock sink_lock(&sink_mu_);
  std::vector<std::string> lines;
  {
    MutexLock lock(&mu_);
    lines.swap(notices_);
  }
  if (sink_)
    for (const std::string& line : lines)
      sink_(line);
}

void StandInWorld::record(TimelineEntry entry) {
  entry.wall_ms = nowLocked() - connected_ms_;
  entry.replay = replayNow();
  timeline_.push_back(std::move(entry));
  if (timeline_.size() > kTimelineKept)
    timeline_.pop_front();
}

void StandInWorld::fail(const std::string& why) {
  if (failure_.empty())
    failure_ = why;
}

// ---- Packets from the program ----

void StandInWorld::onPacket(const SimPacket& packet) {
  {
    MutexLock lock(&mu_);
    handlePacket(packet);
  }
  flushNotices();
}

void StandInWorld::handlePacket(const SimPacket& packet) {
  if (!failure_.empty())
    return;  // the link is ending; nothing more is served
  byte type = packet.type();
  std::size_t size = packet.bytes.size();
  if (size % 4 != 0 || !SizeFits(type, size)) {
    fail(std::string("the program sent an ") + RecordName(type) + " (type " +
         std::to_string(type) + ") of " + std::to_string(size) +
         " bytes, which is not InSim 5");
    return;
  }
  if (type == ISP_ISI) {
    IS_ISI isi = packet.as<IS_ISI>();
    greeted_ = true;
    waiting_since_ms_ = -1;
    program_ = packet.text(offsetof(IS_ISI, IName), sizeof(isi.IName));
    connected_ms_ = nowLocked();
    next_mci_ms_ = connected_ms_;
    next_keepalive_ms_ = connected_ms_ + options_.keepalive_period_ms;
    keepalives_due_.clear();
    keepalives_sent_ = keepalives_answered_ = 0;
    last_tracking_ms_ = -1;
    tracking_moves_ = 0;
    last_camera_ = zeroed<IS_CPP>();
    if (!replay_started_) {
      // The replay starts with the first program, so that a session
      // script's times and the replay's line up.
      replay_started_ = true;
      clock_.resume(connected_ms_);
    }
    TimelineEntry entry{};
    entry.kind = TimelineEntry::Kind::kConnect;
    entry.text = program_;
    record(entry);
    notice("program \"" + program_ + "\" said hello (IS_ISI flags " +
           std::to_string(isi.Flags) + ", prefix '" +
           std::string(1, isi.Prefix ? static_cast<char>(isi.Prefix) : ' ') +
           "')");
    sendState(0);
    return;
  }
  if (!greeted_) {
    fail("the program did not open with IS_ISI (its first packet has type " +
         std::to_string(type) + ")");
    return;
  }
  switch (type) {
    case ISP_TINY:
      handleTiny(packet);
      break;
    case ISP_CPP:
      handleCamera(packet.as<IS_CPP>());
      break;
    case ISP_RIP:
      handleSeek(packet.as<IS_RIP>());
      break;
    case ISP_BFN:
      handleButtonFunction(packet.as<IS_BFN>());
      break;
    case ISP_BTN:
      handleButton(packet);
      break;
    case ISP_MSL:
      handleMessage(packet.text(offsetof(IS_MSL, Msg), sizeof(IS_MSL::Msg)));
      break;
    case ISP_MTC:
      handleMessage(packet.text(offsetof(IS_MTC, Text), sizeof(IS_MTC::Text)));
      break;
    default:
      if (std::find(unknown_types_.begin(), unknown_types_.end(), type) ==
          unknown_types_.end()) {
        unknown_types_.push_back(type);
        notice("ignoring packets of type " + std::to_string(type) +
               " from the program");
      }
  }
}

void StandInWorld::handleTiny(const SimPacket& packet) {
  byte reqi = packet.reqi();
  switch (packet.byte3()) {
    case TINY_NONE:
      if (!keepalives_due_.empty()) {
        keepalives_due_.pop_front();
        ++keepalives_answered_;
      }
      break;
    case TINY_SCP: {
      IS_CPP view = camera_.viewAt(nowLocked());
      view.ReqI = reqi;
      view.ViewPLID = view_plid_;
      sim_->sendRecord(view);
      TimelineEntry entry{};
      entry.kind = TimelineEntry::Kind::kCapture;
      entry.view = view;
      entry.reqi = reqi;
      record(entry);
      break;
    }
    case TINY_RIP:
      sendReplayInfo(reqi);
      break;
    case TINY_SST:
      sendState(reqi);
      break;
    case TINY_PING: {
      IS_TINY reply = makeTiny(reqi, TINY_REPLY);
      sim_->sendRecord(reply);
      break;
    }
    case TINY_CLOSE:
      fail("the program closed the link (TINY_CLOSE)");
      break;
    default:
      break;
  }
}

void StandInWorld::handleCamera(const IS_CPP& cpp) {
  std::int64_t now = nowLocked();
  camera_.moveTo(now, cpp);
  std::vector<byte> plids = carPlidsLocked();
  if (cpp.ViewPLID != view_plid_ &&
      std::find(plids.begin(), plids.end(), cpp.ViewPLID) != plids.end()) {
    view_plid_ = cpp.ViewPLID;
    sendState(0);
  }
  TimelineEntry entry{};
  entry.kind = TimelineEntry::Kind::kCamera;
  entry.view = cpp;
  entry.reqi = cpp.ReqI;
  record(entry);

  if (cpp.ReqI == kTrackingMoveReqI) {
    if (last_tracking_ms_ < 0)
      notice("tracking: the program is turning the camera at (" +
             Metres(cpp.Pos.x) + ", " + Metres(cpp.Pos.y) + ", " +
             Metres(cpp.Pos.z) + ") m towards a car (IS_CPP ReqI " +
             std::to_string(kTrackingMoveReqI) + ")");
    last_tracking_ms_ = now;
    ++tracking_moves_;
    return;
  }
  if (sameView(cpp, last_camera_))
    return;  // the same camera again, as a director repeats a due camera
  last_camera_ = cpp;
  notice("camera: the program moved the camera to (" + Metres(cpp.Pos.x) +
         ", " + Metres(cpp.Pos.y) + ", " + Metres(cpp.Pos.z) + ") m, heading " +
         Degrees(cpp.H) + " deg, over " + std::to_string(cpp.Time) +
         " ms (ReqI " + std::to_string(cpp.ReqI) + ") at replay " +
         ReplayTimeText(replayNow()));
}

void StandInWorld::handleSeek(const IS_RIP& rip) {
  std::int64_t now = nowLocked();
  clock_.seek(now, rip.CTime);
  TimelineEntry entry{};
  entry.kind = TimelineEntry::Kind::kSeek;
  entry.reqi = rip.ReqI;
  entry.seek_to = rip.CTime;
  entry.seek_pause = rip.Paused != 0;
  sendReplayInfo(rip.ReqI);
  if (rip.Paused)
    setPaused(true);
  record(entry);
  notice("seek: the program moved the replay to " +
         ReplayTimeText(clock_.at(now)) + (rip.Paused ? " and paused it" : ""));
}

void StandInWorld::handleButtonFunction(const IS_BFN& bfn) {
  if (bfn.SubT == BFN_CLEAR) {
    buttons_.clear();
    ++buttons_version_;
  } else if (bfn.SubT == BFN_DEL_BTN) {
    buttons_.erase(bfn.ClickID);
    ++buttons_version_;
  }
}

void StandInWorld::handleButton(const SimPacket& packet) {
  IS_BTN btn = packet.as<IS_BTN>();
  ShownButton shown;
  shown.click_id = btn.ClickID;
  shown.reqi = btn.ReqI;
  shown.style = btn.BStyle;
  shown.left = btn.L;
  shown.top = btn.T;
  shown.width = btn.W;
  shown.height = btn.H;
  shown.text = packet.text(offsetof(IS_BTN, Text), sizeof(btn.Text));
  buttons_[btn.ClickID] = shown;
  ++buttons_version_;
}

void StandInWorld::handleMessage(const std::string& text) {
  messages_.push_back(text);
  if (messages_.size() > kMessagesKept)
    messages_.pop_front();
  TimelineEntry entry{};
  entry.kind = TimelineEntry::Kind::kMessage;
  entry.text = text;
  record(entry);
  notice("screen: " + StripColours(text));
}

// ---- Packets to the program ----

void StandInWorld::sendState(byte reqi) {
  IS_STA sta = zeroed<IS_STA>();
  sta.Size = sizeof(IS_STA);
  sta.Type = ISP_STA;
  sta.ReqI = reqi;
  sta.ReplaySpeed = clock_.speed();
  sta.Flags = kStaReplay | (clock_.paused() ? kStaPaused : 0);
  sta.InGameCam = camera_.viewAt(nowLocked()).InGameCam;
  sta.ViewPLID = view_plid_;
  sta.NumP = static_cast<byte>(carPlidsLocked().size());
  sta.NumConns = 1;
  std::memcpy(sta.Track, "SW1", 3);
  sim_->sendRecord(sta);
}

void StandInWorld::sendReplayInfo(byte reqi) {
  IS_RIP rip = zeroed<IS_RIP>();
  rip.Size = sizeof(IS_RIP);
  rip.Type = ISP_RIP;
  rip.ReqI = reqi;
  rip.Paused = clock_.paused() ? 1 : 0;
  rip.CTime = replayNow();
  rip.TTime = clock_.length();
  std::snprintf(rip.RName, sizeof(rip.RName), "%s", "stand-in replay");
  sim_->sendRecord(rip);
}

void StandInWorld::sendCarRound() {
  for (IS_MCI mci : cars_(replayNow())) {
    mci.NumC = std::min<byte>(mci.NumC, 8);
    mci.Size = static_cast<byte>(4 + sizeof(CompCar) * mci.NumC);
    mci.Type = ISP_MCI;
    sim_->sendRecord(mci);
  }
}

void StandInWorld::setPaused(bool paused) {
  if (clock_.paused() == paused)
    return;
  if (paused)
    clock_.pause(nowLocked());
  else
    clock_.resume(nowLocked());
  if (greeted_)
    sendState(0);
}

// ---- Periodic work ----

bool StandInWorld::pump(std::string* why) {
  bool alive = true;
  {
    MutexLock lock(&mu_);
    std::int64_t now = nowLocked();
    if (replay_started_ && !clock_.paused() && replayNow() >= clock_.length()) {
      setPaused(true);
      notice("the replay reached its end and paused");
    }
    if (sim_->connected()) {
      if (sim_->protocolError())
        fail(
            "the program sent bytes that are not InSim (a packet Size "
            "below 4)");
      else if (sim_->peerClosed())
        fail("the program went away (it closed the connection)");
      if (!greeted_) {
        if (waiting_since_ms_ < 0)
          waiting_since_ms_ = now;
        else if (now - waiting_since_ms_ > kGreetingTimeoutMs)
          fail("the program sent no IS_ISI within 10 s");
      }
    }
    if (greeted_ && failure_.empty()) {
      if (now >= next_keepalive_ms_) {
        IS_TINY ping = makeTiny(0, TINY_NONE);
        sim_->sendRecord(ping);
        keepalives_due_.push_back(now);
        ++keepalives_sent_;
        next_keepalive_ms_ = now + options_.keepalive_period_ms;
      }
      if (!keepalives_due_.empty() &&
          now - keepalives_due_.front() > options_.keepalive_timeout_ms)
        fail("the program did not answer a keep-alive within " +
             std::to_string(options_.keepalive_timeout_ms / 1000) + " s");
      if (!clock_.paused() && now >= next_mci_ms_) {
        sendCarRound();
        next_mci_ms_ = now + options_.mci_period_ms;
      }
      if (last_tracking_ms_ >= 0 &&
          now - last_tracking_ms_ > kTrackingQuietMs) {
        notice("tracking: no more moves after " +
               std::to_string(tracking_moves_) + " of them");
        last_tracking_ms_ = -1;
        tracking_moves_ = 0;
      }
    }
    if (!failure_.empty()) {
      alive = false;
      if (why != nullptr)
        *why = failure_;
    }
  }
  flushNotices();
  return alive;
}

void StandInWorld::connectionClosed(const std::string& why) {
  {
    MutexLock lock(&mu_);
    if (greeted_) {
      TimelineEntry entry{};
      entry.kind = TimelineEntry::Kind::kDisconnect;
      entry.text = why;
      record(entry);
    }
    greeted_ = false;
    failure_.clear();
    waiting_since_ms_ = -1;
    buttons_.clear();
    ++buttons_version_;
    keepalives_due_.clear();
    unknown_types_.clear();
    last_tracking_ms_ = -1;
  }
  flushNotices();
}

// ---- The user ----

bool StandInWorld::chat(const std::string& text, std::string* error) {
  MutexLock lock(&mu_);
  if (!greeted_) {
    *error = "no program is connected";
    return false;
  }
  if (text.empty() || text.size() > 127) {
    *error = "a chat line holds 1 to 127 characters";
    return false;
  }
  IS_MSO mso = zeroed<IS_MSO>();
  mso.Type = ISP_MSO;
  mso.UserType = MSO_O;
  std::memcpy(mso.Msg, text.data(), text.size());
  // Cut after the text's zero byte, rounded up to whole words, as the
  // simulator sends it.
  mso.Size = static_cast<byte>(8 + (text.size() + 1 + 3) / 4 * 4);
  sim_->sendRecord(mso);
  return true;
}

bool StandInWorld::click(int click_id, byte cflags, std::string* error) {
  MutexLock lock(&mu_);
  if (!greeted_) {
    *error = "no program is connected";
    return false;
  }
  auto it = click_id >= 0 && click_id <= 255
                ? buttons_.find(static_cast<byte>(click_id))
                : buttons_.end();
  if (it == buttons_.end()) {
    *error = "no button with ClickID " + std::to_string(click_id) +
             " is on the screen";
    return false;
  }
  IS_BTC btc = zeroed<IS_BTC>();
  btc.Size = sizeof(IS_BTC);
  btc.Type = ISP_BTC;
  btc.ReqI = it->second.reqi;
  btc.ClickID = it->second.click_id;
  btc.CFlags = cflags;
  sim_->sendRecord(btc);
  return true;
}

void StandInWorld::pause() {
  {
    MutexLock lock(&mu_);
    setPaused(true);
  }
  flushNotices();
}

void StandInWorld::resume() {
  {
    MutexLock lock(&mu_);
    replay_started_ = true;
    if (replayNow() < clock_.length())
      setPaused(false);
  }
  flushNotices();
}

void StandInWorld::seek(std::uint32_t replay_time) {
  MutexLock lock(&mu_);
  clock_.seek(nowLocked(), replay_time);
}

bool StandInWorld::setSpeed(double speed, std::string* error) {
  MutexLock lock(&mu_);
  if (!(speed >= 0.01 && speed <= 64)) {
    *error = "the replay speed goes from 0.01 to 64";
    return false;
  }
  if (clock_.speed() != static_cast<float>(speed)) {
    clock_.setSpeed(nowLocked(), static_cast<float>(speed));
    if (greeted_)
      sendState(0);
  }
  return true;
}

bool StandInWorld::setView(int plid, std::string* error) {
  MutexLock lock(&mu_);
  std::vector<byte> plids = carPlidsLocked();
  if (std::find(plids.begin(), plids.end(), plid) == plids.end()) {
    std::string known;
    for (byte p : plids)
      known += (known.empty() ? "" : ", ") + std::to_string(p);
    *error =
        "there is no car " + std::to_string(plid) + "; the cars are " + known;
    return false;
  }
  if (view_plid_ != plid) {
    view_plid_ = static_cast<byte>(plid);
    if (greeted_)
      sendState(0);
  }
  return true;
}

void StandInWorld::placeCamera(const Vec& pos, word heading, word pitch,
                               float fov) {
  MutexLock lock(&mu_);
  IS_CPP view = camera_.viewAt(nowLocked());
  view.Pos = pos;
  view.H = heading;
  view.P = pitch;
  view.R = 0;
  view.FOV = fov;
  view.Flags = kCppFreeView;
  camera_.moveTo(nowLocked(), view);
}

void StandInWorld::note(const std::string& text) {
  MutexLock lock(&mu_);
  TimelineEntry entry{};
  entry.kind = TimelineEntry::Kind::kNote;
  entry.text = text;
  record(entry);
}

void StandInWorld::recordUser(const std::string& command) {
  MutexLock lock(&mu_);
  TimelineEntry entry{};
  entry.kind = TimelineEntry::Kind::kUser;
  entry.text = command;
  record(entry);
}

// ---- Reading the world ----

StandInWorld::Status StandInWorld::status() const {
  MutexLock lock(&mu_);
  Status s;
  std::int64_t now = nowLocked();
  s.connected = greeted_;
  s.started = replay_started_;
  s.link_ms = greeted_ ? now - connected_ms_ : 0;
  s.program = program_;
  s.replay = clock_.at(now);
  s.length = clock_.length();
  s.paused = clock_.paused();
  s.speed = clock_.speed();
  s.view_plid = view_plid_;
  s.camera = camera_.viewAt(now);
  s.camera_moving = camera_.moving(now);
  s.keepalives_sent = keepalives_sent_;
  s.keepalives_answered = keepalives_answered_;
  return s;
}

std::vector<ShownButton> StandInWorld::buttons() const {
  MutexLock lock(&mu_);
  std::vector<ShownButton> out;
  for (const auto& [id, button] : buttons_)
    out.push_back(button);
  return out;
}

std::uint64_t StandInWorld::buttonsVersion() const {
  MutexLock lock(&mu_);
  return buttons_version_;
}

std::vector<std::string> StandInWorld::messages() const {
  MutexLock lock(&mu_);
  return std::vector<std::string>(messages_.begin(), messages_.end());
}

std::vector<TimelineEntry> StandInWorld::timeline() const {
  MutexLock lock(&mu_);
  return std::vector<TimelineEntry>(timeline_.begin(), timeline_.end());
}

std::vector<byte> StandInWorld::carPlids() const {
  MutexLock lock(&mu_);
  return carPlidsLocked();
}

std::vector<byte> StandInWorld::carPlidsLocked() const {
  std::vector<byte> plids;
  for (const IS_MCI& mci : cars_(0))
    for (int i = 0; i < mci.NumC && i < 8; ++i)
      plids.push_back(mci.Info[i].PLID);
  return plids;
}
