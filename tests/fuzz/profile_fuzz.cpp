// The INI profile on any existing file: a written value reads back (as the read rules give it),
// also under other letter cases of its names; other keys keep their values; and the write changes
// the file by exactly one line, or adds one, or adds its section and one line - so a value can
// never bring lines of its own into the file, whatever line breaks it carries.

#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/scratch_folder.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

// A section or key name as the programs use them: one line, without the characters that give a
// line its kind, without blanks around it.
std::string name(std::string_view raw)
{
    std::string out;
    for (char c : raw) {
        if (c != '[' && c != ']' && c != '=' && c != ';' && c != '\r' && c != '\n' && c != '\0')
            out += c;
    }
    out = trimmed(out);
    return out.empty() ? "K" : out;
}

std::string otherCase(std::string s)
{
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string lower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

bool sameName(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

// The lines of a file without their endings.
std::vector<std::string> lines(const std::string& bytes)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < bytes.size()) {
        auto nl = bytes.find('\n', start);
        if (nl == std::string::npos) {
            out.push_back(bytes.substr(start));
            break;
        }
        out.push_back(bytes.substr(start, nl - start - (nl > start && bytes[nl - 1] == '\r' ? 1 : 0)));
        start = nl + 1;
    }
    return out;
}

// Equal lines; the old file's last line may lose a CR that only the added line ending turned
// into part of a CR LF.
bool sameLine(const std::string& before, const std::string& after, bool lastBefore)
{
    return before == after || (lastBefore && before == after + "\r");
}

bool sameLines(const std::vector<std::string>& before, std::size_t from, const std::vector<std::string>& after,
               std::size_t at)
{
    if (before.size() - from != after.size() - at)
        return false;
    for (std::size_t i = from; i < before.size(); ++i) {
        if (!sameLine(before[i], after[at + i - from], i + 1 == before.size()))
            return false;
    }
    return true;
}

// The write changed exactly one line into `entry`, inserted `entry` as one line, or appended the
// section line and `entry`.
bool changedByOneEntry(const std::vector<std::string>& before, const std::vector<std::string>& after,
                       const std::string& sectionLine, const std::string& entry)
{
    std::size_t i = 0;
    while (i < before.size() && i < after.size() && sameLine(before[i], after[i], i + 1 == before.size()))
        ++i;
    if (i == before.size() && after.size() == before.size())
        return std::find(after.begin(), after.end(), entry) != after.end();   // replaced by the same text
    if (i == before.size() && after.size() == before.size() + 2)
        return after[i] == sectionLine && after[i + 1] == entry;
    if (i == before.size() && after.size() == before.size() + 1)
        return after[i] == entry;
    if (i == after.size() || after[i] != entry)
        return false;
    // Replaced in place (even by the same text), or inserted in front of the rest.
    return sameLines(before, i + 1, after, i + 1) || sameLines(before, i, after, i + 1);
}

// The part of a value that a write keeps: everything before its first line break or NUL.
std::string firstLine(const std::string& value)
{
    return value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
}

// What a read gives for a value written as `value`: its first line, trimmed, without one pair of
// matching quotes around it, with invalid UTF-8 replaced.
std::string expectedRead(const std::string& value)
{
    std::string v = trimmed(firstLine(value));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return platform::sanitizeUtf8(v);
}

constexpr std::size_t kNoLimit = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const std::string section = name(in.until('\x01'));
    const std::string key = name(in.until('\x01'));
    const std::string otherKey = name(in.until('\x01'));
    const std::string value(in.until('\x01'));
    const std::string file(in.rest());

    static const ScratchFolder folder;
    const std::string path = (folder.path() / "Orvane.ini").string();
    FUZZ_CHECK(platform::writeWholeFile(path, file));
    // Values read are valid UTF-8, so the byte FF as the default tells a missing key apart.
    const std::string otherBefore = platform::profileString(section, otherKey, "\xff", kNoLimit, path);
    const std::string elsewhereBefore = platform::profileString(otherKey, key, "\xff", kNoLimit, path);

    FUZZ_CHECK(platform::writeProfileString(section, key, value, path));

    const std::string expected = expectedRead(value);
    FUZZ_CHECK(platform::profileString(section, key, "\xff", kNoLimit, path) == expected);
    FUZZ_CHECK(platform::profileString(otherCase(section), otherCase(key), "\xff", kNoLimit, path) == expected);
    if (!sameName(otherKey, key))
        FUZZ_CHECK(platform::profileString(section, otherKey, "\xff", kNoLimit, path) == otherBefore);
    if (!sameName(otherKey, section))
        FUZZ_CHECK(platform::profileString(otherKey, key, "\xff", kNoLimit, path) == elsewhereBefore);

    const std::string after = platform::readWholeFile(path).value_or("");
    FUZZ_CHECK(changedByOneEntry(lines(file), lines(after), "[" + section + "]", key + "=" + firstLine(value)));

    // Integers are the value's leading digits.
    const int number = platform::profileInt(section, key, -1, path);
    FUZZ_CHECK(number >= 0);
    if (!expected.empty() && expected.size() < 9 && expected.find_first_not_of("0123456789") == std::string::npos)
        FUZZ_CHECK(number == std::stoi(expected));
    return 0;
}
