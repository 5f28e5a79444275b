// The packet codec on hostile text: decoding always gives valid UTF-8 and keeps valid text as it
// is; numbers convert as a base-10 strtol clamped to 32 bits; on a well-formed packet every field
// reads back as written, and setting or removing one field leaves the others as they were.

#include "common/packet.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        unsigned cp = 0;
        unsigned min = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if ((b & 0xE0) == 0xC0) {
            length = 2, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, cp = b & 0x07, min = 0x10000;
        } else {
            return false;
        }
        if (i + length > s.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// What a base-10 strtol gives for the text, clamped to the 32-bit range.
int referenceDecimal(std::string_view text)
{
    const std::string copy(text);   // strtol stops at the first NUL, as the codec stops at any non-digit
    const long long value = std::strtoll(copy.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// A field name the codec can hold unambiguously: no '<' or '>' of its own, not the packet's own
// marker, and no leading '/' (whose open marker would be another name's close marker).
std::string fieldName(FuzzInput& in)
{
    static const char* const known[] = {"GBN", "SEQ", "MSG", "CP", "P-WW", "P-HH", "WW", "HH", "URL", "ID", "A", "AB"};
    const std::size_t pick = in.below(16);
    if (pick < std::size(known))
        return known[pick];
    std::string name;
    for (char c : in.until('\x01')) {
        if (c != '<' && c != '>')
            name += c;
    }
    if (name == "PKT" || name.starts_with('/'))
        name = "X" + name;
    return name;
}

// A value without '<', so no value can contain a marker of any field.
std::string fieldValue(FuzzInput& in)
{
    std::string value;
    for (char c : in.until('\x02')) {
        if (c != '<')
            value += c;
    }
    return value;
}

// The structured half: a canonical packet built from fields, checked against a model in which a
// field's value is the first one added under its name.
void checkFields(FuzzInput& in)
{
    const int kind = static_cast<int>(in.byte()) - 128;
    Packet packet(kind);
    FUZZ_CHECK(packet.GetTagInt("GBN") == kind);
    std::vector<std::pair<std::string, std::string>> fields{{"GBN", std::to_string(kind)}};

    auto firstValue = [&fields](const std::string& name) -> const std::string* {
        for (const auto& [n, v] : fields) {
            if (n == name)
                return &v;
        }
        return nullptr;
    };
    auto checkAll = [&] {
        FUZZ_CHECK(packet.GetText().starts_with("<PKT>"));
        FUZZ_CHECK(packet.GetText().ends_with("</PKT>"));
        for (const auto& [name, value] : fields) {
            const std::string* first = firstValue(name);
            FUZZ_CHECK(packet.GetTag(name, "\x7f") == *first);
            FUZZ_CHECK(packet.GetTagInt(name, 7) == DecimalToInt(*first));
        }
    };

    for (int step = 0; step < 16 && !in.empty(); ++step) {
        const std::uint8_t op = in.byte() % 4;
        const std::string name = fieldName(in);
        if (op == 0) {
            const std::string value = fieldValue(in);
            packet.AddTag(name, value);
            fields.emplace_back(name, value);
        } else if (op == 1 || op == 2) {
            // Setting replaces every copy of the first value and adds the new one at the end.
            const std::string value = op == 1 ? fieldValue(in) : std::to_string(static_cast<int>(in.byte()) - 100);
            const std::string* first = firstValue(name);
            const std::string old = first ? *first : std::string();
            std::erase_if(fields, [&](const auto& f) { return f.first == name && (!first || f.second == old); });
            if (op == 1) {
                packet.SetTag(name, value);
            } else {
                packet.SetTagInt(name, DecimalToInt(value));
            }
            fields.emplace_back(name, value);
            FUZZ_CHECK(packet.GetTag(name) == *firstValue(name));
        } else {
            const std::string* first = firstValue(name);
            if (first) {
                const std::string old = *first;
                std::erase_if(fields, [&](const auto& f) { return f.first == name && f.second == old; });
            }
            packet.RemoveTag(name);
            if (!firstValue(name))
                FUZZ_CHECK(packet.GetTag(name, "none") == "none");
        }
        checkAll();
    }
}

// The raw half: any bytes as a received packet. Nothing may break, values come from the text, and
// the numbers follow strtol.
void checkRawText(std::string_view bytes)
{
    Packet packet;
    packet.FromUtf8(bytes.data(), bytes.size());
    const std::string& text = packet.GetText();
    FUZZ_CHECK(isValidUtf8(text));
    if (isValidUtf8(bytes))
        FUZZ_CHECK(text == bytes);
    FUZZ_CHECK(DecimalToInt(bytes) == referenceDecimal(bytes));

    // Decoded text never holds the byte FF, so it marks the default unmistakably.
    for (const char* name : {"GBN", "SEQ", "MSG", "P-WW", "PKT"}) {
        const std::string value = packet.GetTag(name, "\xff");
        FUZZ_CHECK(value == "\xff" || text.find(value) != std::string::npos);
        FUZZ_CHECK(packet.GetTagInt(name, 5) == (value == "\xff" ? 5 : referenceDecimal(value)));
    }
    const std::string before = text;
    const bool hasEnd = before.find("</PKT>") != std::string::npos;
    Packet copy = packet;
    copy.SetTag("SEQ", "77");
    // A field can only be added in front of an end marker; without one the text loses at most
    // the removed copies.
    if (!hasEnd)
        FUZZ_CHECK(copy.GetText().size() <= before.size());
    copy.RemoveTag("MSG");
    copy.SetTagInt("GBN", 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    if (in.byte() % 2 == 0)
        checkFields(in);
    else
        checkRawText(in.rest());
    return 0;
}
