/*
 * Turns a RaceLog into JSON text and back. raceLogToJson picks the lowest version that can hold
 * the log's events, writes players, stretches and events as small JSON objects or lists, and
 * writes each set's cars as base64 of their bytes in memory. parseRaceLog goes the other way in
 * two steps: parseJson diverts the sets into a SetsRead while the text is parsed, then
 * readDocument checks the header, reads the rest and joins the sets to it. Both steps must run in
 * that order, and the caller's log is replaced only once everything has been read.
 */
#include "race_log_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "file_header.h"
#include "insim_util.h"
#include "json_reader.h"
#include "json_writer.h"
#include "race_measures.h"

namespace {

using Json = nlohmann::json;

struct KindName {
  LogEventKind kind;
  const char* name;
};
// Both directions use this table: kindName looks up the word to write, readEvent the kind to read.
// A word changed here makes files that hold the old one unreadable, and a kind without a row would
// be written as "?", which readEvent refuses.
constexpr KindName kKindNames[] = {
    {LogEventKind::kStart, "start"},
    {LogEventKind::kJoined, "joined"},
    {LogEventKind::kLeft, "left"},
    {LogEventKind::kGarage, "garage"},
    {LogEventKind::kPitLane, "pit-lane"},
    {LogEventKind::kContact, "contact"},
    {LogEventKind::kYellowOn, "yellow-on"},
    {LogEventKind::kYellowOff, "yellow-off"},
    {LogEventKind::kLap, "lap"},
    {LogEventKind::kFinish, "finish"},
    {LogEventKind::kResult, "result"},
    {LogEventKind::kPitStop, "pit-stop"},
};

// The kinds a file of version 1 holds; a log with any other is written as
// version 2, so that a Shotwright that reads version 1 alone refuses it as
// made by a newer one rather than as holding an unknown kind.
bool inVersion1(LogEventKind kind) {
  // There is no default label, so a compiler that warns about unhandled enumerators points here
  // when a kind is added. Until it has a case, such a kind falls out of the switch to false, and
  // its log is written as the newer version.
  switch (kind) {
    case LogEventKind::kStart:
    case LogEventKind::kJoined:
    case LogEventKind::kLeft:
    case LogEventKind::kGarage:
    case LogEventKind::kPitLane:
    case LogEventKind::kContact:
    case LogEventKind::kYellowOn:
    case LogEventKind::kYellowOff:
      return true;
    case LogEventKind::kLap:
    case LogEventKind::kFinish:
    case LogEventKind::kResult:
    case LogEventKind::kPitStop:
      return false;
  }
  return false;
}

const char* kindName(LogEventKind kind) {
  for (const KindName& k : kKindNames) {
    if (k.kind == kind)
      return k.name;
  }
  return "?";
}

// ---- Base64, the standard alphabet with padding ----

constexpr char kBase64[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendBase64(std::string* out, const unsigned char* bytes,
                  std::size_t size) {
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // Three bytes make 24 bits, cut into four groups of 6 from the top. Bytes 1, 2, 3 give
    // 0x010203, whose groups are 0, 16, 8 and 3: "AQID".
    const std::uint32_t v =
        (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    *out += kBase64[v >> 18];
    *out += kBase64[(v >> 12) & 63];
    *out += kBase64[(v >> 6) & 63];
    *out += kBase64[v & 63];
  }
  // One byte left over fills the first character and two bits of the second, the rest being zero:
  // byte 1 gives "AQ==". Two left over need three characters: 1, 2 gives "AQI=".
  if (i + 1 == size) {
    const std::uint32_t v = bytes[i] << 16;
    *out += kBase64[v >> 18];
    *out += kBase64[(v >> 12) & 63];
    *out += "==";
  } else if (i + 2 == size) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    *out += kBase64[v >> 18];
    *out += kBase64[(v >> 12) & 63];
    *out += kBase64[(v >> 6) & 63];
    *out += '=';
  }
}

// The value of each base64 character; 64 for '=', 255 for none.
struct Base64Values {
  // Indexed by the character as unsigned char; a plain char may be negative for bytes above 127
  // and would index before the array.
  unsigned char of[256];
  constexpr Base64Values() : of() {
    for (unsigned char& v : of)
      v = 255;
    for (unsigned char i = 0; i < 64; ++i)
      of[static_cast<unsigned char>(kBase64[i])] = i;
    // One above the largest digit value, so that a single test for 64 or more catches padding and
    // foreign characters together.
    of[static_cast<unsigned char>('=')] = 64;
  }
};
constexpr Base64Values kBase64Values;

// The bytes of |text|, or false when it is not base64 as appendBase64
// writes it.
bool decodeBase64(const std::string& text, std::vector<unsigned char>* out) {
  if (text.size() % 4 != 0)
    return false;
  // Room for the text without padding; the resize after the loop cuts off what the padding stands
  // for. "AQ==" gets 3 bytes here and ends with 1. Any earlier contents of the buffer are
  // overwritten, so a caller can use it again and again.
  out->resize(text.size() / 4 * 3);
  unsigned char* to = out->data();
  for (std::size_t i = 0; i < text.size(); i += 4) {
    unsigned v[4];
    for (int k = 0; k < 4; ++k)
      v[k] = kBase64Values.of[static_cast<unsigned char>(text[i + k])];
    const bool last = i + 4 == text.size();
    // The first two characters of a group are needed for even one byte, so neither may be padding.
    // The last two may be, within the limits that the next two tests set.
    if (v[0] >= 64 || v[1] >= 64 || v[2] == 255 || v[3] == 255)
      return false;
    if ((v[2] == 64 || v[3] == 64) && !last)
      return false;
    // Padding runs to the end of the group: "AQ=D" is refused, while "AQI=" passes.
    if (v[2] == 64 && v[3] != 64)
      return false;
    *to++ = static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4));
    if (v[2] != 64)
      *to++ = static_cast<unsigned char>(((v[1] & 15) << 4) | (v[2] >> 2));
    if (v[3] != 64)
      *to++ = static_cast<unsigned char>(((v[2] & 3) << 6) | v[3]);
  }
  out->resize(static_cast<std::size_t>(to - out->data()));
  return true;
}

