/*
 * Checks MacAddressText against simulated adapter lists. With no adapters it returns "Error : 232
 * ", and with six it returns "Error : 111 ". With one to five adapters it prints the first
 * adapter's address as six upper-case two-digit hex bytes joined by dots.
 */
#include "pickwren/net/mac_address.h"

#include "platform/sim/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds an adapter whose address differs only in its last byte and whose name is "eth" plus that
// byte in decimal. Numbering from 0x5E makes the first adapter the one that ends in 5E.
platform::NetworkAdapter adapter(std::uint8_t last)
{
    return {"eth" + std::to_string(last), {0x00, 0x1A, 0x2B, 0x3C, 0x4D, last}};
}

TEST(MacAddressText, IsTheFirstAdaptersAddressOrAnErrorText)
{
    struct Case {
        std::size_t adapters;
        std::string text;
    };
    // With five or fewer adapters the text is the same, so only the first adapter counts. The case
    // with six adapters only shows that six give the 111 error text.
    const std::vector<Case> cases = {
        {0, "Error : 232 "},
        {1, "00.1A.2B.3C.4D.5E"},
        {5, "00.1A.2B.3C.4D.5E"},
        {6, "Error : 111 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.adapters) + " adapters");
        // Each case gets a new world, so no adapter list carries over from the case before.
        platform::sim::World world;
        std::vector<platform::NetworkAdapter> adapters;
        for (std::size_t i = 0; i < c.adapters; ++i)
            adapters.push_back(adapter(static_cast<std::uint8_t>(0x5E + i)));
        world.setNetworkAdapters(adapters);
        EXPECT_EQ(pickwren::MacAddressText(), c.text);
    }
}

TEST(MacAddressText, PrintsEveryByteAsTwoUpperCaseDigits)
{
    platform::sim::World world;
    world.setNetworkAdapters({{"enp3s0", {0xAB, 0x0C, 0xFF, 0x00, 0x01, 0xE0}}});
    EXPECT_EQ(pickwren::MacAddressText(), "AB.0C.FF.00.01.E0");
}

} // namespace
