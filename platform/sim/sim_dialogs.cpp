/*
 * Answers message boxes, menus and dialogs from the world's state: by a scripted answer, by a
 * default, or, while boxes are held, through a modal loop. Each call is recorded before any
 * waiting and updated by its index afterwards. waitForAnswer lists the box in openBoxes so that
 * the test can see it and answer it.
 */
#include "sim_dialogs.h"

#include "../core/context.h"

namespace platform::sim {

int SimDialogs::waitForAnswer(World::ModalBox shown, std::vector<int> accepted)
{
    // The box lives on this stack frame and openBoxes holds only its address, so it must be popped
    // after runModal returns. Boxes opened inside the loop push after it, which keeps the
    // innermost box last.
    World::State::OpenBox box{MessageLoop::Frame{}, std::move(shown), std::move(accepted)};
    s_.openBoxes.push_back(&box);
    const int code = s_.context->loop().runModal(box.frame);
    s_.openBoxes.pop_back();
    return code;
}

int SimDialogs::messageBox(Handle owner, const std::string& text, const std::string& caption, Buttons buttons)
{
    const bool ok = buttons == Buttons::Ok;
    // A scripted answer takes precedence over holding.
    if (!s_.answers.empty() || !s_.holdBoxes) {
        // The default answer is IDOK for an OK box and IDYES for a Yes/No box.
        int answer = ok ? IDOK : IDYES;
        if (!s_.answers.empty()) {
            answer = s_.answers.front();
            s_.answers.pop_front();
        }
        s_.boxes.push_back({owner, text, caption, buttons, answer});
        return answer;
    }
    // The index is used because boxes opened during the modal loop append to s_.boxes.
    const std::size_t index = s_.boxes.size();
    s_.boxes.push_back({owner, text, caption, buttons, 0});
    const int code = waitForAnswer({caption, text}, ok ? std::vector<int>{IDOK} : std::vector<int>{IDYES, IDNO});
    // A box that the end of the program closes counts as closed from its title bar.
    s_.boxes[index].answer = code < 0 ? (ok ? IDOK : IDNO) : code;
    return s_.boxes[index].answer;
}

std::optional<std::uint32_t> SimDialogs::trackMenu(const Menu& menu, Point at, Handle owner)
{
    std::optional<std::uint32_t> chosen;
    // With no choice left, nullopt is returned, meaning the menu was dismissed.
    if (!s_.menuChoices.empty()) {
        chosen = s_.menuChoices.front();
        s_.menuChoices.pop_front();
    }
    s_.menus.push_back({menu, at, owner, chosen});
    return chosen;
}

int SimDialogs::runDialog(const DialogTemplate& dialog, Handle owner)
{
    if (!s_.holdBoxes) {
        const int answer = dialog.buttons.empty() ? IDCANCEL : dialog.buttons.front().id;
        s_.dialogs.push_back({dialog, owner, answer});
        return answer;
    }
    std::string text;
    // IDCANCEL is always accepted for a held dialog, along with every button id it has.
    std::vector<int> accepted{IDCANCEL};
    for (const std::string& line : dialog.lines)
        text += (text.empty() ? "" : "\n") + line;
    for (const DialogButton& button : dialog.buttons)
        accepted.push_back(button.id);
    const std::size_t index = s_.dialogs.size();
    s_.dialogs.push_back({dialog, owner, 0});
    const int code = waitForAnswer({dialog.caption, text}, std::move(accepted));
    // A negative code means quit() ended the loop, which is recorded as IDCANCEL.
    s_.dialogs[index].answer = code < 0 ? IDCANCEL : code;
    return s_.dialogs[index].answer;
}

} // namespace platform::sim
