// Framing throughput: packets a second through InsimLink::next_packet over a
// loopback stream of the packets a replay sends (mostly car reports, with
// replay times, states, camera replies and keep-alives), beside a baseline
// that reads the same stream with the same read sizes and frames nothing.
// The ratio of the two is the cost of framing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "insim_ids.h"
#include "insim_link.h"
#include "insim_util.h"
#include "perf_feed.h"
#include "standin_cars.h"

namespace {

template <typename T>
void append(std::vector<std::uint8_t>* out, const T& record) {
  const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(&record);
  out->insert(out->end(), p, p + p[0]);
}

// One repeating unit of the stream: 30 report rounds of 20 cars (90 IS_MCI
// of 228, 228 and 116 bytes), 6 IS_RIP, 2 IS_STA, 1 IS_CPP and one
// keep-alive. |sizes| receives each packet's Size in order; |packets| the
// number of packets next_packet returns (all but the keep-alive).
std::vector<std::uint8_t> mixUnit(std::vector<std::uint32_t>* sizes,
                                  int* packets) {
  std::vector<std::uint8_t> out;
  CarPath cars(20);
  IS_RIP rip = zeroed<IS_RIP>();
  rip.Size = sizeof(IS_RIP);
  rip.Type = ISP_RIP;
  rip.ReqI = kReplayTimeReqI;
  IS_STA sta = zeroed<IS_STA>();
  sta.Size = sizeof(IS_STA);
  sta.Type = ISP_STA;
  sta.ViewPLID = 1;
  sta.ReplaySpeed = 1.0f;
  IS_CPP cpp = zeroed<IS_CPP>();
  cpp.Size = sizeof(IS_CPP);
  cpp.Type = ISP_CPP;
  cpp.ReqI = 1;
  const IS_TINY keepAlive = {4, ISP_TINY, 0, TINY_NONE};

  for (int round = 0; round < 30; ++round) {
    for (const IS_MCI& mci : cars.reportRound(round * 10u))
      append(&out, mci);
    if (round % 5 == 0) {
      rip.CTime = round * 10u;
      append(&out, rip);
    }
    if (round == 10 || round == 20)
      append(&out, sta);
    if (round == 15)
      append(&out, cpp);
    if (round == 29)
      append(&out, keepAlive);
  }
  sizes->clear();
  *packets = 0;
  for (std::size_t at = 0; at < out.size(); at += out[at]) {
    sizes->push_back(out[at]);
    if (!(out[at + 1] == ISP_TINY && out[at + 3] == TINY_NONE))
      ++*packets;
  }
  return out;
}

// The read sizes next_packet asks for on this stream when every read fills
// its request: it reads only when the front packet is incomplete, into the
// room left in its 512-byte buffer.
std::vector<std::size_t> readPlan(const std::vector<std::uint32_t>& sizes) {
  std::vector<std::size_t> plan;
  std::size_t held = 0;
  for (int unit = 0; unit < 64; ++unit) {
    for (std::uint32_t size : sizes) {
      while (held == 0 || held < size) {
        plan.push_back(512 - held);
        held = 512;
      }
      held -= size;
    }
  }
  return plan;
}

void BM_Framing_NextPacket(benchmark::State& state) {
  std::vector<std::uint32_t> sizes;
  int packets = 0;
  std::vector<std::uint8_t> unit = mixUnit(&sizes, &packets);
  PerfFeed feed;
  InsimLink link;
  if (link.init("127.0.0.1", feed.port(), "bench", "", nullptr, 0, 0, 0, 0) !=
          0 ||
      !feed.accept()) {
    state.SkipWithError("no loopback connection");
    return;
  }
  feed.startStreaming(unit);
  for (auto _ : state) {
    if (link.next_packet() != 0) {
      state.SkipWithError("next_packet failed");
      break;
    }
  }
  // Bytes of the stream per packet returned, keep-alives included.
  double bytesPerPacket = static_cast<double>(unit.size()) / packets;
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * bytesPerPacket));
  link.isclose();
  feed.stop();
}
BENCHMARK(BM_Framing_NextPacket)->UseRealTime();

void BM_Framing_Baseline(benchmark::State& state) {
  std::vector<std::uint32_t> sizes;
  int packets = 0;
  std::vector<std::uint8_t> unit = mixUnit(&sizes, &packets);
  std::vector<std::size_t> plan = readPlan(sizes);
  PerfFeed feed;
  sockcompat::Socket s = sockcompat::openTcp();
  std::uint32_t loopback = 0;
  if (s == sockcompat::kInvalid ||
      !sockcompat::resolve("127.0.0.1", &loopback) ||
      !sockcompat::connect(s, loopback, feed.port()) || !feed.accept()) {
    sockcompat::close(s);
    state.SkipWithError("no loopback connection");
    return;
  }
  feed.startStreaming(unit);
  char buf[512];
  std::size_t next = 0;
  std::int64_t bytes = 0;
  // One iteration is one wait and one read, as next_packet does them.
  for (auto _ : state) {
    if (sockcompat::waitReadable(s, 5, 0) != sockcompat::Wait::kReadable) {
      state.SkipWithError("stream stalled");
      break;
    }
    long got = sockcompat::receive(s, buf, plan[next]);
    if (got <= 0) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(buf);
    bytes += got;
    if (++next == plan.size())
      next = 0;
  }
  double bytesPerPacket = static_cast<double>(unit.size()) / packets;
  state.SetItemsProcessed(static_cast<std::int64_t>(bytes / bytesPerPacket));
  state.SetBytesProcessed(bytes);
  sockcompat::close(s);
  feed.stop();
}
BENCHMARK(BM_Framing_Baseline)->UseRealTime();

}  // namespace
