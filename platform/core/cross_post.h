#pragma once
// A message posted to a window of another process: the fixed-size record that travels over the
// window's socket, and the socket's name. One record per connection, followed by the end of the
// connection; anything else is not a post.
//
// Only numbers cross: a message number in the program's own ranges (WM_USER up to 0xBFFF) and its
// two parameters. The system's messages below WM_USER, some of which carry pointers, never cross,
// and a window names the program messages it takes from other processes (publishWindow).

#include "platform/types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct CrossPost {
    static constexpr std::size_t kSize = 24;
    using Bytes = std::array<unsigned char, kSize>;

    std::uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;

    // Whether `message` is a number that may cross at all.
    static bool mayCross(std::uint32_t message);

    Bytes encode() const;
    // Nothing for bytes that are not a record of this kind or carry a message that may not cross.
    static std::optional<CrossPost> decode(const Bytes& bytes);
};

// The socket file of the window with this class name and title: a digest of both, so that any
// title text makes a short, safe file name.
std::string publishedWindowName(const std::string& className, const std::string& title);

} // namespace platform
