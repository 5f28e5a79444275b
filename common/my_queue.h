#pragma once
// The receive queue of the Tacklet push connection: the socket event thread appends the bytes it
// reads, the GUI thread pops them one complete packet (up to the terminator 0D 0A 00) at a time.
//
// The bytes live in a ring of fixed capacity, allocated once, so a pop copies out only the packet
// it returns and never moves the bytes behind it; and a pop remembers how far it searched, so
// waiting for a long packet's end does not search its beginning again and again. Every operation
// holds the queue's one lock for its whole work.
//
// A full queue never loses a complete packet: the appender stops and waits until the GUI thread
// has popped (the sender's side holds the rest meanwhile, as TCP does). Only text that can never
// become a packet is discarded: a full queue without any terminator holds the start of a packet
// longer than the queue, and that packet's bytes are dropped up to and including its terminator.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

class CMyQueue {
public:
    static constexpr std::size_t kCapacity = 4096000;

    // `capacity` is at least 3, the size of a terminator.
    explicit CMyQueue(std::size_t capacity = kCapacity);
    CMyQueue(const CMyQueue&) = delete;
    CMyQueue& operator=(const CMyQueue&) = delete;

    // Socket event thread: adds bytes behind the buffered ones and returns how many of `count` it
    // took. It takes fewer only when the queue is full and holds a complete packet; the caller then
    // waits with WaitForRoom and appends the rest.
    std::size_t Append(const char* bytes, std::size_t count);

    // Socket event thread: waits while Append could take nothing, until the GUI thread pops or
    // clears or `stop` is requested. False when stopped.
    bool WaitForRoom(std::stop_token stop);

    // GUI thread: the oldest complete packet without its terminator (it may be empty), or nothing
    // while no terminator is buffered. A terminator is the first 0D 0A 00 in the buffered bytes,
    // so 0D 0A alone, or 00 alone, is part of a packet's text.
    std::optional<std::string> Pop();

    // Either thread: discards every buffered byte, and ends the dropping of an over-long packet.
    void Clear();

    // Either thread, when a connection ends: discards the bytes behind the last terminator, the
    // start of a packet whose end will never come, and keeps the complete packets for popping;
    // the next connection's bytes are not taken for the rest of an over-long packet.
    void DropIncomplete();

    std::size_t Used() const;
    std::size_t Capacity() const { return capacity_; }

private:
    char At(std::size_t offset) const;   // the byte `offset` places behind the oldest
    bool EndsTerminator(std::size_t offset) const;
    void CopyOut(std::size_t count, char* out) const;
    // The offset of the first terminator's last byte, if one is buffered.
    std::optional<std::size_t> FindTerminator();
    // Drops bytes of an over-long packet up to and including its terminator; how many it took.
    std::size_t SkipOverlong(const char* bytes, std::size_t count);
    void Reset();

    mutable std::mutex lock_;
    std::condition_variable_any popped_;   // signalled when bytes leave the queue
    const std::size_t capacity_;
    const std::unique_ptr<char[]> buffer_;
    std::size_t head_ = 0;      // index of the oldest byte in buffer_
    std::size_t used_ = 0;
    // Offsets below this have been searched already and end no terminator.
    std::size_t searched_ = 0;
    // While set, appended bytes belong to a packet longer than the queue and are dropped;
    // `skipMatched_` counts the terminator's bytes seen at the end of the dropped ones.
    bool skipping_ = false;
    std::size_t skipMatched_ = 0;
};
