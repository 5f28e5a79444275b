// The command-line splitter used to start programs without a shell: arguments quoted the way
// Windows programs expect split back into exactly themselves, and splitting any line, quoting the
// pieces and splitting again gives the same pieces (no text can make the splitter disagree with
// itself about where an argument ends).

#include "platform/process.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// The program name is read without escapes: plain when it has no blank and does not start with a
// quote, in quotes when it has no quote of its own. A name with a blank and a quote cannot be
// written at all.
std::optional<std::string> quoteProgram(const std::string& program)
{
    const bool hasBlank = program.find_first_of(" \t") != std::string::npos;
    if (!program.empty() && !hasBlank && program.front() != '"')
        return program;
    if (program.find('"') != std::string::npos)
        return std::nullopt;
    return '"' + program + '"';
}

// An argument in quotes when it needs them; backslashes are doubled only where they precede a
// quote (an escaped one, or the closing one).
std::string quoteArgument(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    std::size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            out.append(2 * slashes + 1, '\\');
        } else {
            out.append(slashes, '\\');
        }
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, '\\');
    return out + '"';
}

std::optional<std::string> join(const std::vector<std::string>& args)
{
    if (args.empty())
        return std::string();
    auto line = quoteProgram(args.front());
    if (!line)
        return std::nullopt;
    for (std::size_t i = 1; i < args.size(); ++i)
        *line += ' ' + quoteArgument(args[i]);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    if (in.byte() % 2 == 0) {
        // Quote, then split: the arguments come back unchanged.
        std::vector<std::string> args;
        while (!in.empty())
            args.emplace_back(in.until('\x01'));
        const auto line = join(args);
        if (line)
            FUZZ_CHECK(platform::splitCommandLine(*line) == args);
    } else {
        // Split, quote, split: a fixed point after the first split. A first piece read from a
        // line can always be written again.
        const std::string line(in.rest());
        const auto args = platform::splitCommandLine(line);
        // Only quotes can make an empty argument.
        for (std::size_t i = 1; i < args.size(); ++i)
            FUZZ_CHECK(!args[i].empty() || line.find('"') != std::string::npos);
        const auto again = join(args);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(platform::splitCommandLine(*again) == args);
    }
    return 0;
}
