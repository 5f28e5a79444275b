/*
 * Records each start request in the world and answers it with the next scripted code, or else by
 * whether the program file exists. Desktop opens succeed unless a code is scripted.
 */
#include "sim_processes.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"

namespace platform::sim {

std::uint32_t SimProcesses::startProgram(const std::string& commandLine, bool shown)
{
    s_.starts.push_back({World::Start::Kind::Program, commandLine, "", shown});
    // Only the first word of the split command line is checked as the program file.
    const auto args = splitCommandLine(commandLine);
    return result(args.empty() ? std::string() : args.front());
}

std::uint32_t SimProcesses::startElevated(const std::string& file, const std::string& params)
{
    s_.starts.push_back({World::Start::Kind::Elevated, file, params, true});
    return result(file);
}

std::uint32_t SimProcesses::openWithDesktop(const std::string& target)
{
    s_.starts.push_back({World::Start::Kind::Desktop, target, "", true});
    // The desktop target is not checked on disk.
    return scripted().value_or(0);
}

// Each request consumes one scripted code, in the order the codes were scripted.
std::optional<std::uint32_t> SimProcesses::scripted()
{
    if (s_.startResults.empty())
        return std::nullopt;
    const std::uint32_t code = s_.startResults.front();
    s_.startResults.pop_front();
    return code;
}

std::uint32_t SimProcesses::result(const std::string& program)
{
    if (auto code = scripted())
        return *code;
    return fileExists(program) ? 0 : ERROR_FILE_NOT_FOUND;
}

} // namespace platform::sim