// ---- Writing ----

// Text in a char field of |size| bytes, as a JSON string.
Json fieldText(const char* field, std::size_t size) {
  // JSON strings must be UTF-8, and the JSON library throws when it writes one that is not, so the
  // simulator's bytes are converted first.
  return Json(bytesToUtf8(textOf(field, size)));
}

// The order of these 12 values is the format: readContactCar takes them back by position. Whether
// plain char is signed depends on the platform, hence the casts: a Steer of -5 could otherwise be
// written as 251, which the reader's range of -128 to 127 refuses. The PLID is not among them,
// since eventLine writes it as "a" or "b".
Json contactCar(const CarContact& c) {
  return Json::array({c.Info, static_cast<signed char>(c.Steer), c.ThrBrk,
                      c.CluHan, c.GearSp, c.Speed, c.Direction, c.Heading,
                      static_cast<signed char>(c.AccelF),
                      static_cast<signed char>(c.AccelR), c.X, c.Y});
}

// Writes one event as one JSON object. The member names and their number ranges must agree with
// the read function of the same kind, so a member added here as a required one there makes older
// files unreadable.
std::string eventLine(const LogEvent& e) {
  std::string line = "{";
  appendMember(&line, "time", Json(e.time));
  appendMember(&line, "kind", Json(kindName(e.kind)));
  switch (e.kind) {
    case LogEventKind::kStart: {
      const IS_RST& r = e.rst;
      // Written only when true, so its absence means an ordinary start; the readers take the
      // member as optional.
      if (e.listing)
        appendMember(&line, "listing", Json(true));
      appendMember(&line, "laps", Json(r.RaceLaps));
      appendMember(&line, "qualMins", Json(r.QualMins));
      appendMember(&line, "players", Json(r.NumP));
      appendMember(&line, "timing", Json(r.Timing));
      appendMember(&line, "track", fieldText(r.Track, sizeof(r.Track)));
      appendMember(&line, "weather", Json(r.Weather));
      appendMember(&line, "wind", Json(r.Wind));
      appendMember(&line, "flags", Json(r.Flags));
      appendMember(&line, "nodes", Json(r.NumNodes));
      appendMember(&line, "finish", Json(r.Finish));
      appendMember(&line, "splits",
                   Json::array({r.Split1, r.Split2, r.Split3}));
      break;
    }
    case LogEventKind::kJoined: {
      const IS_NPL& n = e.npl;
      appendMember(&line, "plid", Json(e.plid));
      if (e.listing)
        appendMember(&line, "listing", Json(true));
      appendMember(&line, "name", fieldText(n.PName, sizeof(n.PName)));
      appendMember(&line, "car", fieldText(n.CName, sizeof(n.CName)));
      appendMember(&line, "plate", fieldText(n.Plate, sizeof(n.Plate)));
      appendMember(&line, "skin", fieldText(n.SName, sizeof(n.SName)));
      appendMember(&line, "ucid", Json(n.UCID));
      appendMember(&line, "ptype", Json(n.PType));
      appendMember(&line, "flags", Json(n.Flags));
      appendMember(
          &line, "tyres",
          Json::array({n.Tyres[0], n.Tyres[1], n.Tyres[2], n.Tyres[3]}));
      appendMember(&line, "mass", Json(n.H_Mass));
      appendMember(&line, "intake", Json(n.H_TRes));
      appendMember(&line, "model", Json(n.Model));
      appendMember(&line, "pass", Json(n.Pass));
      appendMember(&line, "setup", Json(n.SetF));
      appendMember(&line, "players", Json(n.NumP));
      break;
    }
    case LogEventKind::kPitLane:
      appendMember(&line, "plid", Json(e.plid));
      appendMember(&line, "fact", Json(e.fact));
      break;
    case LogEventKind::kContact:
      appendMember(&line, "a", Json(e.con.A.PLID));
      appendMember(&line, "b", Json(e.con.B.PLID));
      // The file gets closingSpeed's result, not the raw SpClose. readContact stores that number
      // in SpClose as it stands, so a log read back holds the speed there and not the original
      // field.
      appendMember(&line, "closing", Json(closingSpeed(e.con.SpClose)));
      appendMember(&line, "cars",
                   Json::array({contactCar(e.con.A), contactCar(e.con.B)}));
      break;
    case LogEventKind::kLeft:
    case LogEventKind::kGarage:
    case LogEventKind::kYellowOn:
    case LogEventKind::kYellowOff:
      appendMember(&line, "plid", Json(e.plid));
      break;
    case LogEventKind::kLap:
      appendMember(&line, "plid", Json(e.plid));
      appendMember(&line, "lap", Json(e.lap.LapsDone));
      appendMember(&line, "lapTime", Json(e.lap.LTime));
      appendMember(&line, "elapsed", Json(e.lap.ETime));
      break;
    case LogEventKind::kFinish:
      appendMember(&line, "plid", Json(e.plid));
      appendMember(&line, "total", Json(e.fin.TTime));
      appendMember(&line, "best", Json(e.fin.BTime));
      appendMember(&line, "laps", Json(e.fin.LapsDone));
      break;
    case LogEventKind::kResult:
      appendMember(&line, "plid", Json(e.plid));
      // Counted from 1 in the file and from 0 in the record. The sum is an int, so a ResultNum of
      // 255 becomes 256 and does not wrap to 0; readResult accepts up to 256 for that reason.
      appendMember(&line, "position", Json(e.res.ResultNum + 1));
      appendMember(&line, "total", Json(e.res.TTime));
      appendMember(&line, "best", Json(e.res.BTime));
      appendMember(&line, "laps", Json(e.res.LapsDone));
      appendMember(&line, "confirm", Json(e.res.Confirm));
      break;
    case LogEventKind::kPitStop:
      appendMember(&line, "plid", Json(e.plid));
      appendMember(&line, "stopTime", Json(e.psf.STime));
      break;
  }
  return line + "}";
}

