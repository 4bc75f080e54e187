#include "platform/helper_service_command.h"

#include <algorithm>
#include <charconv>

namespace talv {

namespace {

bool isPlainWord(std::string_view word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// "C:\\Windows\\System32": a drive, then only characters that cmd reads literally without quotes.
bool isPlainFolder(std::string_view folder)
{
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (folder.size() < 3 || !isLetter(folder[0]) || folder[1] != ':' || folder[2] != '\\')
        return false;
    return std::all_of(folder.begin(), folder.end(), [&](char c) {
        return isLetter(c) || (c >= '0' && c <= '9') || c == '\\' || c == ':' || c == '.' ||
               c == '_' || c == '-';
    });
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> result;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        const size_t start = at;
        while (at < line.size() && !isBlank(line[at]))
            ++at;
        if (at > start)
            result.push_back(line.substr(start, at - start));
    }
    return result;
}

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

char folded(char c)
{
    if (c == '/')
        return '\\';
    if (c >= 'A' && c <= 'Z')
        return char(c - 'A' + 'a');
    return c;
}

} // namespace

bool HelperServiceCommand::isSafePath(std::string_view path)
{
    if (path.empty())
        return false;
    return std::none_of(path.begin(), path.end(), [](char c) {
        return c == '%' || c == '"' || c == '^' || (static_cast<unsigned char>(c) < 0x20) ||
               c == 0x7f;
    });
}

std::optional<std::string> HelperServiceCommand::installParameters(bool deleteFirst,
                                                                   std::string_view serviceName,
                                                                   std::string_view helperPath,
                                                                   std::string_view systemFolder)
{
    if (!isPlainWord(serviceName) || !isSafePath(helperPath) || endsWith(helperPath, "\\") ||
        endsWith(helperPath, "/") || !isPlainFolder(systemFolder))
        return std::nullopt;
    const std::string name(serviceName);
    std::string sc(systemFolder);
    if (!endsWith(sc, "\\"))
        sc += '\\';
    sc += "sc.exe";

    // cmd reads "\"" as a quote that opens and one that closes its quoted text, so the path
    // itself lies outside cmd's quotes: its characters that cmd acts on there are escaped. sc
    // then reads "\"<path>\"" as one argument: the path in quotes.
    std::string path;
    for (const char c : helperPath) {
        if (c == '&' || c == '|' || c == '<' || c == '>' || c == '(' || c == ')')
            path.push_back('^');
        path.push_back(c);
    }

    std::string parameters = "/c ";
    if (deleteFirst)
        parameters += sc + " delete " + name + " /force && ";
    parameters += sc + " create " + name + " binPath= \"\\\"" + path + "\\\"\" start= auto && " +
                  sc + " start " + name;
    return parameters;
}

std::vector<std::int64_t> HelperServiceCommand::listeningPids(std::string_view netstatOutput,
                                                              std::uint16_t port)
{
    const std::string portTail = ":" + std::to_string(port);
    std::vector<std::int64_t> pids;
    size_t start = 0;
    while (start <= netstatOutput.size()) {
        size_t end = netstatOutput.find('\n', start);
        if (end == std::string_view::npos)
            end = netstatOutput.size();
        const std::string_view line = netstatOutput.substr(start, end - start);
        start = end + 1;
        if (line.find("LISTENING") == std::string_view::npos)
            continue;
        const std::vector<std::string_view> parts = fields(line);
        // Proto, local address, foreign address, state, PID: the port must be the local one.
        if (parts.size() < 3 || !endsWith(parts[1], portTail))
            continue;
        const std::string_view last = parts.back();
        std::int64_t pid = 0;
        const auto [rest, error] = std::from_chars(last.data(), last.data() + last.size(), pid);
        if (error != std::errc() || rest != last.data() + last.size() || pid <= 0)
            continue;
        pids.push_back(pid);
    }
    return pids;
}

bool HelperServiceCommand::samePath(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return folded(x) == folded(y);
           });
}

} // namespace talv
