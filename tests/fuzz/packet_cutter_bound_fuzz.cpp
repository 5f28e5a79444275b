// The Pickwren receive path at the real bound, the one a cutter gets by default: the stream is the
// input's head and tail around a run of one ASCII character that brings a packet to within a few
// bytes of the bound either way (ASCII decodes fast, so the run stays as cheap as it can). Each
// run moves megabytes, so this target is a separate one and the small-bound target keeps its pace.

#include "pickwren/net/packet_cutter.h"
#include "tests/fuzz/cutter_check.h"
#include "tests/fuzz/fuzz_input.h"

#include <string>
#include <vector>

using pickwren::PacketCutter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    std::vector<std::size_t> cutLengths(in.below(64));
    for (std::size_t& length : cutLengths)
        length = 4096 + in.below(1 << 16);
    const std::size_t run = PacketCutter::kMaxPacket - 128 + in.below(256);
    const char fill = static_cast<char>(in.byte() & 0x7F);
    std::string stream(in.until('\x01'));
    stream.append(run, fill);
    stream += in.rest();
    PacketCutter cutter;
    checkCutting(cutter, PacketCutter::kMaxPacket, stream, cutLengths);
    return 0;
}