// No time is written as null and not as 0, because 0 is a valid replay time.
Json optionalTime(const std::optional<ReplayCs>& time) {
  return time ? Json(*time) : Json(nullptr);
}

std::string playerLine(const RacePlayer& p) {
  std::string line = "{";
  appendMember(&line, "plid", Json(p.plid));
  appendMember(&line, "name", Json(bytesToUtf8(p.name)));
  appendMember(&line, "car", Json(bytesToUtf8(p.car)));
  appendMember(&line, "joined", optionalTime(p.joined));
  appendMember(&line, "left", optionalTime(p.left));
  return line + "}";
}

// ---- Reading ----

bool readContactCar(MemberReader& reader, const Json& cars, std::size_t index,
                    CarContact* car) {
  // The index is not checked here: readContact has already made sure that the list has exactly two
  // elements.
  const Json& c = cars[index];
  if (!c.is_array() || c.size() != 12)
    return reader.refuse("cars", "is not two lists of 12 integers");
  // One range for each value in the order contactCar writes them, each that of the field it goes
  // to. This is what lets the casts below keep every value unchanged.
  struct Range {
    std::int64_t low, high;
  } ranges[12] = {{0, 255},    {-128, 127}, {0, 255},        {0, 255},
                  {0, 255},    {0, 255},    {0, 255},        {0, 255},
                  {-128, 127}, {-128, 127}, {-32768, 32767}, {-32768, 32767}};
  std::int64_t v[12];
  for (std::size_t i = 0; i < 12; ++i) {
    switch (fitInteger(c[i], ranges[i].low, ranges[i].high, &v[i])) {
      case IntegerFit::kFits:
        break;
      case IntegerFit::kNotInteger:
        return reader.refuse("cars", "is not two lists of 12 integers");
      case IntegerFit::kOutOfRange:
        return reader.refuse("cars",
                             "holds " + c[i].dump() + ", out of range " +
                                 std::to_string(ranges[i].low) + " to " +
                                 std::to_string(ranges[i].high));
    }
  }
  // Only these 12 fields are set. The car's PLID, which readContact has stored before the call,
  // stays as it is.
  car->Info = static_cast<byte>(v[0]);
  car->Steer = static_cast<char>(v[1]);
  car->ThrBrk = static_cast<byte>(v[2]);
  car->CluHan = static_cast<byte>(v[3]);
  car->GearSp = static_cast<byte>(v[4]);
  car->Speed = static_cast<byte>(v[5]);
  car->Direction = static_cast<byte>(v[6]);
  car->Heading = static_cast<byte>(v[7]);
  car->AccelF = static_cast<char>(v[8]);
  car->AccelR = static_cast<char>(v[9]);
  car->X = static_cast<std::int16_t>(v[10]);
  car->Y = static_cast<std::int16_t>(v[11]);
  return true;
}

