// Dialog resources, run modally by the backend's dialogs.

#include "platform/dialog.h"

#include "context.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "resource_lines.h"

namespace platform {

std::optional<DialogTemplate> parseDialog(std::string_view resource)
{
    DialogTemplate dialog;
    bool bad = false;
    // Every line must be one of the four keywords; anything else, or ICON or BUTTON without a
    // leading whole number, rejects the whole resource.
    forEachLine(resource, [&](std::string_view keyword, std::string_view rest) {
        long long number = 0;
        std::string text;
        if (keyword == "CAPTION") {
            // A second CAPTION line replaces the first.
            dialog.caption = sanitizeUtf8(rest);
        } else if (keyword == "TEXT") {
            dialog.lines.push_back(sanitizeUtf8(rest));
        } else if (keyword == "ICON" && numberAndText(rest, number, text)) {
            // The text after the icon number is parsed but dropped.
            dialog.icon = static_cast<int>(number);
        } else if (keyword == "BUTTON" && numberAndText(rest, number, text)) {
            // Buttons keep the order they have in the resource.
            dialog.buttons.push_back(DialogButton{static_cast<int>(number), text});
        } else {
            bad = true;
            return false;
        }
        return true;
    });
    if (bad)
        return std::nullopt;
    return dialog;
}

int showDialog(int id, Handle owner)
{
    const auto resource = currentResourceModule().find("DIALOG", id);
    // A missing resource and one that fails to parse both end in -1 without showing anything.
    const auto dialog = resource ? parseDialog(*resource) : std::nullopt;
    if (!dialog)
        return -1;
    return Context::current().services().dialogs.runDialog(*dialog, owner);
}

} // namespace platform
