/*
 * Turns a filled FeedMessage into one line of JSON and supplies the words, ranks and number
 * conversions its builders use. feedJson walks the message in a fixed member order and hands the
 * values to small append helpers that write to the end of one growing string, so a value lands
 * wherever the last call stopped. The banner functions are separate from that path: a builder
 * calls them beforehand, and feedJson copies the finished text. No state is kept between calls.
 */
#include "feed_message.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace {

// |text| as a JSON string. Names are short and mostly plain ASCII, which
// is copied as it is; any other byte goes through the JSON library, which
// replaces what is not UTF-8.
void appendString(std::string* out, const std::string& text) {
  // The loop variable is unsigned so that bytes from 0x80 up compare as large numbers; as a signed
  // char they would be negative. Nothing is appended until the scan ends or finds a special byte,
  // so the library can still write the whole string, quotes included.
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') {
      *out += nlohmann::json(text).dump(
          -1, ' ', false, nlohmann::json::error_handler_t::replace);
      return;
    }
  }
  *out += '"';
  *out += text;
  *out += '"';
}

// |value| in decimal.
void appendNumber(std::string* out, std::int64_t value) {
  // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of room
  // and its error code needs no check. It writes no terminating zero, hence the append up to
  // |end|.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out->append(digits, end);
}

// Milliseconds as seconds with three decimals, or null.
void appendSeconds(std::string* out, const std::optional<std::int64_t>& ms) {
  if (!ms) {
    *out += "null";
    return;
  }
  const std::int64_t value = *ms;
  // Division truncates toward zero, so both parts carry the sign: -1500 gives -1 and -500.
  const std::int64_t whole = value / 1000;
  std::int64_t part = value % 1000;
  // The sign is written apart from the whole seconds because they may be 0: -250 splits into 0 and
  // -250 and must still come out as -0.25.
  if (value < 0) {
    *out += '-';
    part = -part;
  }
  appendNumber(out, whole < 0 ? -whole : whole);
  if (part == 0)
    return;
  // Zeros in front keep the place value and zeros at the end are dropped: 50 becomes "050", then
  // "05", so 50 ms reads 0.05. The loop ends because |part| is not 0 here and so has another
  // digit.
  std::string digits = std::to_string(part);
  digits.insert(0, 3 - digits.size(), '0');
  while (digits.back() == '0')
    digits.pop_back();
  *out += '.';
  *out += digits;
}

// Unlike appendSeconds this leaves the unit alone: the result's times go out in whole
// milliseconds, the cars' gaps in seconds.
void appendNumberOrNull(std::string* out,
                        const std::optional<std::int64_t>& value) {
  if (value)
    appendNumber(out, *value);
  else
    *out += "null";
}

const char* boolText(bool value) { return value ? "true" : "false"; }

}  // namespace

// These strings are part of the feed's format, so changing one changes what the page receives. The
// return after the switch serves a value outside the enumerators.
const char* bannerKindName(BannerKind kind) {
  switch (kind) {
    case BannerKind::kIncident:
      return "incident";
    case BannerKind::kSpin:
      return "spin";
    case BannerKind::kYellow:
      return "yellow";
    case BannerKind::kOvertake:
      return "overtake";
    case BannerKind::kFastestLap:
      return "fastest-lap";
    case BannerKind::kPit:
      return "pit";
    case BannerKind::kStart:
      return "start";
    case BannerKind::kFinish:
      return "finish";
  }
  return "incident";
}

std::string bannerText(BannerKind kind, const std::vector<std::string>& names,
                       const std::string& detail) {
  // A kind that uses more names than were given gets an empty string for the missing ones instead
  // of a read past the end.
  auto name = [&](std::size_t i) {
    return i < names.size() ? names[i] : std::string();
  };
  // The blank belongs to the detail, so a pit stop without a time ends right after the name.
  const std::string after = detail.empty() ? "" : " " + detail;
  switch (kind) {
    case BannerKind::kIncident:
      return "Incident: " + name(0) + " and " + name(1);
    case BannerKind::kSpin:
      return "Spin: " + name(0);
    case BannerKind::kYellow:
      return "Yellow flag: " + name(0);
    case BannerKind::kOvertake:
      return name(0) + " passes " + name(1) + " for" + after;
    case BannerKind::kFastestLap:
      return "Fastest lap: " + name(0) + after;
    case BannerKind::kPit:
      return "Pit stop: " + name(0) + after;
    case BannerKind::kStart:
      return "Race start";
    case BannerKind::kFinish:
      return name(0) + " wins";
  }
  return "";
}

