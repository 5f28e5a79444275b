#pragma once
// Simulated program starts: recorded, and answered by the result the test scripted or else by
// whether the program file exists.

#include "../core/process_service.h"
#include "world_state.h"

#include <optional>

namespace platform::sim {

class SimProcesses final : public ProcessService {
public:
    explicit SimProcesses(World::State& state) : s_(state) {}

    std::uint32_t startProgram(const std::string& commandLine, bool shown) override;
    std::uint32_t startElevated(const std::string& file, const std::string& params) override;
    std::uint32_t openWithDesktop(const std::string& target) override;
    int osMajorVersion() override { return s_.osMajor; }

private:
    std::optional<std::uint32_t> scripted();
    std::uint32_t result(const std::string& program);

    World::State& s_;
};

} // namespace platform::sim