// Rebuilds the packet as the simulator would send it: zeroed first, then given its size and type,
// then filled from the members. The chain of || stops at the first member refused, so the error
// tells of that one and the event is left half filled, which is harmless because readDocument then
// drops the whole log.
bool readStart(MemberReader& r, LogEvent* e) {
  IS_RST& rst = e->rst;
  rst = zeroed<IS_RST>();
  rst.Size = sizeof(IS_RST);
  rst.Type = ISP_RST;
  // The list is read into 64-bit integers and narrowed below; the limit of UINT16_MAX keeps the
  // narrowing exact.
  std::int64_t splits[3] = {0, 0, 0};
  if (!r.optionalBoolean("listing", &e->listing) ||
      !r.byteField("laps", &rst.RaceLaps) ||
      !r.byteField("qualMins", &rst.QualMins) ||
      !r.byteField("players", &rst.NumP) ||
      !r.byteField("timing", &rst.Timing) ||
      !r.bytesField("track", rst.Track, sizeof(rst.Track)) ||
      !r.byteField("weather", &rst.Weather) ||
      !r.byteField("wind", &rst.Wind) || !r.wordField("flags", &rst.Flags) ||
      !r.wordField("nodes", &rst.NumNodes) ||
      !r.wordField("finish", &rst.Finish) ||
      !r.integers("splits", 3, 0, UINT16_MAX, splits))
    return false;
  // The file keeps only whether the record was a listing, not its request number. Any value but 0
  // marks an answer to a request, so 1 stands for them all.
  rst.ReqI = e->listing ? 1 : 0;
  rst.Split1 = static_cast<word>(splits[0]);
  rst.Split2 = static_cast<word>(splits[1]);
  rst.Split3 = static_cast<word>(splits[2]);
  return true;
}

bool readJoined(MemberReader& r, LogEvent* e) {
  IS_NPL& npl = e->npl;
  npl = zeroed<IS_NPL>();
  npl.Size = sizeof(IS_NPL);
  npl.Type = ISP_NPL;
  std::int64_t tyres[4] = {0, 0, 0, 0};
  if (!r.optionalBoolean("listing", &e->listing) ||
      !r.bytesField("name", npl.PName, sizeof(npl.PName)) ||
      !r.bytesField("car", npl.CName, sizeof(npl.CName)) ||
      !r.bytesField("plate", npl.Plate, sizeof(npl.Plate)) ||
      !r.bytesField("skin", npl.SName, sizeof(npl.SName)) ||
      !r.byteField("ucid", &npl.UCID) || !r.byteField("ptype", &npl.PType) ||
      !r.wordField("flags", &npl.Flags) ||
      !r.integers("tyres", 4, 0, UINT8_MAX, tyres) ||
      !r.byteField("mass", &npl.H_Mass) ||
      !r.byteField("intake", &npl.H_TRes) ||
      !r.byteField("model", &npl.Model) || !r.byteField("pass", &npl.Pass) ||
      !r.byteField("setup", &npl.SetF) || !r.byteField("players", &npl.NumP))
    return false;
  npl.ReqI = e->listing ? 1 : 0;
  // Copied from the event, so "plid" must have been read before this call; readEvent does that for
  // every kind whose record is given its PLID this way.
  npl.PLID = e->plid;
  for (int i = 0; i < 4; ++i)
    npl.Tyres[i] = static_cast<byte>(tyres[i]);
  return true;
}

