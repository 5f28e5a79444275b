/*
 * CTrayIcon keeps one notification record, data_, that is shared across its methods. Create fills
 * it and adds the icon. SetProgramIcon and Remove reuse the window and id stored there, so Create
 * must run first.
 */
#include "common/tray_icon.h"

#include "platform/resources.h"
#include "platform/text.h"

namespace {
constexpr std::uint32_t kIconId = 1;
constexpr int kProgramIcon = 128;
constexpr std::size_t kMaxTip = 127;
} // namespace

bool CTrayIcon::Create(platform::Handle owner, std::uint32_t callbackMessage, const std::string& tip)
{
    // Clearing the record first keeps an icon or flags from earlier use out of the new one.
    data_ = {};
    data_.window = owner;
    data_.id = kIconId;
    data_.flags = platform::NIF_MESSAGE | platform::NIF_ICON | platform::NIF_TIP;
    data_.callbackMessage = callbackMessage;
    // The tip is cut to at most kMaxTip bytes before the record is sent.
    data_.tip = platform::utf8Prefix(tip, kMaxTip);
    return platform::notifyIcon(platform::NotifyAction::Add, data_);
}

void CTrayIcon::SetProgramIcon()
{
    const auto icon = platform::currentResourceModule().find("ICON", kProgramIcon);
    // With only the icon flag set, Modify changes the picture and leaves the tip and callback as
    // they are. A missing resource sends empty icon bytes.
    data_.flags = platform::NIF_ICON;
    data_.icon = icon ? std::vector<unsigned char>(icon->begin(), icon->end()) : std::vector<unsigned char>{};
    platform::notifyIcon(platform::NotifyAction::Modify, data_);
}

void CTrayIcon::Remove()
{
    // Delete finds the icon by the window and id that Create stored. No other field matters here,
    // so the flags are cleared.
    data_.flags = 0;
    platform::notifyIcon(platform::NotifyAction::Delete, data_);
}
