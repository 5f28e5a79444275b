#include "tacklet/web/custom_occ_manager.h"

#include "tacklet/web/custom_control_site.h"

namespace tacklet {

std::unique_ptr<platform::BrowserHost> CCustomOccManager::createHost(platform::Handle)
{
    return std::make_unique<CCustomControlSite>(m_bridge);
}

} // namespace tacklet
