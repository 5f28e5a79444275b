#pragma once
// The Tacklet program's own resource table, embedded at build time from tacklet.manifest.

#include "platform/resources.h"

namespace tacklet {

// A C name, as the generated table has; the namespace only keeps it among the program's own names.
extern "C" const PlatformResourceTable* tacklet_resource_table();

} // namespace tacklet
