#pragma once
// Starting other programs, and the operating system version that decides how. Called on the GUI
// thread only. Results are 0 or the error code the programs show.

#include <cstdint>
#include <string>

namespace platform {

class ProcessService {
public:
    virtual ~ProcessService() = default;

    virtual std::uint32_t startProgram(const std::string& commandLine, bool showWindow) = 0;
    virtual std::uint32_t startElevated(const std::string& file, const std::string& params) = 0;
    virtual std::uint32_t openWithDesktop(const std::string& target) = 0;
    virtual int osMajorVersion() = 0;
};

} // namespace platform
