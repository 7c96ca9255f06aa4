// Feeds arbitrary packets, framed by the real InsimLink over the in-memory
// socket layer, through the packet loop's dispatch and every handler, with
// the sends captured. Beyond what the sanitizers catch, it checks that:
// every send is one whole record of a type the program sends, at a size
// that record allows; only a capture reply (IS_CPP) or a button click
// (IS_BTC) changes the saved-camera list, by one entry at most, and a
// place-camera reply leaves it alone; the mode stays 1 or 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "director.h"
#include "fuzz_input.h"
#include "insim_util.h"
#include "sockcompat_fuzz.h"

namespace {

// True when |w| is one whole record of a kind the program sends.
bool isProgramRecord(const std::vector<std::uint8_t>& w) {
  if (w.size() < 4 || w[0] != w.size() || w.size() % 4 != 0)
    return false;
  SizeRange sizes = sentSizes(w[1]);
  return sizes.most != 0 && w.size() >= sizes.least && w.size() <= sizes.most;
}

bool sameList(const std::vector<savedCamera>& a,
              const std::vector<savedCamera>& b) {
  return a.size() == b.size() &&
         (a.empty() ||
          std::memcmp(a.data(), b.data(), a.size() * sizeof(savedCamera)) == 0);
}

// One packet through the dispatch, with the checks around it.
void dispatchOne() {
  MutexLock lock(&directorLock);
  const std::uint8_t* p = static_cast<const std::uint8_t*>(insim.get_packet());
  std::uint8_t type = static_cast<std::uint8_t>(insim.peek_packet());
  std::uint8_t reqi = p == nullptr ? 0 : p[2];
  std::vector<savedCamera> before = myCameras;
  std::size_t sentBefore = sockcompat::fuzz::writes().size();

  dispatchPacket();

  const auto& writes = sockcompat::fuzz::writes();
  for (std::size_t i = sentBefore; i < writes.size(); ++i)
    CHECK(isProgramRecord(writes[i]));
  CHECK(mode == 1 || mode == 2);
  if (type == ISP_CPP && reqi != kPlaceCameraReqI) {
    CHECK(myCameras.size() == before.size() ||
          myCameras.size() == before.size() + 1);
  } else if (type == ISP_BTC) {
    CHECK(myCameras.size() == before.size() ||
          myCameras.size() + 1 == before.size());
  } else {
    CHECK(sameList(myCameras, before));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzInput in = parseFuzzInput(data, size);
  // A fresh connection object for every input, so that no byte of one
  // input's stream is left over for the next.
  std::destroy_at(&insim);
  std::construct_at(&insim);
  sockcompat::fuzz::script(in.stream, in.length, in.reads);
  {
    MutexLock lock(&directorLock);
    resetDirectorState();
  }

  IS_VER ver;
  if (insim.init("127.0.0.1", 29999, "Shotwright!", "",
                 in.askVersion ? &ver : nullptr, '!', 100, 0, 0) != 0)
    return 0;
  while (insim.next_packet() == 0)
    dispatchOne();
  return 0;
}
