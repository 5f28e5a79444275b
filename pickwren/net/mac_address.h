#pragma once
// The address a PC logs in with: the hardware address of its first network adapter as text.

#include <string>

namespace pickwren {

// The first adapter's address as "%02X.%02X.%02X.%02X.%02X.%02X" (for example
// "00.1A.2B.3C.4D.5E"), or "Error : %d " (the blank belongs to it) with 232 when the PC has no
// adapter and 111 when it has more than five. The server knows PCs by this text, and the error
// texts are what such PCs have always logged in with, so they keep their identity.
std::string MacAddressText();

} // namespace pickwren
