#pragma once
// The message loop of the GUI thread: posted and sent messages, window timers, run and quit, and
// modal loops.
//
// Every function here is for the GUI thread (the thread whose loop it is) only. Another thread
// posts through a PostTarget (post_target.h) taken for it on the GUI thread.
//
// Posted messages are delivered in the order they were posted. Timers are keyed by (window, id);
// setting an id that is already armed restarts it with the new period. Due timers fire after the
// posted messages that are waiting, ordered by deadline and then by the order they were set.
// Killing or re-arming a timer from inside any handler is safe.
//
// Loops nest: run() and runModal() spin loops of their own. A modal loop ends only itself, with
// the code given to endModal(); quit() ends every loop on the stack, and the outermost run()
// returns its code. Messages, timers and descriptor callbacks are served in whichever loop spins.

#include "platform/types.h"

#include <cstdint>

namespace platform {

// Milliseconds on the loop's clock: the virtual clock under simulation, the monotonic clock on a
// real desktop.
std::int64_t nowMs();

// Queues a message for `window`. Fails for a handle that names no window of this thread's loop
// (at the time of posting); a window destroyed before delivery drops its messages. A handle that
// findWindow() gave for another process's window hands the message to that process instead
// (publishWindow); it fails when that window cannot be reached now or the message is not one of
// the program's own (below WM_USER or above 0xBFFF). A message the window does not take is
// dropped there.
bool post(Handle window, std::uint32_t message, WParam wParam = 0, LParam lParam = 0);

// Calls the window's handler at once and returns its answer; 0 when the handle names no window.
LResult send(Handle window, std::uint32_t message, WParam wParam = 0, LParam lParam = 0);

// Arms timer `id` of `window` to fire WM_TIMER (wParam = id) every `periodMs` milliseconds
// (10 at the least).
bool setTimer(Handle window, std::uintptr_t id, std::uint32_t periodMs);
bool killTimer(Handle window, std::uintptr_t id);
bool hasTimer(Handle window, std::uintptr_t id);

// Runs the loop until quit() and returns the code given to quit().
int run();
void quit(int exitCode = 0);

// Runs a nested loop for `window` until endModal(window, code) and returns that code; -1 when
// quit() ended it, when the window is destroyed meanwhile, or when `window` names no window.
int runModal(Handle window);
// Ends the innermost modal loop of `window` with `code`; false when it has none.
bool endModal(Handle window, int code);

} // namespace platform
