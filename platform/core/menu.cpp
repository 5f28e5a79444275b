// Menu resources, and popup menus shown by the backend's dialogs.

#include "platform/menu.h"

#include "context.h"
#include "platform/loop.h"
#include "platform/messages.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "resource_lines.h"

namespace platform {

std::optional<Menu> parseMenu(std::string_view resource)
{
    Menu menu;
    bool inPopup = false;
    bool ended = false;
    bool bad = false;
    forEachLine(resource, [&](std::string_view keyword, std::string_view rest) {
        // Only one POPUP is allowed; a second one, or an ITEM, SEPARATOR or END before it, falls
        // to the rejecting branch.
        if (keyword == "POPUP" && !inPopup) {
            inPopup = true;
            menu.name = sanitizeUtf8(rest);
        } else if (keyword == "ITEM" && inPopup) {
            long long id = 0;
            MenuItem item;
            // Ids run from 1 to 0xFFFF: "ITEM 0 Open" and "ITEM 70000 Open" both reject the menu.
            if (!numberAndText(rest, id, item.caption) || id <= 0 || id > 0xFFFF) {
                bad = true;
                return false;
            }
            item.id = static_cast<std::uint32_t>(id);
            menu.items.push_back(std::move(item));
        } else if (keyword == "SEPARATOR" && inPopup) {
            menu.items.push_back(MenuItem{0, "", true, false});
        } else if (keyword == "END" && inPopup) {
            // END finishes the popup and asks for no more lines.
            ended = true;
            return false;
        } else {
            bad = true;
            return false;
        }
        return true;
    });
    // A resource without END yields nothing, even when every item in it parsed.
    if (bad || !ended)
        return std::nullopt;
    return menu;
}

std::optional<Menu> loadMenu(int id)
{
    const auto resource = currentResourceModule().find("MENU", id);
    return resource ? parseMenu(*resource) : std::nullopt;
}

bool checkMenuItem(Menu& menu, std::uint32_t id, bool checked)
{
    for (MenuItem& item : menu.items) {
        // Separators are skipped, and only the first item with a matching id changes.
        if (!item.separator && item.id == id) {
            item.checked = checked;
            return true;
        }
    }
    return false;
}

bool trackPopupMenu(const Menu& menu, Point at, Handle owner)
{
    const auto chosen = Context::current().services().dialogs.trackMenu(menu, at, owner);
    if (!chosen)
        return false;
    // The chosen id arrives as a WM_COMMAND's wParam with lParam 0, queued rather than sent, so it
    // is handled after the menu call returns.
    post(owner, WM_COMMAND, *chosen, 0);
    return true;
}

} // namespace platform
