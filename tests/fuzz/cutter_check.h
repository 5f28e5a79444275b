#pragma once
// The properties of the Pickwren packet cutter, shared by the fuzz targets with a small bound and
// with the real one: the stream cut into receives of the given lengths gives the packets that the
// whole stream, decoded at once, holds - the same however it was cut, a character split across
// receives included; every packet is "<PKT>" to the first "</PKT>" and within the bound; and the
// text the cutter keeps never exceeds the bound between receives, nor the bound plus what one
// receive brought while that receive is cut.

#include <cstddef>
#include <string_view>
#include <vector>

namespace pickwren {
class PacketCutter;
}

// Aborts when a property breaks. `cutLengths` repeat; none gives the whole stream in one receive.
void checkCutting(pickwren::PacketCutter& cutter, std::size_t maxPacket, std::string_view stream,
                  const std::vector<std::size_t>& cutLengths);
