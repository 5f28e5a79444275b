/*
 * Parses the tail of a resource line into a number and its text.
 */
#include "resource_lines.h"

#include "platform/text.h"

#include <charconv>

namespace platform {

bool numberAndText(std::string_view rest, long long& number, std::string& text)
{
    const auto space = rest.find(' ');
    const std::string_view digits = rest.substr(0, space);
    // The number must fill everything before the first blank: "12 Open" gives 12 and "Open", "12"
    // alone gives empty text, and "12x Open" fails.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return false;
    text = space == std::string_view::npos ? std::string() : sanitizeUtf8(rest.substr(space + 1));
    return true;
}

} // namespace platform
