#pragma once

#include "pushsim/push_server.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pushsim {

// The push server of the Pickwren program on 127.0.0.1: a PushServer with
// the Pickwren framing that answers every login
//   <PKT><GBN>1</GBN><p_seq>n</p_seq><p_rf>r</p_rf><p_mac>m</p_mac></PKT>
// with a login reply that numbers the client (a new number when it sends 0,
// its own otherwise) and names its main page and that page's size. Nothing
// else is answered: keep-alives and every other packet are only recorded,
// and a test or the demo sends what it wants through push().
//
// Every method may be called from any thread.
class PickwrenServer {
public:
    static constexpr std::uint16_t kDefaultPort = 8088;

    struct Options {
        std::string mainPage;        // the login reply's URL
        int width = 540;             // WW
        int height = 710;            // HH
        int firstNumber = 1001;      // the first number handed out for p_seq 0
    };

    struct Login {
        std::size_t connection;
        int sentNumber;              // p_seq as the client sent it
        std::string rf;              // p_rf
        std::string mac;             // p_mac
        int number;                  // p_seq of the reply
    };

    explicit PickwrenServer(Options options);
    ~PickwrenServer();

    PickwrenServer(const PickwrenServer&) = delete;
    PickwrenServer& operator=(const PickwrenServer&) = delete;

    // The scripting of the connection: listen, send, sendRaw, closeClient,
    // nextPacket (logins included) and so on. Its observer belongs to this
    // object; use setObserver() below instead.
    PushServer& push();

    // Called for every event after the server's own handling (a login is
    // answered before its Packet event is observed), as PushServer says.
    void setObserver(PushServer::Observer observer);

    std::vector<Login> logins() const;
    // The next login that no earlier call returned, waiting for it when it
    // has not arrived yet.
    std::optional<Login> nextLogin(std::chrono::milliseconds timeout);

    // The login reply for client number `number`.
    std::string loginReply(int number) const;

private:
    struct State;
    std::unique_ptr<State> state_;
    // Last, so that it stops first: its events still reach the state.
    PushServer push_;
};

}  // namespace pushsim
