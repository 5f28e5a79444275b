/*
 * A Reader walks one string_view with a cursor. document() reads one value through read(), which
 * looks at the next character and hands off to object(), array(), string(), the three literals or
 * number(), and then accepts only blanks after it. Arrays and objects share list() for the
 * brackets, commas and the empty case, so nested values recurse through read(). Every failure
 * comes back as an empty optional and spreads up unchanged.
 */
#pragma once

// A strict JSON reader for checking the service's answers: it accepts only
// what JSON allows (no raw control characters in strings, no trailing text),
// so a badly escaped answer fails to read.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testjson {

// One type serves every kind: only the fields that match kind are filled, and the rest keep their
// defaults. Object members sit in a sorted map, so their order in the text is lost.
struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;

    // The member `name`, or a null value when there is none.
    const Value& operator[](const std::string& name) const {
        // One shared null is returned for missing names, so lookups can chain, as in v["a"]["b"],
        // without checks.
        static const Value none;
        const auto found = members.find(name);
        return found == members.end() ? none : found->second;
    }
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Succeeds only when one value fills the whole text apart from blanks: "1 2" reads 1, stops at
    // the 2 and fails, and empty text fails too.
    std::optional<Value> document() {
        std::optional<Value> value = read();
        skipBlanks();
        if (!value || at_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    void skipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    // Consumes word only on an exact match; substr is cut short at the end, so a truncated text
    // just fails to match.
    bool take(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    std::optional<Value> read() {
        // Nesting deeper than 64 values fails the read, which bounds the recursion.
        if (++depth_ > 64) return std::nullopt;
        skipBlanks();
        std::optional<Value> value;
        if (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '{') value = object();
            else if (c == '[') value = array();
            else if (c == '"') {
                if (std::optional<std::string> s = string()) {
                    value = Value{};
                    value->kind = Value::Kind::String;
                    value->text = std::move(*s);
                }
            } else if (take("true") || take("false")) {
                value = Value{};
                value->kind = Value::Kind::Bool;
                // The literal just taken decides: after "true" the last character is 'e' and four
                // back is 't'; after "false" four back is 'a'.
                value->boolean = text_[at_ - 1] == 'e' && text_[at_ - 4] == 't';
            } else if (take("null")) {
                value = Value{};
            } else {
                // Anything else must be a number, so stray characters fail here.
                value = number();
            }
        }
        --depth_;
        return value;
    }

    // Accepts an optional minus, integer digits and an optional fraction, with no exponent or plus
    // sign: in "1e5" only 1 is read, and the leftover text fails the document.
    std::optional<Value> number() {
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        const std::size_t digits = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        if (at_ == digits) return std::nullopt;
        // Leading zeros are rejected: "0" and "0.5" pass, but "01" fails.
        if (text_[digits] == '0' && at_ - digits > 1) return std::nullopt;
        if (at_ < text_.size() && text_[at_] == '.') {
            const std::size_t fraction = ++at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            // A point needs at least one digit after it, so "1." fails.
            if (at_ == fraction) return std::nullopt;
        }
        Value value;
        value.kind = Value::Kind::Number;
        value.number = std::stod(std::string(text_.substr(start, at_ - start)));
        return value;
    }

    // Encodes one code point as one to four UTF-8 bytes; U+00E9 gives 0xC0|3 = 0xC3, then
    // 0x80|0x29 = 0xA9.
    static void appendUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xc0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xe0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        }
    }

    // Reads exactly four hex digits of either case; fewer than four left, or any other character,
    // fails.
    std::optional<std::uint32_t> hex4() {
        if (at_ + 4 > text_.size()) return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            value <<= 4;
            if (c >= '0' && c <= '9') value |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') value |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') value |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return std::nullopt;
        }
        return value;
    }

    // Expects the cursor on the opening quote and leaves it past the closing one. Bytes from 0x20
    // up are copied unchanged, so UTF-8 text passes through as is.
    std::optional<std::string> string() {
        ++at_;  // the opening quote
        std::string out;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return out;
            // The unsigned cast keeps bytes from 0x80 up from reading as negative and being
            // rejected.
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ == text_.size()) return std::nullopt;
            switch (const char e = text_[at_++]) {
            case '"': case '\\': case '/': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::optional<std::uint32_t> cp = hex4();
                if (!cp) return std::nullopt;
                if (*cp >= 0xd800 && *cp < 0xdc00) {
                    if (!take("\\u")) return std::nullopt;
                    const std::optional<std::uint32_t> low = hex4();
                    if (!low || *low < 0xdc00 || *low >= 0xe000) return std::nullopt;
                    cp = 0x10000 + ((*cp - 0xd800) << 10) + (*low - 0xdc00);
                } else if (*cp >= 0xdc00 && *cp < 0xe000) {
                    return std::nullopt;
                }
                appendUtf8(out, *cp);
                break;
            }
            default: return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Expects the cursor on the opening bracket and returns true past the closing one. A trailing
    // comma fails, because item() is then asked to read the closing bracket.
    template <typename Item>
    bool list(char close, Item item) {
        ++at_;
        skipBlanks();
        if (take(std::string_view(&close, 1))) return true;
        for (;;) {
            if (!item()) return false;
            skipBlanks();
            if (take(std::string_view(&close, 1))) return true;
            if (!take(",")) return false;
        }
    }

    std::optional<Value> array() {
        Value value;
        value.kind = Value::Kind::Array;
        const bool ok = list(']', [&] {
            std::optional<Value> item = read();
            if (item) value.items.push_back(std::move(*item));
            return item.has_value();
        });
        return ok ? std::optional<Value>(std::move(value)) : std::nullopt;
    }

    std::optional<Value> object() {
        Value value;
        value.kind = Value::Kind::Object;
        const bool ok = list('}', [&] {
            skipBlanks();
            if (at_ == text_.size() || text_[at_] != '"') return false;
            std::optional<std::string> name = string();
            skipBlanks();
            if (!name || !take(":")) return false;
            std::optional<Value> member = read();
            // A repeated name keeps its last value.
            if (member) value.members[*name] = std::move(*member);
            return member.has_value();
        });
        return ok ? std::optional<Value>(std::move(value)) : std::nullopt;
    }

    // Only a view: the text must outlive the Reader, while the values read own copies of their
    // strings.
    std::string_view text_;
    std::size_t at_ = 0;
    int depth_ = 0;
};

inline std::optional<Value> parse(std::string_view text) { return Reader(text).document(); }

}  // namespace testjson