bool readContact(MemberReader& r, LogEvent* e) {
  IS_CON& con = e->con;
  con = zeroed<IS_CON>();
  con.Size = sizeof(IS_CON);
  con.Type = ISP_CON;
  if (!r.byteField("a", &con.A.PLID) || !r.byteField("b", &con.B.PLID) ||
      !r.integer("closing", 0, kClosingSpeedMask, &con.SpClose))
    return false;
  // A contact has no "plid" member: the event's own PLID is that of car A, as LogEvent defines it.
  e->plid = con.A.PLID;
  if (!r.has("cars"))
    return true;  // the detail may be left out by hand
  const Json* cars = r.member("cars");
  if (!cars->is_array() || cars->size() != 2)
    return r.refuse("cars", "is not two lists of 12 integers");
  if (!readContactCar(r, *cars, 0, &con.A) ||
      !readContactCar(r, *cars, 1, &con.B))
    return false;
  return true;
}

// The kinds read from their members alone, each into its record as the
// simulator sends it, the fields the file leaves out zero.
bool readLap(MemberReader& r, LogEvent* e) {
  IS_LAP& lap = e->lap;
  lap = zeroed<IS_LAP>();
  lap.Size = sizeof(IS_LAP);
  lap.Type = ISP_LAP;
  lap.PLID = e->plid;
  // Evaluated left to right, stopping at the first member refused. The two times use the full
  // unsigned 32-bit range, so no time the record can hold is turned away.
  return r.wordField("lap", &lap.LapsDone) &&
         r.integer("lapTime", 0, UINT32_MAX, &lap.LTime) &&
         r.integer("elapsed", 0, UINT32_MAX, &lap.ETime);
}

bool readFinish(MemberReader& r, LogEvent* e) {
  IS_FIN& fin = e->fin;
  fin = zeroed<IS_FIN>();
  fin.Size = sizeof(IS_FIN);
  fin.Type = ISP_FIN;
  fin.PLID = e->plid;
  return r.integer("total", 0, UINT32_MAX, &fin.TTime) &&
         r.integer("best", 0, UINT32_MAX, &fin.BTime) &&
         r.wordField("laps", &fin.LapsDone);
}

bool readResult(MemberReader& r, LogEvent* e) {
  IS_RES& res = e->res;
  res = zeroed<IS_RES>();
  res.Size = sizeof(IS_RES);
  res.Type = ISP_RES;
  res.PLID = e->plid;
  int position = 0;
  if (!r.integer("position", 1, UINT8_MAX + 1, &position) ||
      !r.integer("total", 0, UINT32_MAX, &res.TTime) ||
      !r.integer("best", 0, UINT32_MAX, &res.BTime) ||
      !r.wordField("laps", &res.LapsDone) ||
      !r.byteField("confirm", &res.Confirm))
    return false;
  // Undoes the + 1 of eventLine: position 1 becomes ResultNum 0 and position 256 becomes 255, the
  // largest a byte can hold. A position of 0 has been refused above, so this cannot go below zero.
  res.ResultNum = static_cast<byte>(position - 1);
  return true;
}

bool readPitStop(MemberReader& r, LogEvent* e) {
  IS_PSF& psf = e->psf;
  psf = zeroed<IS_PSF>();
  psf.Size = sizeof(IS_PSF);
  psf.Type = ISP_PSF;
  psf.PLID = e->plid;
  return r.integer("stopTime", 0, UINT32_MAX, &psf.STime);
}

