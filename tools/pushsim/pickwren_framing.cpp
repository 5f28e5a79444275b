#include "pushsim/pickwren_framing.h"

namespace pushsim {
namespace {

class PickwrenCutter final : public FrameCutter {
public:
    std::vector<std::string> cut(std::string_view bytes) override {
        pending_.append(bytes);
        std::vector<std::string> frames;
        std::size_t done = 0;
        for (;;) {
            const std::size_t begin = pending_.find(PickwrenFraming::kBegin, done);
            if (begin == std::string::npos) {
                // Keep only what may be the start of a "<PKT>" split by the read.
                done = pending_.size() - std::min(pending_.size() - done, PickwrenFraming::kBegin.size() - 1);
                break;
            }
            done = begin;
            // A marker can straddle the previous read: resume a little before
            // the end of what was searched already, never at the front again.
            const std::size_t from = std::max(begin + PickwrenFraming::kBegin.size(),
                                              searched_ >= PickwrenFraming::kEnd.size() ? searched_ - PickwrenFraming::kEnd.size() : 0);
            const std::size_t end = pending_.find(PickwrenFraming::kEnd, from);
            if (end == std::string::npos) {
                searched_ = pending_.size();
                break;
            }
            const std::size_t stop = end + PickwrenFraming::kEnd.size();
            frames.push_back(pending_.substr(begin, stop - begin));
            done = stop;
            searched_ = 0;
        }
        pending_.erase(0, done);
        searched_ = searched_ > done ? searched_ - done : 0;
        return frames;
    }

private:
    std::string pending_;       // bytes of the packet not yet ended
    std::size_t searched_ = 0;  // how much of pending_ was searched for "</PKT>"
};

}  // namespace

std::string PickwrenFraming::encode(std::string_view text) const {
    return std::string(text);
}

std::unique_ptr<FrameCutter> PickwrenFraming::newCutter() const {
    return std::make_unique<PickwrenCutter>();
}

}  // namespace pushsim
