/*
 * Wraps a PushServer that uses Pickwren framing and answers each login packet itself before
 * passing events on. The observer installed by the constructor treats a packet whose GBN field
 * reads 1 as a login. It records a Login, using the client's own p_seq or else the next number
 * from a counter that starts at Options::firstNumber, and sends loginReply back on that
 * connection. The mutex-guarded State holds the logins, the caller's observer and the counter.
 * nextLogin hands out the recorded logins in order, waiting on a condition variable that the
 * observer signals after each login.
 */
#include "pushsim/pickwren_server.h"

#include "pushsim/pickwren_framing.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace pushsim {
namespace {

// The text between <tag> and </tag>, or nothing when the packet has no such
// field.
std::optional<std::string> field(std::string_view packet, std::string_view tag) {
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const std::size_t begin = packet.find(open);
    if (begin == std::string_view::npos) return std::nullopt;
    const std::size_t from = begin + open.size();
    const std::size_t end = packet.find(close, from);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(packet.substr(from, end - from));
}

// Leading digits, as the clients read numbers: "12x" is 12, "" is 0.
int number(const std::optional<std::string>& text) {
    // A missing field counts as 0, so a packet without GBN is never taken for a login.
    return text ? std::atoi(text->c_str()) : 0;
}

}  // namespace

struct PickwrenServer::State {
    explicit State(Options o) : options(std::move(o)), next(options.firstNumber) {}

    const Options options;
    mutable std::mutex mutex;
    std::condition_variable changed;
    PushServer::Observer observer;
    std::vector<Login> logins;
    std::size_t taken = 0;  // logins returned by nextLogin()
    int next;
};

PickwrenServer::PickwrenServer(Options options)
    : state_(std::make_unique<State>(std::move(options))),
      push_(std::make_unique<PickwrenFraming>()) {
    push_.setObserver([this](const PushServer::Event& event) {
        State* state = state_.get();
        if (event.kind == PushServer::Event::Kind::Packet && number(field(event.text, "GBN")) == 1) {
            Login login{event.connection, number(field(event.text, "p_seq")),
                        field(event.text, "p_rf").value_or(""),
                        field(event.text, "p_mac").value_or(""), 0};
            {
                std::lock_guard lock(state->mutex);
                // A client that sends p_seq 7 keeps 7 and leaves the counter alone. One that sends
                // 0 or no p_seq takes the counter: with firstNumber 1, it gets 1 and the next such
                // client gets 2.
                login.number = login.sentNumber != 0 ? login.sentNumber : state->next++;
                state->logins.push_back(login);
            }
            push_.sendTo(event.connection, loginReply(login.number));
            state->changed.notify_all();
        }
        // The observer is copied under the lock and called outside it, so the callback may itself
        // call setObserver or logins without blocking on this non-recursive mutex.
        PushServer::Observer observer;
        {
            std::lock_guard lock(state->mutex);
            observer = state->observer;
        }
        if (observer) observer(event);
    });
}

PickwrenServer::~PickwrenServer() = default;

PushServer& PickwrenServer::push() { return push_; }

void PickwrenServer::setObserver(PushServer::Observer observer) {
    std::lock_guard lock(state_->mutex);
    state_->observer = std::move(observer);
}

std::vector<PickwrenServer::Login> PickwrenServer::logins() const {
    std::lock_guard lock(state_->mutex);
    return state_->logins;
}

std::optional<PickwrenServer::Login> PickwrenServer::nextLogin(std::chrono::milliseconds timeout) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    // The predicate makes the wait false only when the timeout passes with no untaken login.
    // Because taken only grows, each login is returned once.
    if (!s.changed.wait_for(lock, timeout, [&] { return s.logins.size() > s.taken; })) return std::nullopt;
    return s.logins[s.taken++];
}

std::string PickwrenServer::loginReply(int number) const {
    const Options& o = state_->options;
    return "<PKT><GBN>1</GBN><p_seq>" + std::to_string(number) + "</p_seq><WW>" +
           std::to_string(o.width) + "</WW><HH>" + std::to_string(o.height) + "</HH><URL>" +
           o.mainPage + "</URL></PKT>";
}

}  // namespace pushsim