// The ranks are all different, so two banners tie only when they are of the same kind.
// FilmFeed::at compares these numbers to choose among overlapping banners.
int bannerRank(BannerKind kind) {
  switch (kind) {
    case BannerKind::kFinish:
      return 7;
    case BannerKind::kIncident:
      return 6;
    case BannerKind::kSpin:
      return 5;
    case BannerKind::kYellow:
      return 4;
    case BannerKind::kOvertake:
      return 3;
    case BannerKind::kPit:
      return 2;
    case BannerKind::kFastestLap:
      return 1;
    case BannerKind::kStart:
      return 0;
  }
  return 0;
}

std::string overtakeDetail(int position) {
  return position == 1 ? std::string("the lead")
                       : "P" + std::to_string(position);
}

// The division drops the last digit without rounding: 39081 ms is 3908 hundredths, written
// 0:39.08.
std::string bannerTime(std::int64_t ms) { return clockHundredthsText(ms / 10); }

int raceLapsOf(int raceLaps) {
  if (raceLaps >= 1 && raceLaps <= 99)
    return raceLaps;
  // For example 101 is (101 - 100) * 10 + 100 = 110 laps, and 190 is 1000. What lies outside both
  // ranges falls through to 0.
  if (raceLaps >= 100 && raceLaps <= 190)
    return (raceLaps - 100) * 10 + 100;
  return 0;
}

std::string feedJson(const FeedMessage& message) {
  std::string out;
  // A guess at the final length to save reallocations; a longer text still fits, since the string
  // grows.
  out.reserve(160 + message.cars.size() * 120 +
              (message.result ? message.result->size() * 100 : 0));
  out += "{\"replayTime\":";
  appendNumber(&out, message.replayTime);
  out += ",\"mode\":";
  appendString(&out, message.mode);
  out += ",\"lap\":";
  appendNumber(&out, message.lap);
  out += ",\"laps\":";
  appendNumber(&out, message.laps);
  out += ",\"shown\":";
  appendNumber(&out, message.shown);
  out += ",\"cars\":[";
  for (std::size_t i = 0; i < message.cars.size(); ++i) {
    const FeedCar& car = message.cars[i];
    // The comma goes in front of each element but the first, so the last one needs no special
    // case.
    out += i > 0 ? ",{\"plid\":" : "{\"plid\":";
    appendNumber(&out, car.plid);
    out += ",\"name\":";
    appendString(&out, car.name);
    out += ",\"position\":";
    appendNumber(&out, car.position);
    out += ",\"gap\":";
    appendSeconds(&out, car.gapMs);
    out += ",\"interval\":";
    appendSeconds(&out, car.intervalMs);
    out += ",\"pit\":";
    out += boolText(car.pit);
    out += ",\"retired\":";
    out += boolText(car.retired);
    out += '}';
  }
  out += "],\"banner\":";
  if (message.banner) {
    const FeedBanner& banner = *message.banner;
    out += "{\"kind\":";
    appendString(&out, bannerKindName(banner.kind));
    out += ",\"text\":";
    appendString(&out, banner.text);
    out += ",\"plids\":[";
    for (std::size_t i = 0; i < banner.plids.size(); ++i) {
      if (i > 0)
        out += ',';
      appendNumber(&out, banner.plids[i]);
    }
    out += "]}";
  } else {
    out += "null";
  }
  out += ",\"result\":";
  // A result that is present but has no rows is written as [], which differs from null, the form
  // before the winner has finished.
  if (message.result) {
    out += '[';
    for (std::size_t i = 0; i < message.result->size(); ++i) {
      const FeedResultRow& row = (*message.result)[i];
      out += i > 0 ? ",{\"position\":" : "{\"position\":";
      appendNumber(&out, row.position);
      out += ",\"plid\":";
      appendNumber(&out, row.plid);
      out += ",\"name\":";
      appendString(&out, row.name);
      out += ",\"total\":";
      appendNumber(&out, row.totalMs);
      out += ",\"best\":";
      // A best time of 0 stands for none and must not reach the page as a lap of 0 ms.
      appendNumberOrNull(&out, row.bestMs == 0
                                   ? std::nullopt
                                   : std::optional<std::int64_t>(row.bestMs));
      out += ",\"laps\":";
      appendNumber(&out, row.laps);
      out += ",\"gap\":";
      appendNumberOrNull(&out, row.gapMs);
      out += '}';
    }
    out += ']';
  } else {
    out += "null";
  }
  out += '}';
  return out;
}
