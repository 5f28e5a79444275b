#include "pushsim/pickwren_service.h"

#include "embedded_file.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace pushsim {
namespace {

struct Route {
    const char* path;
    std::string_view file;
    const char* contentType;
};

constexpr Route kRoutes[] = {
    {"/pc/p00.aspx", "pickwren/p00.html", "text/html; charset=utf-8"},
    {"/pc/pc.js.aspx", "pickwren/pc.js", "text/javascript; charset=utf-8"},
    {"/pc/images/memo_11.png", "pickwren/images/memo_11.png", "image/png"},
    {"/pc/images/memo_12.png", "pickwren/images/memo_12.png", "image/png"},
    {"/pc/images/memo_13.png", "pickwren/images/memo_13.png", "image/png"},
    {"/setup/U001.aspx", "pickwren/U001.html", "text/html; charset=utf-8"},
};

std::string_view embedded(std::string_view name) {
    for (std::size_t i = 0; i < kEmbeddedFileCount; ++i) {
        if (kEmbeddedFiles[i].name == name) return kEmbeddedFiles[i].bytes;
    }
    // The build embeds every file the routes name; a miss is a build fault.
    throw std::logic_error("pushsim: no embedded file " + std::string(name));
}

}  // namespace

void installPickwrenService(WebServer& web) {
    for (const Route& route : kRoutes) {
        web.serve(route.path, std::string(embedded(route.file)), route.contentType);
    }
    // The main page's count of open pages: recorded like every request, answered with nothing.
    web.serve("/pc/seen.aspx", "", "image/gif", 204);
}

}  // namespace pushsim
