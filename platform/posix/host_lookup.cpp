#include "../core/network_service.h"

#include "platform/errors.h"

#include <algorithm>

namespace platform {

KernelNetwork::~KernelNetwork()
{
    for (Worker& worker : workers_)
        worker.thread.join();
}

void KernelNetwork::lookUpHost(const std::string& host, LookupDone done)
{
    // Threads whose lookup has ended are joined here, so they do not pile up over a long run.
    std::erase_if(workers_, [](Worker& worker) {
        if (!worker.finished->load())
            return false;
        worker.thread.join();
        return true;
    });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([host, done = std::move(done), finished] {
        const std::optional<Ipv4Address> address = resolveIpv4(host);
        done(address, address ? 0 : lastError());
        finished->store(true);
    });
    workers_.push_back(Worker{std::move(thread), std::move(finished)});
}

} // namespace platform
