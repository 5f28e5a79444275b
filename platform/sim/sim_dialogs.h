#pragma once
// Simulated message boxes, popup menus and dialogs: each is recorded and answered at once, by
// the answer the test scripted or by the default one; or, while the test holds boxes, a box or
// dialog waits in a modal loop of its own until the test answers it.

#include "../core/dialog_service.h"
#include "world_state.h"

namespace platform::sim {

class SimDialogs final : public DialogService {
public:
    explicit SimDialogs(World::State& state) : s_(state) {}

    int messageBox(Handle owner, const std::string& text, const std::string& caption, Buttons buttons) override;
    std::optional<std::uint32_t> trackMenu(const Menu& menu, Point at, Handle owner) override;
    int runDialog(const DialogTemplate& dialog, Handle owner) override;

private:
    // Spins a modal loop for the box until the test answers it; -1 when quit() ended the loop.
    int waitForAnswer(World::ModalBox shown, std::vector<int> accepted);

    World::State& s_;
};

} // namespace platform::sim
