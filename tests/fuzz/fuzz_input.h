#pragma once
// Reads a fuzz input as a sequence of choices and texts, so one flat byte string can describe
// operations, their arguments and where a stream is cut. Every read succeeds: past the end it
// gives zeros and empty texts, so a short input is simply a short scenario.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return rest_.empty(); }
    std::size_t remaining() const { return rest_.size(); }

    // One byte, 0 past the end.
    std::uint8_t byte();
    // A number in [0, bound) from the next byte or two (bound above 256 takes two bytes).
    std::size_t below(std::size_t bound);
    // The text up to the next `separator` byte (which is consumed), or all that is left.
    std::string_view until(char separator);
    // The next `count` bytes, or as many as are left.
    std::string_view take(std::size_t count);
    // Everything that is left.
    std::string_view rest();

private:
    std::string_view rest_;
};
