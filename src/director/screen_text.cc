// The texts Shotwright puts on the simulator's screen: messages (IS_MSL),
// each within kMessageRoom, and the small texts they are made of. What
// reaches the screen is the simulator's bytes; what Shotwright composes
// from a race's names, a file's or OBS's words is UTF-8 until it is sent.
#include <cstring>
#include <iostream>
#include <utility>

#include "director.h"
#include "driver_names.h"
#include "utf8.h"

namespace {

// Room kept at the end of the last listing message for " ^3+N more".
constexpr std::size_t kMoreRoom = 20;

}  // namespace

void sendLocalMessage(const std::string& text) {
  IS_MSL msl = zeroed<IS_MSL>();
  msl.Size = sizeof(IS_MSL);
  msl.Type = ISP_MSL;
  msl.ReqI = 0;
  msl.Sound = 0;
  // A longer text is cut to what Msg holds with its terminating zero.
  std::size_t len =
      text.size() < sizeof(msl.Msg) - 1 ? text.size() : sizeof(msl.Msg) - 1;
  std::memcpy(msl.Msg, text.data(), len);
  insim.send_packet(&msl);
}

void sendFittedMessage(const std::string& text) {
  const std::string bytes = messageToSimulator(text);
  if (bytes.size() <= kMessageRoom) {
    sendLocalMessage(bytes);
    return;
  }
  // The longest start of |text|, in whole characters, that leaves room for
  // the "...".
  std::string fitted;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = at;
    nextCodePoint(text, &next);
    std::string longer = messageToSimulator(text.substr(0, next));
    if (longer.size() + 3 > kMessageRoom)
      break;
    fitted = std::move(longer);
    at = next;
  }
  sendLocalMessage(fitted + "...");
}

std::vector<std::string> nameListMessages(const std::string& heading,
                                          const std::vector<std::string>& names,
                                          std::size_t maxMessages) {
  std::vector<std::string> messages;
  std::string line = heading;
  bool lineHasName = false;
  std::size_t next = 0;
  while (next < names.size()) {
    bool lastMessage = messages.size() + 1 >= maxMessages;
    bool lastName = next + 1 == names.size();
    std::string piece = (lineHasName ? ", " : "") + names[next];
    std::size_t room =
        kMessageRoom - (lastMessage && !lastName ? kMoreRoom : 0);
    if (line.size() + piece.size() <= room) {
      line += piece;
      lineHasName = true;
      ++next;
      continue;
    }
    if (lastMessage || !lineHasName)
      break;
    messages.push_back(line);
    line = "^7";
    lineHasName = false;
  }
  if (next < names.size())
    line += " ^3+" + std::to_string(names.size() - next) + " more";
  messages.push_back(line);
  return messages;
}

std::string cameraCount(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " camera" : " cameras");
}

std::string itos(int i) { return std::to_string(i); }

std::string timeString(std::uint32_t seconds_in) {
  std::uint32_t minutes = (seconds_in / 60) % 60;
  std::uint32_t seconds = seconds_in % 60;
  return itos(static_cast<int>(minutes)) + "min" +
         itos(static_cast<int>(seconds));
}

void sayNameList(const std::string& what, const std::string& folder,
                 const std::vector<std::string>& names,
                 std::size_t maxMessages) {
  for (const std::string& message :
       nameListMessages("^3" + what + ", newest first: ^7", names, maxMessages))
    sendLocalMessage(message);
  std::cout << "list: " << names.size() << " " << what << " in " << folder
            << ", newest first:";
  for (const std::string& name : names)
    std::cout << ' ' << name;
  std::cout << std::endl;
}
