#pragma once

#include "pushsim/push_framing.h"

#include <string_view>

namespace pushsim {

// The Pickwren connection sends each packet as its bare UTF-8 text, in both
// directions: no length, no terminator. The receiver finds a packet from a
// "<PKT>" to the first "</PKT>" after it and ignores whatever stands between
// packets. Frames are the packets with their markers.
class PickwrenFraming final : public Framing {
public:
    static constexpr std::string_view kBegin = "<PKT>";
    static constexpr std::string_view kEnd = "</PKT>";

    std::string encode(std::string_view text) const override;
    std::unique_ptr<FrameCutter> newCutter() const override;
};

}  // namespace pushsim
