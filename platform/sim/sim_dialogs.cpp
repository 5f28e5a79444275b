#include "sim_dialogs.h"

namespace platform::sim {

int SimDialogs::messageBox(Handle owner, const std::string& text, const std::string& caption, Buttons buttons)
{
    int answer = buttons == Buttons::Ok ? IDOK : IDYES;
    if (!s_.answers.empty()) {
        answer = s_.answers.front();
        s_.answers.pop_front();
    }
    s_.boxes.push_back({owner, text, caption, buttons, answer});
    return answer;
}

std::optional<std::uint32_t> SimDialogs::trackMenu(const Menu& menu, Point at, Handle owner)
{
    std::optional<std::uint32_t> chosen;
    if (!s_.menuChoices.empty()) {
        chosen = s_.menuChoices.front();
        s_.menuChoices.pop_front();
    }
    s_.menus.push_back({menu, at, owner, chosen});
    return chosen;
}

int SimDialogs::runDialog(const DialogTemplate& dialog, Handle owner)
{
    const int answer = dialog.buttons.empty() ? IDCANCEL : dialog.buttons.front().id;
    s_.dialogs.push_back({dialog, owner, answer});
    return answer;
}

} // namespace platform::sim
