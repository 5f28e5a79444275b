/*
 * Cleans, measures, cuts and converts UTF-8 text. sanitizeUtf8 copies ASCII runs whole, checks
 * every other sequence with validSequence, and puts kReplacement in place of each byte that starts
 * no valid sequence. utf8Length and utf8Prefix count characters by their lead bytes, meaning every
 * byte not of the form 10xxxxxx. convertCharset feeds the text through iconv in fixed-size chunks.
 * toLocaleCharset uses it to reach the locale's codeset, but returns the text unchanged for the
 * UTF-8 names it checks, for an empty name and for the ASCII locale name.
 */
#include "platform/text.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace platform {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one.
std::size_t validSequence(std::string_view s)
{
    // Precondition: `s` is not empty. sanitizeUtf8 calls this only on a non-empty view whose first
    // byte is not ASCII.
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80)
        return 1;
    std::size_t length;
    unsigned min;
    unsigned cp;
    // 0xC0 and 0xC1 are left out because they could only encode values below 0x80 in two bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        min = 0x80;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        min = 0x800;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        min = 0x10000;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the input is invalid, so each of its bytes is replaced on
    // its own.
    if (s.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        // For example, E2 82 AC: cp starts at 0x2. Then (0x2<<6)|0x02 = 0x82, and (0x82<<6)|0x2C =
        // 0x20AC, which is at least 0x800, so the length is 3.
        cp = (cp << 6) | (b & 0x3F);
    }
    // This refuses overlong forms (E0 80 80 gives 0, below 0x800), UTF-16 surrogate values, and
    // values above 0x10FFFF (F4 90 80 80).
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string sanitizeUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        // Runs of ASCII, most of what arrives, are copied whole rather than byte by byte.
        std::size_t ascii = 0;
        while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80)
            ++ascii;
        if (ascii > 0) {
            out.append(bytes.substr(0, ascii));
            bytes.remove_prefix(ascii);
            continue;
        }
        const std::size_t n = validSequence(bytes);
        // Only one byte is dropped before scanning resumes. A trailing E2 82 therefore yields two
        // replacements: E2 is too short, and 82 is not a lead byte.
        if (n == 0) {
            out += kReplacement;
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
    }
    return out;
}

// On valid UTF-8 this is the number of code points. Stray continuation bytes are not counted.
std::size_t utf8Length(std::string_view text)
{
    std::size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// Returns the bytes before the (count+1)-th lead byte, so the last character keeps its
// continuation bytes. For example, "héllo" with count 2 stops at 'l' (byte 3) and gives "hé". A
// count of 0 gives an empty result unless the text starts with continuation bytes. A text with no
// more than `count` characters comes back whole.
std::string utf8Prefix(std::string_view text, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count)
                return std::string(text.substr(0, i));
            ++seen;
        }
    }
    return std::string(text);
}

std::optional<std::string> convertCharset(std::string_view text, const char* from, const char* to)
{
    // iconv_open takes the target codeset first. An unknown name in either argument makes it fail.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[4096];
    bool ok = true;
    // E2BIG only means the buffer filled up, so the loop appends the output and goes again. Any
    // other error, such as an invalid or incomplete input sequence, ends the conversion as a
    // failure.
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    if (ok) {
        char* o = buffer;
        std::size_t outLeft = sizeof buffer;
        // A call with null input flushes any pending shift sequence, so that stateful target
        // encodings end in their initial state.
        iconv(cd, nullptr, nullptr, &o, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
    }
    // The descriptor is closed on both the success and the failure paths. Empty text skips the
    // loop and only flushes.
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    return out;
}

std::optional<std::string> toLocaleCharset(std::string_view utf8)
{
    // The result depends on the locale the process has set. Null is treated as an empty name.
    const char* codeset = nl_langinfo(CODESET);
    const std::string_view name = codeset ? codeset : "";
    if (name == "UTF-8" || name == "utf8" || name.empty())
        return std::string(utf8);
    if (name == "ANSI_X3.4-1968") {
        // The C locale: ASCII only, but file names are bytes; keep UTF-8 rather than fail.
        return std::string(utf8);
    }
    // Only the exact spellings above are passed through. Any other name goes through iconv, which
    // gives nothing when the text cannot be represented in that codeset.
    return convertCharset(utf8, "UTF-8", codeset);
}

} // namespace platform
