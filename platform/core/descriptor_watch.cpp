/*
 * Free functions that pass a descriptor's callback to, or drop it from, the watch table of the
 * calling thread's loop.
 */
#include "platform/descriptor_watch.h"

#include "context.h"

namespace platform {

bool watchDescriptor(int fd, unsigned events, DescriptorCallback callback)
{
    return Context::current().loop().watches().watch(fd, events, std::move(callback));
}

bool unwatchDescriptor(int fd) { return Context::current().loop().watches().unwatch(fd); }

} // namespace platform
