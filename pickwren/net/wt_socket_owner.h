#pragma once
// What the push connection needs from the object that owns it (the main frame): the PC's identity
// for the login, where the settings are, and the handling of each packet the server sends.
//
// Threads: called on the connection's thread only.

#include <string>

namespace pickwren {

class CWTSocketOwner {
public:
    // The number the server gave this PC (0 before it gave one), as it stands now.
    virtual int ClientNumber() const = 0;
    // The PC's adapter address text (MacAddressText()).
    virtual std::string MacAddress() const = 0;
    // The settings file ("pm.ini" beside the program).
    virtual std::string SettingsPath() const = 0;
    // Handles one packet, "<PKT>" to "</PKT>", before the next one is cut.
    virtual void OnPacket(std::string packet) = 0;

protected:
    ~CWTSocketOwner() = default;
};

} // namespace pickwren
