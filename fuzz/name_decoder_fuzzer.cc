// Feeds arbitrary bytes to the decoder of the simulator's texts and checks
// what it makes of them: always valid UTF-8; encoded for the simulator and
// decoded again, the same text, but for a '?' where it held U+FFFD, which
// no code page holds. The same bytes read as UTF-8 encode to bytes that
// decode to valid UTF-8 too.
#include <cstdint>
#include <string>

#include "driver_names.h"
#include "driver_names_checks.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = simulatorToUtf8(bytes);
  CHECK(validUtf8(text));
  CHECK(simulatorToUtf8(utf8ToSimulator(text)) == withQuestionMarks(text));
  CHECK(validUtf8(simulatorToUtf8(utf8ToSimulator(bytes))));
  return 0;
}