// One element of "events", at |index|.
bool readEvent(const Json& element, std::size_t index, LogEvent* e,
               std::string* error) {
  const std::string where = "event " + std::to_string(index);
  MemberReader r(element, where, error);
  if (!r.isObject())
    return false;
  const Json* kind = r.member("kind");
  if (kind == nullptr)
    return false;
  const KindName* found = nullptr;
  // Asking the JSON library for a string from another type throws, so the type is tested first. A
  // number, say, leaves the kind not found and gets the same refusal as an unknown word.
  if (kind->is_string()) {
    for (const KindName& k : kKindNames) {
      if (kind->get<std::string>() == k.name)
        found = &k;
    }
  }
  if (found == nullptr)
    return r.refuse("kind", "is " + kind->dump() + ", not a kind of event");
  *e = LogEvent{};
  // Must be set before the switch below, which chooses the members to read by it. The other fields
  // have just been reset to their defaults, so the records of other kinds stay zero.
  e->kind = found->kind;
  if (!r.integer("time", 0, kLatestReplayCs, &e->time))
    return false;
  // A second reader over the same element, so that errors from here on name the kind too, as in
  // "event 3 (lap)". The first could not, as the kind was not known yet.
  MemberReader named(element, where + " (" + found->name + ")", error);
  switch (e->kind) {
    case LogEventKind::kStart:
      return readStart(named, e);
    case LogEventKind::kJoined:
      return named.byteField("plid", &e->plid) && readJoined(named, e);
    case LogEventKind::kPitLane:
      return named.byteField("plid", &e->plid) &&
             named.byteField("fact", &e->fact);
    case LogEventKind::kContact:
      return readContact(named, e);
    case LogEventKind::kLeft:
    case LogEventKind::kGarage:
    case LogEventKind::kYellowOn:
    case LogEventKind::kYellowOff:
      return named.byteField("plid", &e->plid);
    case LogEventKind::kLap:
      return named.byteField("plid", &e->plid) && readLap(named, e);
    case LogEventKind::kFinish:
      return named.byteField("plid", &e->plid) && readFinish(named, e);
    case LogEventKind::kResult:
      return named.byteField("plid", &e->plid) && readResult(named, e);
    case LogEventKind::kPitStop:
      return named.byteField("plid", &e->plid) && readPitStop(named, e);
  }
  return false;
}

bool readPlayer(const Json& element, std::size_t index, RacePlayer* p,
                std::string* error) {
  MemberReader r(element, "player " + std::to_string(index), error);
  // The lengths allowed for name and car are those of the packet fields they came from. joined and
  // left may be null, matching optionalTime.
  return r.isObject() && r.byteField("plid", &p->plid) &&
         r.bytes("name", sizeof(IS_NPL::PName), &p->name) &&
         r.bytes("car", sizeof(IS_NPL::CName), &p->car) &&
         r.integerOrNull("joined", 0, kLatestReplayCs, &p->joined) &&
         r.integerOrNull("left", 0, kLatestReplayCs, &p->left);
}

bool readStretch(const Json& element, std::size_t index, TimeSpan* s,
                 std::string* error) {
  const std::string where = "stretch " + std::to_string(index);
  // The shape is tested before the range, so that a list of the wrong length or with a fraction in
  // it gets its own message.
  if (!element.is_array() || element.size() != 2 ||
      !element[0].is_number_integer() || !element[1].is_number_integer()) {
    *error = where + " is not a list of two times";
    return false;
  }
  ReplayCs times[2] = {0, 0};
  for (std::size_t i = 0; i < 2; ++i) {
    if (fitInteger(element[i], 0, kLatestReplayCs, &times[i]) !=
        IntegerFit::kFits) {
      *error = where + ": " + element[i].dump() + " is out of range 0 to " +
               std::to_string(kLatestReplayCs);
      return false;
    }
  }
  s->from = times[0];
  s->to = times[1];
  // Here to is still the last hundredth recorded, so equal ends are allowed: [500, 500] is a
  // stretch of one hundredth and becomes 500 up to 501 below.
  if (s->from > s->to) {
    *error = where + " ends before it begins";
    return false;
  }
  // The file holds a stretch's first and last hundredth recorded; in memory
  // it runs up to the hundredth after the last.
  ++s->to;
  return true;
}

// One element of "sets", at |index|, added to |log|.
bool readSet(const Json& element, std::size_t index, RaceLog* log,
             std::vector<unsigned char>* bytes, std::string* error) {
  MemberReader r(element, "set " + std::to_string(index), error);
  ReplayCs time = 0;
  if (!r.isObject() || !r.integer("time", 0, kLatestReplayCs, &time))
    return false;
  const Json* cars = r.member("cars");
  if (cars == nullptr)
    return false;
  if (!cars->is_string() ||
      !decodeBase64(cars->get_ref<const std::string&>(), bytes))
    return r.refuse("cars", "is not base64");
  // The bytes are CompCar records exactly as they lie in memory, so the struct's size and layout
  // are part of the file format: changing either breaks the reading of files already written.
  if (bytes->size() % sizeof(CompCar) != 0) {
    return r.refuse("cars", "is not whole car reports (" +
                                std::to_string(bytes->size()) + " bytes)");
  }
  const std::size_t count = bytes->size() / sizeof(CompCar);
  // Tested before the count is narrowed to 32 bits and before the log's cars grow.
  if (count > kMostCarsInSet) {
    return r.refuse("cars", "holds " + std::to_string(count) +
                                " cars, more than " +
                                std::to_string(kMostCarsInSet));
  }
  // The set's first car is the number of cars so far, so this has to come before the resize below.
  // With 30 cars held and 10 read, the set gets first 30, count 10, and the cars grow to 40.
  log->sets.push_back(CarSet{time, static_cast<std::uint32_t>(log->cars.size()),
                             static_cast<std::uint32_t>(count)});
  const std::size_t at = log->cars.size();
  log->cars.resize(at + count);
  // A set without cars is kept, with count 0. It must skip the copy, since cars[at] would then lie
  // past the end of the vector.
  if (count > 0)
    std::memcpy(&log->cars[at], bytes->data(), bytes->size());
  return true;
}

