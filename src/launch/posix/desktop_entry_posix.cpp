#include "launch/posix/desktop_entry.h"

#include "platform/posix/fd.h"

#include <fcntl.h>
#include <string_view>
#include <strings.h>
#include <unistd.h>

namespace {

constexpr std::size_t LargestEntry = 64 * 1024;

std::string Trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") + 1 - first);
}

// A string value's escapes (\s \n \t \r \\), which come before the Exec
// line's own quoting; any other backslash is left for that quoting.
std::string Unescaped(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\';
            out += value[i];
            break;
        }
    }
    return out;
}

// The Exec line's arguments: split at spaces outside double quotes; inside
// them a backslash takes the next of " ` $ \ as it is, outside them any
// next character. Field codes outside
// quotes are dropped, and an argument that was nothing but one goes with
// them; "%%" is a "%". Nothing when a quote is left open.
std::optional<std::vector<std::string>> SplitExec(const std::string& exec) {
    std::vector<std::string> argv;
    std::string arg;
    bool inArg = false; // something other than a field code was given
    bool quoted = false;
    const auto end = [&] {
        if (inArg)
            argv.push_back(arg);
        arg.clear();
        inArg = false;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                arg += exec[++i];
            } else {
                arg += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            end();
        } else if (c == '\\' && i + 1 < exec.size()) {
            // The format wants this quoted; menus take it as the shell does,
            // and Wine's own entries write their paths so.
            arg += exec[++i];
            inArg = true;
        } else if (c == '"') {
            quoted = inArg = true;
        } else if (c == '%' && i + 1 < exec.size()) {
            if (exec[++i] == '%') {
                arg += '%';
                inArg = true;
            }
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (quoted)
        return std::nullopt;
    end();
    return argv;
}

} // namespace

std::optional<TDesktopCommand> ParseDesktopEntry(const std::string& text) {
    bool inMain = false;
    std::optional<std::string> type, exec, path;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t eol = text.find('\n', at);
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = text.substr(at, eol - at);
        at = eol + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = Trimmed(line);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inMain || equals == std::string::npos)
            continue;
        const std::string key = Trimmed(line.substr(0, equals));
        const std::string value = Trimmed(line.substr(equals + 1));
        // A key given twice: the first counts.
        if (key == "Type" && !type)
            type = value;
        else if (key == "Exec" && !exec)
            exec = value;
        else if (key == "Path" && !path)
            path = value;
    }
    if (type != "Application" || !exec)
        return std::nullopt;
    std::optional<std::vector<std::string>> argv = SplitExec(Unescaped(*exec));
    if (!argv || argv->empty() || argv->front().empty())
        return std::nullopt;
    return TDesktopCommand{std::move(*argv), path ? Unescaped(*path) : std::string()};
}

std::optional<TDesktopCommand> ReadDesktopEntry(const std::string& path) {
    const TFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid())
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd.Get(), buffer, sizeof buffer);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > LargestEntry)
            return std::nullopt;
    }
    return ParseDesktopEntry(text);
}

bool IsDesktopEntryName(const std::string& path) {
    constexpr std::size_t n = sizeof ".desktop" - 1;
    return path.size() > n && strcasecmp(path.c_str() + path.size() - n, ".desktop") == 0;
}
