// The Pickwren receive path with a small bound, so that short inputs reach it (the cutting does
// not depend on the bound's size): any bytes, cut into receives of the input's lengths.

#include "pickwren/net/packet_cutter.h"
#include "tests/fuzz/cutter_check.h"
#include "tests/fuzz/fuzz_input.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const std::size_t maxPacket = 8 + in.below(120);
    std::vector<std::size_t> cutLengths(in.below(64));
    for (std::size_t& length : cutLengths)
        length = 1 + in.below(64);
    pickwren::PacketCutter cutter(maxPacket);
    checkCutting(cutter, maxPacket, in.rest(), cutLengths);
    return 0;
}
