#include "pickwren/net/mac_address.h"

#include "platform/errors.h"
#include "platform/network_adapters.h"

#include <cstdio>
#include <vector>

namespace pickwren {

namespace {

// The adapter list was read into room for five adapters; a PC with more reported an overflow.
constexpr std::size_t kMaxAdapters = 5;

} // namespace

std::string MacAddressText()
{
    const std::vector<platform::NetworkAdapter> adapters = platform::networkAdapters();
    char text[32];
    if (adapters.empty() || adapters.size() > kMaxAdapters) {
        const std::uint32_t code = adapters.empty() ? platform::ERROR_NO_DATA : platform::ERROR_BUFFER_OVERFLOW;
        std::snprintf(text, sizeof text, "Error : %u ", static_cast<unsigned>(code));
    } else {
        const auto& a = adapters.front().address;
        std::snprintf(text, sizeof text, "%02X.%02X.%02X.%02X.%02X.%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    }
    return text;
}

} // namespace pickwren
