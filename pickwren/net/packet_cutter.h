#pragma once
// The receive side of the Pickwren push connection: the bytes of each receive go in, complete
// packets come out. The server's stream has no length fields and no terminators; a packet is
// the text from a "<PKT>" to the first "</PKT>" after it, and whatever stands between packets is
// ignored.
//
// Bytes are decoded from UTF-8 with invalid sequences replaced by U+FFFD. A character whose bytes
// are split across two receives is held back and decoded whole, so the text is the same however
// the stream was cut into receives.
//
// The text that waits for its "</PKT>" is bounded: a packet longer than kMaxPacket is dropped
// (up to and including its "</PKT>") and the packets after it are cut as usual, so a peer that
// never ends a packet cannot make the program hold more than that. Text outside packets is
// dropped as soon as it arrives. Each search resumes where the previous one stopped, so a
// packet that arrives in many receives is searched once, and cutting many packets from one
// receive copies only the packets.
//
// Threads: one object belongs to the thread of its connection.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pickwren {

class PacketCutter {
public:
    // The longest packet, markers included, in bytes of UTF-8 text. The largest messages carry
    // whole HTML fragments of some kilobytes.
    static constexpr std::size_t kMaxPacket = std::size_t{1} << 20;

    // Receives one packet, "<PKT>" to "</PKT>". It must not destroy the cutter.
    using Handler = std::function<void(std::string packet)>;

    explicit PacketCutter(std::size_t maxPacket = kMaxPacket);

    // Takes the bytes of one receive and hands every packet they complete to `onPacket`, one at a
    // time in stream order, each after the previous call returned. An exception from `onPacket`
    // (or from decoding) does not propagate: it empties the received text, so the packets still
    // in it are lost, and the next bytes are cut afresh.
    void Feed(std::string_view bytes, const Handler& onPacket);

    // Forgets the received text and the bytes of a split character.
    void Clear();

    // The decoded text that may still become part of a packet.
    const std::string& ReceivedText() const { return text_; }

private:
    void Decode(std::string_view bytes);
    std::size_t Cut(const Handler& onPacket);
    void DropText();

    const std::size_t maxPacket_;
    std::string carry_;         // the first bytes of a character that the next receive completes
    std::string text_;
    std::size_t searched_ = 0;  // text_ before this holds no "</PKT>" still to be found
    bool discarding_ = false;   // text_ belongs to a packet that is too long, until its "</PKT>"
};

} // namespace pickwren
