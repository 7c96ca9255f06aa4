#include "feed_message.h"

#include <nlohmann/json.hpp>

namespace {

// |text| as a JSON string.
void appendString(std::string* out, const std::string& text) {
  *out += nlohmann::json(text).dump(-1, ' ', false,
                                    nlohmann::json::error_handler_t::replace);
}

// Milliseconds as seconds with three decimals, or null.
void appendSeconds(std::string* out, const std::optional<std::int64_t>& ms) {
  if (!ms) {
    *out += "null";
    return;
  }
  const std::int64_t value = *ms;
  const std::int64_t whole = value / 1000;
  std::int64_t part = value % 1000;
  if (value < 0) {
    *out += '-';
    part = -part;
  }
  *out += std::to_string(whole < 0 ? -whole : whole);
  if (part == 0)
    return;
  std::string digits = std::to_string(part);
  digits.insert(0, 3 - digits.size(), '0');
  while (digits.back() == '0')
    digits.pop_back();
  *out += '.';
  *out += digits;
}

void appendNumberOrNull(std::string* out,
                        const std::optional<std::int64_t>& value) {
  *out += value ? std::to_string(*value) : std::string("null");
}

const char* boolText(bool value) { return value ? "true" : "false"; }

}  // namespace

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
  auto name = [&](std::size_t i) {
    return i < names.size() ? names[i] : std::string();
  };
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

std::string overtakeDetail(int position) {
  return position == 1 ? std::string("the lead")
                       : "P" + std::to_string(position);
}

std::string bannerTime(std::int64_t ms) { return clockHundredthsText(ms / 10); }

int raceLapsOf(int raceLaps) {
  if (raceLaps >= 1 && raceLaps <= 99)
    return raceLaps;
  if (raceLaps >= 100 && raceLaps <= 190)
    return (raceLaps - 100) * 10 + 100;
  return 0;
}

std::string feedJson(const FeedMessage& message) {
  std::string out;
  out.reserve(160 + message.cars.size() * 130 +
              (message.result ? message.result->size() * 110 : 0));
  out += "{\"replayTime\": " + std::to_string(message.replayTime);
  out += ", \"mode\": ";
  appendString(&out, message.mode);
  out += ", \"lap\": " + std::to_string(message.lap);
  out += ", \"laps\": " + std::to_string(message.laps);
  out += ", \"shown\": " + std::to_string(message.shown);
  out += ", \"cars\": [";
  for (std::size_t i = 0; i < message.cars.size(); ++i) {
    const FeedCar& car = message.cars[i];
    if (i > 0)
      out += ", ";
    out += "{\"plid\": " + std::to_string(car.plid) + ", \"name\": ";
    appendString(&out, car.name);
    out += ", \"position\": " + std::to_string(car.position);
    out += ", \"gap\": ";
    appendSeconds(&out, car.gapMs);
    out += ", \"interval\": ";
    appendSeconds(&out, car.intervalMs);
    out += std::string(", \"pit\": ") + boolText(car.pit);
    out += std::string(", \"retired\": ") + boolText(car.retired) + "}";
  }
  out += "], \"banner\": ";
  if (message.banner) {
    const FeedBanner& banner = *message.banner;
    out += "{\"kind\": ";
    appendString(&out, bannerKindName(banner.kind));
    out += ", \"text\": ";
    appendString(&out, banner.text);
    out += ", \"plids\": [";
    for (std::size_t i = 0; i < banner.plids.size(); ++i)
      out += (i > 0 ? ", " : "") + std::to_string(banner.plids[i]);
    out += "]}";
  } else {
    out += "null";
  }
  out += ", \"result\": ";
  if (message.result) {
    out += "[";
    for (std::size_t i = 0; i < message.result->size(); ++i) {
      const FeedResultRow& row = (*message.result)[i];
      if (i > 0)
        out += ", ";
      out += "{\"position\": " + std::to_string(row.position);
      out += ", \"plid\": " + std::to_string(row.plid) + ", \"name\": ";
      appendString(&out, row.name);
      out += ", \"total\": " + std::to_string(row.totalMs);
      out += ", \"best\": ";
      appendNumberOrNull(&out, row.bestMs == 0
                                   ? std::nullopt
                                   : std::optional<std::int64_t>(row.bestMs));
      out += ", \"laps\": " + std::to_string(row.laps);
      out += ", \"gap\": ";
      appendNumberOrNull(&out, row.gapMs);
      out += "}";
    }
    out += "]";
  } else {
    out += "null";
  }
  out += "}";
  return out;
}
