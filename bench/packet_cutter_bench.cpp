// Cutting Pickwren packets out of the received stream, against the plain way that searches the
// received text from its start for every packet and every receive, and copies the text behind
// each packet when it cuts it.
//
// - One packet of the largest length (1 MiB) arriving in receives of 4,096 bytes: the plain way
//   searches the whole text again on every receive, so its cost grows with the square of the
//   packet's length.
// - 1,000 small packets in the received text with the start of a long packet behind them (the
//   backlog, 0 or 900 KiB): the plain way copies the backlog once per packet.
//
// Each figure is the time per packet; the ratio of the two cutters' times is what resuming the
// search and cutting in place save.

#include "pickwren/net/packet_cutter.h"
#include "platform/text.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace {

// The same contract as PacketCutter without the bound and the carried bytes, in the plain way.
class RescanningCutter {
public:
    void Feed(std::string_view bytes, const pickwren::PacketCutter::Handler& onPacket)
    {
        text_ += platform::sanitizeUtf8(bytes);
        for (;;) {
            const std::size_t begin = text_.find("<PKT>");
            if (begin == std::string::npos)
                return;
            const std::size_t end = text_.find("</PKT>", begin + 1);
            if (end == std::string::npos)
                return;
            const std::size_t stop = end + 6;
            onPacket(text_.substr(begin, stop - begin));
            text_ = text_.substr(stop);
        }
    }

private:
    std::string text_;
};

std::string largestPacket()
{
    return "<PKT><GBN>3</GBN><p_msg>" + std::string(pickwren::PacketCutter::kMaxPacket - 41, 'x') + "</p_msg></PKT>";
}

template <class Cutter>
void BM_LargePacketIn4KReceives(benchmark::State& state)
{
    const std::string stream = largestPacket();
    std::size_t packets = 0;
    for (auto _ : state) {
        Cutter cutter;
        for (std::size_t at = 0; at < stream.size(); at += 4096)
            cutter.Feed(std::string_view(stream).substr(at, 4096), [&](std::string packet) {
                benchmark::DoNotOptimize(packet);
                ++packets;
            });
    }
    if (packets != static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("the packet was not handed over once per iteration");
    state.SetItemsProcessed(state.iterations());
}

template <class Cutter>
void BM_SmallPacketsBeforeBacklog(benchmark::State& state)
{
    constexpr std::size_t kPackets = 1000;
    std::string stream;
    for (std::size_t i = 0; i < kPackets; ++i)
        stream += "<PKT><GBN>3</GBN><p_seq>" + std::to_string(i) + "</p_seq></PKT>";
    stream += "<PKT><GBN>3</GBN><p_msg>" + std::string(static_cast<std::size_t>(state.range(0)), 'y');
    std::size_t packets = 0;
    for (auto _ : state) {
        Cutter cutter;
        cutter.Feed(stream, [&](std::string packet) {
            benchmark::DoNotOptimize(packet);
            ++packets;
        });
    }
    if (packets != kPackets * static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("not every packet was handed over");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPackets));
}

BENCHMARK(BM_LargePacketIn4KReceives<pickwren::PacketCutter>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePacketIn4KReceives<RescanningCutter>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallPacketsBeforeBacklog<pickwren::PacketCutter>)->Arg(0)->Arg(900 << 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallPacketsBeforeBacklog<RescanningCutter>)->Arg(0)->Arg(900 << 10)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
