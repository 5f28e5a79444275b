/*
 * Reads the input from the front through one shared view, so each read shortens what later reads
 * see, and the order of calls decides which bytes each read gets.
 */
#include "tests/fuzz/fuzz_input.h"

std::uint8_t FuzzInput::byte()
{
    if (rest_.empty())
        return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
}

std::size_t FuzzInput::below(std::size_t bound)
{
    if (bound <= 1)
        return 0;
    std::size_t value = byte();
    // A bound above 256 reads two bytes, high byte first: bytes 0x01 0x02 with bound 1000 give 258
    // % 1000 = 258.
    if (bound > 256)
        value = (value << 8) | byte();
    return value % bound;
}

std::string_view FuzzInput::until(char separator)
{
    const auto at = rest_.find(separator);
    const std::string_view text = rest_.substr(0, at);
    // The separator is consumed but not returned; without one, everything left goes.
    rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
    return text;
}

std::string_view FuzzInput::take(std::size_t count)
{
    const std::string_view text = rest_.substr(0, count);
    rest_.remove_prefix(text.size());
    return text;
}

std::string_view FuzzInput::rest()
{
    const std::string_view text = rest_;
    rest_ = {};
    return text;
}
