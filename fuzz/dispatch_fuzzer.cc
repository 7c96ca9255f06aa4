// Feeds arbitrary packets, framed by the real InsimLink over the in-memory
// socket layer, through the packet loop's dispatch and every handler, with
// the sends captured. Beyond what the sanitizers catch, it checks that:
// every send is one whole record of a type the program sends, at a size
// that record allows; only a capture reply (IS_CPP) or a button click
// (IS_BTC) changes the saved-camera list, by one entry at most, and a
// place-camera reply leaves it alone; a chat command may put the list in
// another order or mark one camera's cut, nothing more; the mode stays
// edit, play or auto. In auto mode a tick follows every packet while the
// replay runs, as the timer would give, so that the auto director decides
// on every state of the race the input makes. No cameras folder is set
// up, as runDirector alone does that, so the file commands answer without
// touching a disk.
#include <algorithm>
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

// The cameras of |list| in an order of their own, cut marks aside.
std::vector<std::vector<std::uint8_t>> CameraSet(
    const std::vector<savedCamera>& list) {
  std::vector<std::vector<std::uint8_t>> set;
  for (const savedCamera& camera : list) {
    std::vector<std::uint8_t> key(sizeof(camera.timeStamp) + sizeof(IS_CPP));
    std::memcpy(key.data(), &camera.timeStamp, sizeof(camera.timeStamp));
    std::memcpy(key.data() + sizeof(camera.timeStamp), &camera.CPP,
                sizeof(IS_CPP));
    set.push_back(key);
  }
  std::sort(set.begin(), set.end());
  return set;
}

std::size_t CutCount(const std::vector<savedCamera>& list) {
  return static_cast<std::size_t>(std::count_if(
      list.begin(), list.end(), [](const savedCamera& c) { return c.cut; }));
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
  if (mode == kAutoMode && !isPaused)
    autoDirectorTick();
  if (mode == kPathMode)
    pathModeTick();

  const auto& writes = sockcompat::fuzz::writes();
  for (std::size_t i = sentBefore; i < writes.size(); ++i)
    CHECK(isProgramRecord(writes[i]));
  CHECK(mode == kEditMode || mode == kPlayMode || mode == kPathMode ||
        mode == kAutoMode);
  if (type == ISP_CPP && reqi != kPlaceCameraReqI) {
    CHECK(myCameras.size() == before.size() ||
          myCameras.size() == before.size() + 1);
  } else if (type == ISP_BTC) {
    CHECK(myCameras.size() == before.size() ||
          myCameras.size() + 1 == before.size());
  } else if (type == ISP_MSO) {
    CHECK(CameraSet(myCameras) == CameraSet(before));
    std::size_t cuts = CutCount(myCameras);
    std::size_t cutsBefore = CutCount(before);
    CHECK(cuts == cutsBefore || cuts == cutsBefore + 1 ||
          cuts + 1 == cutsBefore);
    CHECK(services.sequenceStore == nullptr &&
          services.autosaveWriter == nullptr);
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
