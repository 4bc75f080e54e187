#pragma once

// The command texts around the helper service, built without Qt (they are built and tested the
// same way on Windows). Texts are UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talv {

class HelperServiceCommand final
{
public:
    // Characters a helper path may not hold: cmd expands "%" even inside quotes, a quote cannot
    // be carried inside a quoted path, "^" is refused with them, and control characters (which
    // no Windows path holds) would end or break the command.
    [[nodiscard]] static bool isSafePath(std::string_view path);

    // The parameters of the elevated cmd.exe that installs the helper service (<sc> is
    // "<systemFolder>\sc.exe", so the elevated chain never runs an sc.exe found in the working
    // folder or on the search path):
    //   /c [<sc> delete <name> /force && ]<sc> create <name> binPath= "\"<path>\"" start= auto
    //      && <sc> start <name>
    // The delete clause only when `deleteFirst` (the service exists). The path is written so that
    // cmd passes it through unchanged (its characters that cmd treats specially outside quotes are
    // escaped with "^") and sc receives it in quotes, so the service's program path is stored
    // quoted. nullopt when the path is empty or not safe, the name is not a plain word, or the
    // system folder is not an absolute path of letters, digits, "\", ":", ".", "_" and "-".
    [[nodiscard]] static std::optional<std::string>
    installParameters(bool deleteFirst, std::string_view serviceName, std::string_view helperPath,
                      std::string_view systemFolder);

    // The process ids of the lines of `netstat -ano` output that hold ":<port>" and "LISTENING",
    // in line order; a line whose last field is no number is skipped.
    [[nodiscard]] static std::vector<std::int64_t> listeningPids(std::string_view netstatOutput,
                                                                 std::uint16_t port);

    // Whether two Windows paths name the same file: separators "/" and "\" alike, ASCII letters
    // compared without case.
    [[nodiscard]] static bool samePath(std::string_view a, std::string_view b);
};

} // namespace talv