// The sets, read while the parser meets them rather than kept in the
// document: they are nearly all of a file, and a document of them takes
// longer to build and to drop than to read them.
struct SetsRead {
  RaceLog log;           // the sets and their cars
  std::string error;     // why the first set refused was; empty when none
  std::size_t seen = 0;  // elements of "sets" met
  std::vector<unsigned char> bytes;  // a set's bytes, read
};

// Puts |log|'s sets in time order, equal times in their order.
void sortSets(RaceLog* log) {
  // Sets already in order, as a recording run leaves them, need no copy of their cars.
  if (std::is_sorted(
          log->sets.begin(), log->sets.end(),
          [](const CarSet& a, const CarSet& b) { return a.time < b.time; }))
    return;
  // The indices are sorted and not the sets, since each set's cars have to move with it.
  std::vector<std::size_t> order(log->sets.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) {
                     return log->sets[a].time < log->sets[b].time;
                   });
  RaceLog sorted;
  sorted.cars.reserve(log->cars.size());
  // addSet works out each first anew while carsOf still reads the old arrays, which are replaced
  // only after the loop. Sets at time 20 with 3 cars and time 10 with 1 car become time 10 with
  // first 0 and time 20 with first 1.
  for (std::size_t i : order)
    sorted.addSet(log->sets[i].time, log->carsOf(log->sets[i]));
  log->sets = std::move(sorted.sets);
  log->cars = std::move(sorted.cars);
}

// The document |doc| without its sets, which are |sets|.
bool readDocument(const Json& doc, SetsRead* sets, RaceLog* out,
                  std::string* error) {
  // Comes before everything else, so that a file of another format or of a newer version is
  // refused as such and not for some member this code does not know.
  if (!checkFileHeader(doc, kRaceLogFormat, kRaceLogVersion, "race log", error))
    return false;

  RaceLog log;
  MemberReader top(doc, "", error);
  const Json* players = nullptr;
  const Json* covered = nullptr;
  const Json* events = nullptr;
  const Json* setsLeft = nullptr;  // empty: the sets are |sets|
  // Track, laps and, below, the players are taken as the file gives them; they are not derived
  // again from the events.
  if (!top.optionalBytes("replay", kMaxRaceLogBytes, &log.replay) ||
      !top.optionalBytes("track", sizeof(IS_RST::Track), &log.track) ||
      !top.optionalInteger("laps", 0, UINT8_MAX, &log.laps) ||
      !top.list("players", &players) || !top.list("covered", &covered) ||
      !top.list("events", &events) || !top.list("sets", &setsLeft))
    return false;

  log.players.resize(players->size());
  for (std::size_t i = 0; i < players->size(); ++i) {
    if (!readPlayer((*players)[i], i, &log.players[i], error))
      return false;
  }
  for (std::size_t i = 0; i < covered->size(); ++i) {
    TimeSpan s{};
    if (!readStretch((*covered)[i], i, &s, error))
      return false;
    // Going through addCovered puts stretches in order and joins those that overlap, so the result
    // is sorted and disjoint even when the file's list is not.
    addCovered(&log.covered, s);
  }
  log.events.resize(events->size());
  for (std::size_t i = 0; i < events->size(); ++i) {
    if (!readEvent((*events)[i], i, &log.events[i], error))
      return false;
  }
  // Gives the time order that RaceLog promises and playersOf relies on. The sort is stable because
  // order matters within one hundredth: a leave and a join of the same PLID at the same time would
  // mean something else if swapped.
  std::stable_sort(
      log.events.begin(), log.events.end(),
      [](const LogEvent& a, const LogEvent& b) { return a.time < b.time; });
  // Reported only now, although the sets were read first, so that a wrong header or a faulty
  // member elsewhere is named ahead of a faulty set.
  if (!sets->error.empty()) {
    *error = sets->error;
    return false;
  }
  // Sets and cars must move together, as each set points into the cars by index.
  log.sets = std::move(sets->log.sets);
  log.cars = std::move(sets->log.cars);
  sortSets(&log);
  *out = std::move(log);
  return true;
}

