#pragma once
// The Pickwren program's own resource table, embedded at build time from pickwren.manifest.

#include "platform/resources.h"

extern "C" const PlatformResourceTable* pickwren_resource_table();
