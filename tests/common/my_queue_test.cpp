// The receive queue and the Tacklet framing: cutting at 0D 0A 00, the full-queue rules, the
// ring's wrap-around, and one appending and one popping thread at once.

#include "common/framing.h"
#include "common/my_queue.h"
#include "common/packet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

using namespace std::string_literals;

namespace {

// One step of a case: append bytes, pop (expecting a packet or nothing), or end a connection.
struct Op {
    // DropIncomplete and Clear stand for the ends of a connection. The cases show that the first
    // keeps complete packets while the second discards them too.
    enum Kind { Append, Pop, DropIncomplete, Clear } kind;
    std::string bytes;                 // Append: what arrives; Pop: the packet expected
    bool expectPacket = true;          // Pop only
    // When this is empty, run() expects Append to take every byte offered.
    std::optional<std::size_t> taken;  // Append only: how many bytes the queue takes, when not all
};
Op append(std::string bytes) { return {Op::Append, std::move(bytes), true, std::nullopt}; }
Op appendTaking(std::string bytes, std::size_t taken) { return {Op::Append, std::move(bytes), true, taken}; }
Op pops(std::string packet) { return {Op::Pop, std::move(packet), true, std::nullopt}; }
Op popsNothing() { return {Op::Pop, "", false, std::nullopt}; }
Op dropIncomplete() { return {Op::DropIncomplete, "", true, std::nullopt}; }
Op clear() { return {Op::Clear, "", true, std::nullopt}; }

// `usedAtEnd` is the number of bytes the queue still holds after the last step. It counts only
// what was taken, not what was offered.
struct Case {
    const char* name;
    std::size_t capacity;
    std::vector<Op> ops;
    std::size_t usedAtEnd;
};

// Each case builds a fresh queue of its own capacity, so no case sees another case's bytes.
// Failures carry the case name and the step index.
void run(const Case& c)
{
    CMyQueue queue(c.capacity);
    for (std::size_t i = 0; i < c.ops.size(); ++i) {
        const Op& op = c.ops[i];
        switch (op.kind) {
        case Op::Append:
            EXPECT_EQ(queue.Append(op.bytes.data(), op.bytes.size()), op.taken.value_or(op.bytes.size()))
                << c.name << ", step " << i;
            break;
        case Op::Pop: {
            // Pop returns std::nullopt when no complete frame is held. An empty string means a
            // terminator with nothing before it, and the cases keep the two apart.
            const std::optional<std::string> packet = queue.Pop();
            if (op.expectPacket)
                EXPECT_EQ(packet, op.bytes) << c.name << ", step " << i;
            else
                EXPECT_EQ(packet, std::nullopt) << c.name << ", step " << i;
            break;
        }
        case Op::DropIncomplete:
            queue.DropIncomplete();
            break;
        case Op::Clear:
            queue.Clear();
            break;
        }
    }
    EXPECT_EQ(queue.Used(), c.usedAtEnd) << c.name;
}

TEST(CMyQueue, CutsPacketsAtTheFullTerminatorOnly)
{
    constexpr std::size_t big = CMyQueue::kCapacity;
    // In the 16-byte cases, capacity counts the terminator bytes. For example, "0123456\r\n\0abc"
    // takes 13 bytes, so only 3 of "xyzw" fit; after "0123456" and its 3 terminator bytes are
    // popped, 10 bytes are free again.
    const Case cases[] = {
        {"a frame over several reads pops only once its terminator is in",
         big,
         {append("<PKT><GBN>3"), popsNothing(), append("</GBN></PKT>\r"), popsNothing(), append("\n"),
          popsNothing(), append("\0"s), pops("<PKT><GBN>3</GBN></PKT>"), popsNothing()},
         0},
        {"two frames in one read pop in order",
         big,
         {append("<PKT>1</PKT>\r\n\0<PKT>2</PKT>\r\n\0"s), pops("<PKT>1</PKT>"), pops("<PKT>2</PKT>"),
          popsNothing()},
         0},
        {"a terminator at the very front is an empty packet",
         big,
         {append("\r\n\0<PKT>x</PKT>\r\n\0"s), pops(""), pops("<PKT>x</PKT>"), popsNothing()},
         0},
        {"0D 0A without the zero byte is text",
         big,
         {append("line 1\r\nline 2\r\n"), popsNothing(), append("\0"s), pops("line 1\r\nline 2")},
         0},
        {"a zero byte without 0D 0A before it is text",
         big,
         {append("a\0b\n\0c\r\0d\r\n\0"s), pops("a\0b\n\0c\r\0d"s)},
         0},
        {"0D 0D 0A 00 keeps the first 0D",
         big,
         {append("a\r\r\n\0"s), pops("a\r")},
         0},
        {"fewer than three bytes never make a packet",
         big,
         {append("\n\0"s), popsNothing(), append("x"), popsNothing()},
         3},
        {"the bytes of a Korean character split across reads come out whole",
         big,
         {append("<PKT>\xEA"), popsNothing(), append("\xB0\x80</PKT>\r\n\0"s), pops("<PKT>가</PKT>")},
         0},
        {"a full queue keeps its complete packets and takes the rest once one is popped",
         16,
         {append("0123456\r\n\0abc"s), appendTaking("xyzw", 3), appendTaking("w", 0), pops("0123456"),
          append("w\r\n\0"s), pops("abcxyzw"), popsNothing()},
         0},
        {"filling the queue exactly is not an overflow",
         16,
         {append("0123456789abc\r\n\0"s), pops("0123456789abc")},
         0},
        {"a packet that fills the queue to its terminator is kept",
         16,
         {append("0123456789abc"), popsNothing(), appendTaking("\r\n\0x"s, 3), pops("0123456789abc"),
          append("x"), popsNothing()},
         1},
        {"a packet longer than the queue is dropped up to its terminator, the next one is kept",
         8,
         {append("discarded12345\r\n\0next\r\n\0"s), pops("next"), popsNothing()},
         0},
        {"the end of a dropped packet may begin in the bytes dropped first",
         8,
         {append("abcdefg\r"), append("\n\0ok\r\n\0"s), pops("ok"), append("abcdef\r\n"), append("\0ok\r\n\0"s),
          pops("ok"), append("abcdefgh"), append("\r\r\n"), append("\0ok\r\n\0"s), pops("ok")},
         0},
        {"0D 0A without the zero byte does not end a dropped packet",
         8,
         {append("abcdefgh\r\nxx\r\n\0"s), popsNothing(), append("ok\r\n\0"s), pops("ok")},
         0},
        {"the next connection's bytes are not taken for the rest of a dropped packet",
         8,
         {append("abcdefghij"), dropIncomplete(), append("ok\r\n\0"s), pops("ok"), append("abcdefghij"), clear(),
          append("ok\r\n\0"s), pops("ok")},
         0},
        {"packets and terminators that wrap around the end of the ring",
         16,
         {append("abcdefghijk\r\n\0"s), pops("abcdefghijk"),   // the next byte goes to index 14
          append("x\r\n\0"s), pops("x"),                      // 0D at 15, 0A 00 at 0 and 1
          append("0123456789\r\n\0"s), pops("0123456789"),    // indexes 2 to 14
          append("ABCDEFG"), append("HIJ\r\n\0"s), pops("ABCDEFGHIJ")},   // text from 15 on to 8
         0},
        {"ending a connection keeps complete packets and drops the unfinished one",
         big,
         {append("<PKT>1</PKT>\r\n\0<PKT>2</PKT>\r\n\0<PKT>unfin"s), dropIncomplete(), pops("<PKT>1</PKT>"),
          pops("<PKT>2</PKT>"), popsNothing()},
         0},
        {"ending a connection with only an unfinished packet empties the queue",
         big,
         {append("<PKT>unfinished\r\n"), popsNothing(), dropIncomplete(), append("\0"s), popsNothing()},
         1},
        {"ending a connection after a complete packet changes nothing",
         big,
         {append("a\r\n\0b\r\n\0"s), dropIncomplete(), pops("a"), pops("b")},
         0},
        {"clear discards complete packets as well",
         big,
         {append("a\r\n\0b"s), clear(), popsNothing(), append("c\r\n\0"s), pops("c")},
         0},
    };
    for (const Case& c : cases)
        run(c);
}

// 4000 reads of 1024 bytes fill exactly 4096000 bytes, and that is not yet an overflow. One more
// "\r" makes the unterminated packet longer than the queue, so its bytes are dropped and Used
// falls to 0. The following "\n\0" completes the terminator begun by the dropped 0D, so the packet
// after it, "a", is kept.
TEST(CMyQueue, HoldsExactly4096000BytesAndDropsAPacketLongerThanThat)
{
    CMyQueue queue;
    EXPECT_EQ(queue.Capacity(), 4096000u);
    const std::string read(1024, 'x');
    for (int i = 0; i < 4000; ++i)
        queue.Append(read.data(), read.size());
    EXPECT_EQ(queue.Used(), 4096000u);
    EXPECT_EQ(queue.Append("\r", 1), 1u);
    EXPECT_EQ(queue.Used(), 0u);
    EXPECT_EQ(queue.Append("\n\0a\r\n\0", 7), 7u);
    EXPECT_EQ(queue.Pop(), "a");
}

// The GUI thread's side while another thread appends: pops until `count` packets have come out,
// numbered 0, 1, 2 ... in their N field, each whole (with `text` in its T field, when given).
void popNumbered(CMyQueue& queue, int count, const std::optional<std::string>& text)
{
    // Busy-polls with a yield between empty pops, because the appender may not have delivered a
    // whole frame yet.
    for (int next = 0; next < count;) {
        const std::optional<std::string> packet = queue.Pop();
        if (!packet) {
            std::this_thread::yield();
            continue;
        }
        Packet decoded;
        decoded.FromUtf8(packet->data(), packet->size());
        // A missing or out-of-order N makes this ASSERT fail. The ASSERT returns from popNumbered
        // only, and the calling test then goes on to join the appender.
        ASSERT_EQ(decoded.GetTagInt("N", -1), next);
        if (text) {
            ASSERT_EQ(decoded.GetTag("T"), *text);
        }
        ++next;
    }
}

// What the socket event thread does with each read.
void appendAll(CMyQueue& queue, const char* bytes, std::size_t count, std::stop_token stop = {})
{
    // Offers what is left of the read after each partial take, and waits for room in between. A
    // stopped wait fails the test instead of looping forever.
    for (std::size_t taken = queue.Append(bytes, count); taken < count; taken += queue.Append(bytes + taken, count - taken))
        ASSERT_TRUE(queue.WaitForRoom(stop));
}

TEST(CMyQueue, AFullQueueHoldsTheAppenderUntilAPopAndLosesNothing)
{
    // 5 MB of packets through a queue of 4,096,000 bytes: the appender waits for the popper,
    // which takes its time, and every packet comes out once, in order.
    std::string wire;
    int packets = 0;
    // Each frame is a little over 2000 bytes, so the wire needs roughly 2600 frames to pass 5 MiB,
    // more than the queue can hold at once.
    while (wire.size() < 5 * 1024 * 1024)
        wire += EncodeFrame("<PKT><GBN>3</GBN><N>" + std::to_string(packets++) + "</N><T>" + std::string(2000, 'x') + "</T></PKT>");
    CMyQueue queue;
    std::thread appender([&] {
        for (std::size_t at = 0; at < wire.size(); at += 1024)
            appendAll(queue, wire.data() + at, std::min<std::size_t>(1024, wire.size() - at));
    });
    // The popper lets the queue fill up first: the appender has to wait for it, not discard.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The popper starts only once the queue is full or 10 seconds have passed. The next check then
    // fails if it is not full, rather than hanging.
    while (queue.Used() < queue.Capacity() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(queue.Used(), queue.Capacity());
    popNumbered(queue, packets, std::nullopt);
    appender.join();
    EXPECT_EQ(queue.Used(), 0u);
}

TEST(CMyQueue, AWaitForRoomEndsWhenStopped)
{
    CMyQueue queue(8);
    // "ab\r\n\0" takes 5 bytes and "cde" takes 3 more, which fills the 8-byte queue, so the final
    // "f" is refused and 8 is returned.
    EXPECT_EQ(queue.Append("ab\r\n\0cdef", 9), 8u);
    std::stop_source stop;
    std::optional<bool> result;
    std::thread waiter([&] { result = queue.WaitForRoom(stop.get_token()); });
    // The stop may come before or after the waiter starts waiting, and either way WaitForRoom must
    // return false.
    stop.request_stop();
    waiter.join();
    EXPECT_EQ(result, false);
    // With room there is no wait.
    EXPECT_EQ(queue.Pop(), "ab");
    // Popping "ab" frees 5 bytes, so the wait returns true at once even with a token that can
    // never be stopped.
    EXPECT_TRUE(queue.WaitForRoom({}));
}

TEST(CMyQueue, APopperSeesEveryPacketOfAConcurrentAppenderWholeAndInOrder)
{
    // The event thread appends reads cut at random places while the GUI thread pops.
    constexpr int kPackets = 20000;
    std::string wire;
    for (int i = 0; i < kPackets; ++i)
        wire += EncodeFrame("<PKT><GBN>3</GBN><N>" + std::to_string(i) + "</N><T>한글\r\n</T></PKT>");
    CMyQueue queue;
    std::thread appender([&] {
        // A fixed seed makes the random read lengths, from 1 to 1024 bytes, the same on every run.
        // This keeps a failure reproducible.
        std::mt19937 random(7);
        for (std::size_t at = 0; at < wire.size();) {
            const std::size_t count = std::min<std::size_t>(1 + random() % 1024, wire.size() - at);
            queue.Append(wire.data() + at, count);
            at += count;
        }
    });
    popNumbered(queue, kPackets, "한글\r\n");
    appender.join();
    // After the join, every byte has been appended and popped, so nothing complete and nothing
    // partial is left.
    EXPECT_EQ(queue.Pop(), std::nullopt);
    EXPECT_EQ(queue.Used(), 0u);
}

TEST(Framing, APacketGoesOutAsItsTextAnd0D0A00)
{
    Packet login(PKT_LOGIN);
    login.AddTagInt("P-ID", 0);
    login.AddTagInt("P-CP", 5);
    login.AddTagInt("P-REF", 0);
    login.AddTag("P-VER", "2.0");
    EXPECT_EQ(EncodeFrame(login.GetText()),
              "<PKT><GBN>1</GBN><P-ID>0</P-ID><P-CP>5</P-CP><P-REF>0</P-REF><P-VER>2.0</P-VER></PKT>\r\n\0"s);
    // The text goes out as its UTF-8 bytes. The CR LF inside it is kept, because only a CR LF
    // followed by a zero byte ends a frame.
    EXPECT_EQ(EncodeFrame("<PKT>한\r\n</PKT>"), "<PKT>\xED\x95\x9C\r\n</PKT>\r\n\0"s);
    // An empty text still gets the 3-byte terminator, which a receiver pops as an empty packet.
    EXPECT_EQ(EncodeFrame(""), "\r\n\0"s);
}

TEST(Framing, NothingIsSentWithoutAConnection)
{
    platform::TcpSocket none;
    std::atomic<int> connected{1};
    // Without an open socket, SendFrame returns -1 before sending and leaves the connected flag at
    // 1.
    EXPECT_EQ(SendFrame(none, connected, Packet(PKT_PING)), -1);
    EXPECT_EQ(connected.load(), 1);   // nothing was tried, so nothing failed
}

} // namespace
