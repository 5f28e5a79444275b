#pragma once
// The line format of menu and dialog resources: a keyword, a blank, and the rest of the line.

#include <string>
#include <string_view>

namespace platform {

// Splits a resource into lines of (keyword, rest), skipping blank lines and # comments.
template <typename Fn>
void forEachLine(std::string_view text, Fn&& fn)
{
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const auto space = line.find(' ');
        const std::string_view keyword = line.substr(0, space);
        const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        if (!fn(keyword, rest))
            return;
    }
}

// "<number> <text>" split into the number and the text (made valid UTF-8).
bool numberAndText(std::string_view rest, long long& number, std::string& text);

} // namespace platform