// Reads |text| as parseJsonFile does, but the elements of the top level's
// "sets" go to |sets|, not into |doc|, which keeps "sets" an empty list.
bool parseJson(const std::string& text, Json* doc, SetsRead* sets,
               std::string* error) {
  using Event = Json::parse_event_t;
  // Kept between calls of the lambda: each key of the top level sets it anew, and it holds until
  // the next such key.
  bool inSets = false;  // within the top level's "sets"
  auto takeSets = [&](int depth, Event event, Json& parsed) {
    if (depth == 1 && event == Event::key) {
      inSets = parsed == "sets";
      if (inSets) {
        *sets = SetsRead{};  // a key given twice: the last counts
        // Base64 holds three bytes in four characters: room for every car
        // the text can hold, and no growing on the way.
        sets->log.cars.reserve(text.size() / 4 * 3 / sizeof(CompCar));
      }
      return true;
    }
    if (depth == 1 && event == Event::array_start)
      return true;
    // Inside "sets", depth 2 is an element itself, and its members lie deeper. An element is
    // complete when its object or list ends, or at once when it is a plain value; the plain value
    // is passed on as well, so that readSet can refuse it.
    if (!inSets || depth != 2 ||
        (event != Event::object_end && event != Event::array_end &&
         event != Event::value))
      return true;
    std::string why;
    // Only the first error is kept, and once there is one, later sets are no longer decoded,
    // though they are still counted and dropped.
    if (sets->error.empty() &&
        !readSet(parsed, sets->seen, &sets->log, &sets->bytes, &why))
      sets->error = why;
    ++sets->seen;
    // Returning false makes the parser discard the element, which keeps the document small and
    // leaves "sets" in it as an empty list.
    return false;
  };
  return parseJsonFile(text, kMaxRaceLogBytes, doc, error, takeSets);
}

}  // namespace

std::string raceLogToJson(const RaceLog& log) {
  // A set takes its cars' bytes and a third more, and some 30 bytes more.
  const bool version1 =
      std::all_of(log.events.begin(), log.events.end(),
                  [](const LogEvent& e) { return inVersion1(e.kind); });
  // The third argument adds up a rough size: four characters for three bytes of cars, then
  // allowances for each set, each event and the rest. Multiplying by 4 before dividing by 3 keeps
  // the rounding loss below one character. A log without events counts as version 1, since all_of
  // is true for an empty range.
  JsonFileWriter file(kRaceLogFormat, version1 ? 1 : kRaceLogVersion,
                      log.cars.size() * sizeof(CompCar) * 4 / 3 +
                          log.sets.size() * 40 + log.events.size() * 160 +
                          4096);
  file.member("replay", Json(bytesToUtf8(log.replay)));
  file.member("track", Json(bytesToUtf8(log.track)));
  file.member("laps", Json(log.laps));

  file.beginList("players");
  for (const RacePlayer& p : log.players)
    *file.item() += playerLine(p);
  file.endList();

  file.beginList("covered");
  for (const TimeSpan& s : log.covered) {  // its first and last hundredth
    std::string* item = file.item();
    *item += '[';
    *item += std::to_string(s.from);
    *item += ", ";
    *item += std::to_string(s.last());
    *item += ']';
  }
  file.endList();

  file.beginList("events");
  for (const LogEvent& e : log.events)
    *file.item() += eventLine(e);
  file.endList();

  // The bulk of the file, written straight into it.
  file.beginList("sets");
  // Put together by hand and not through Json: digits and base64 characters need no escaping. The
  // member names must still match those readSet asks for.
  for (const CarSet& set : log.sets) {
    std::string* item = file.item();
    *item += "{\"time\": ";
    *item += std::to_string(set.time);
    *item += ", \"cars\": \"";
    const std::span<const CompCar> cars = log.carsOf(set);
    // The cars of a set lie next to each other, so they are encoded in one go as plain bytes. A
    // set without cars gets an empty string, which readSet turns back into a set of none.
    appendBase64(item, reinterpret_cast<const unsigned char*>(cars.data()),
                 cars.size_bytes());
    *item += "\"}";
  }
  file.endList();
  return file.finish();
}

bool parseRaceLog(const std::string& text, const std::string& fileName,
                  RaceLog* out, std::string* error) {
  // Errors gather here without the file's name, which is put in front once at the end. On success
  // the caller's error is left untouched, and on failure its log is.
  std::string why;
  Json doc;
  SetsRead sets;
  if (parseJson(text, &doc, &sets, &why) && readDocument(doc, &sets, out, &why))
    return true;
  *error = fileName + ": " + why;
  return false;
}
