#pragma once
// Starting other programs on a Linux desktop: without a shell, elevated through polkit, and with
// the desktop's default application. Called on the GUI thread only.

#include "../core/process_service.h"

#include <cstdint>
#include <string>

namespace platform::gtk {

class Programs final : public ProcessService {
public:
    // Splits the command line as Windows programs do and starts it without waiting. 0, or the
    // error code (ERROR_FILE_NOT_FOUND for a missing program).
    std::uint32_t startProgram(const std::string& commandLine, bool showWindow) override;

    // Starts `file` through pkexec with `params` split into arguments. Returns once the desktop
    // has decided: 0 when the program was started, ERROR_CANCELLED when authorisation was
    // declined or failed, ERROR_FILE_NOT_FOUND when `file` does not exist, ERROR_NOT_SUPPORTED
    // without pkexec. While the authorisation dialog is up, the GUI thread keeps handling
    // events, messages and timers, as it does for a modal dialog.
    std::uint32_t startElevated(const std::string& file, const std::string& params) override;

    // Opens a document or address with xdg-open. A target naming the old web browser, such as
    // "iexplore.exe http://host/page", opens the address in the default browser.
    std::uint32_t openWithDesktop(const std::string& target) override;

    int osMajorVersion() override;
};

} // namespace platform::gtk
