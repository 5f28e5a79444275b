#pragma once
// The simulated desktop the Pickwren tests run the program in: a 1920 x 1080 screen, one network
// adapter and the program's own resources, with its file named "pickwren".

#include "pickwren/resources/resources.h"
#include "platform/sim/world.h"

#include <memory>

inline platform::sim::World::Options PickwrenWorldOptions()
{
    platform::sim::World::Options o;
    o.screen = {0, 0, 1920, 1080};
    o.programResources = pickwren::pickwren_resource_table();
    o.programName = "pickwren";
    return o;
}

inline std::unique_ptr<platform::sim::World> PickwrenWorld()
{
    auto world = std::make_unique<platform::sim::World>(PickwrenWorldOptions());
    world->setNetworkAdapters({{"eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}});
    return world;
}
