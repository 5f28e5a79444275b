#pragma once
// The Pickwren program's own resource table, embedded at build time from pickwren.manifest.

#include "platform/resources.h"

namespace pickwren {

// A C name, as the generated table has; the namespace only keeps it among the program's own names.
extern "C" const PlatformResourceTable* pickwren_resource_table();

} // namespace pickwren
