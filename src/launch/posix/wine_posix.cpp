#include "launch/posix/wine.h"

#include "platform/code_page.h"
#include "platform/posix/fd.h"
#include "platform/posix/process.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads up to size bytes at offset; the number read, or -1.
ssize_t ReadAt(int fd, void* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, static_cast<char*>(data) + done, size - done,
                                offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

std::uint32_t Little(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

bool Contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// Debian's script names its 32-bit loader in a line "wine32=/usr/lib/wine/wine".
std::optional<std::string> DebianWine32Loader(const std::string& script) {
    std::size_t pos = 0;
    while (pos < script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string::npos)
            end = script.size();
        std::string line = script.substr(pos, end - pos);
        pos = end + 1;
        line.erase(0, line.find_first_not_of(" \t"));
        if (!StartsWith(line, "wine32="))
            continue;
        std::string value = line.substr(7);
        value.erase(std::find_if(value.begin(), value.end(),
                                 [](char c) { return c == ' ' || c == '\t' || c == '#'; }),
                    value.end());
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // Only a plain path can be told; anything computed cannot.
        if (value.empty() || value.front() != '/' || value.find('$') != std::string::npos)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// The lines Wine prints while it sets a prefix up, and the one that says it
// is done; after that, the program itself starts.
bool IsSetUpLine(const std::string& line) {
    return StartsWith(line, "wine: created the configuration directory") ||
           StartsWith(line, "wine: configuration in ");
}
bool IsSetUpDone(const std::string& line) {
    return StartsWith(line, "wine: configuration in ") && Contains(line, "has been updated");
}

// What Wine prints when a program can't start: its loader's "err:module"
// lines (a DLL or the image that can't be loaded) and "wine: ..."
// complaints (which include a crash), start.exe's and cmd's reports. Other
// "err:" channels are left out: Wine prints them while games run normally
// (no display driver, no sound, its own services).
bool IsWineError(const std::string& line) {
    std::size_t hex = 0;
    while (hex < line.size() && std::isxdigit(static_cast<unsigned char>(line[hex])))
        ++hex;
    if (hex >= 4 && line.compare(hex, 12, ":err:module:") == 0)
        return true;
    if (StartsWith(line, "wine: "))
        return !IsSetUpLine(line);
    return Contains(line, "Application could not be started") ||
           StartsWith(line, "ShellExecuteEx failed") || StartsWith(line, "Can't recognize '") ||
           line == "File not found.";
}

std::string PlainCause(const std::vector<std::string>& lines, const std::string& prefix) {
    const auto any = [&](auto&& pred) { return std::any_of(lines.begin(), lines.end(), pred); };
    const auto has = [&](const char* part) {
        return any([&](const std::string& l) { return Contains(l, part); });
    };
    if (has("load_wow64_ntdll") || any([](const std::string& l) {
            return Contains(l, "syswow64") && Contains(l, "c0000135");
        }))
        return Needs32BitWineText(prefix);
    if (has("Bad EXE format") || has("file probably truncated"))
        return "the file is damaged, or it is not a program for this kind of computer";
    if (has("could not open working directory"))
        return "Wine could not open the game's folder";
    if (has("Can't recognize '"))
        return "the batch file runs a command or program that could not be found";
    if (has("ShellExecuteEx failed: File not found"))
        return "Wine found no Windows program in it that it could start";
    if (has("Unhandled"))
        return "the program crashed as it started";
    return "Wine could not run it";
}

// The locale that sets the character set, as the C library picks it.
std::string CtypeLocaleName(const std::vector<std::string>& environment) {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        std::string name = EnvironmentValue(environment, variable);
        if (!name.empty())
            return name;
    }
    return std::string(1, 'C');
}

} // namespace

std::optional<std::uint16_t> ReadPeMachine(const std::string& path) {
    const TFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid())
        return std::nullopt;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    unsigned char dos[64];
    if (ReadAt(fd.Get(), dos, sizeof dos, 0) != static_cast<ssize_t>(sizeof dos) || dos[0] != 'M' ||
        dos[1] != 'Z')
        return std::nullopt;
    const std::uint32_t peAt = Little(dos + 0x3c, 4);
    if (peAt < sizeof dos || peAt > static_cast<std::uint64_t>(st.st_size))
        return std::nullopt;
    unsigned char pe[6];
    if (ReadAt(fd.Get(), pe, sizeof pe, static_cast<off_t>(peAt)) !=
            static_cast<ssize_t>(sizeof pe) ||
        pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
        return std::nullopt;
    return static_cast<std::uint16_t>(Little(pe + 4, 2));
}

TWine32Bit WineRuns32Bit(const std::string& winePath) {
    const TFd fd(open(winePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid())
        return TWine32Bit::Unknown;
    std::string head(64 * 1024, '\0');
    const ssize_t n = ReadAt(fd.Get(), head.data(), head.size(), 0);
    if (n < 5)
        return TWine32Bit::Unknown;
    head.resize(static_cast<std::size_t>(n));
    if (StartsWith(head, "\x7f"
                         "ELF"))
        // The loader's own class: a 32-bit one runs 32-bit programs; a
        // 64-bit one may or may not (WoW64 builds do).
        return head[4] == 1 ? TWine32Bit::Yes : TWine32Bit::Unknown;
    if (StartsWith(head, "#!")) {
        if (const auto loader = DebianWine32Loader(head))
            return !CheckExecutable(*loader) ? TWine32Bit::Yes : TWine32Bit::No;
    }
    return TWine32Bit::Unknown;
}

std::string FindWineServer(const std::string& winePath, const std::string& pathList) {
    const std::size_t slash = winePath.rfind('/');
    if (slash != std::string::npos) {
        const std::string beside = winePath.substr(0, slash + 1) + "wineserver";
        if (!CheckExecutable(beside))
            return beside;
    }
    return FindOnPath("wineserver", pathList);
}

std::string WinePrefixOf(const std::string& winePrefix, const std::string& home) {
    if (!winePrefix.empty())
        return winePrefix;
    return home.empty() ? std::string() : home + "/.wine";
}

bool CtypeIsUtf8(const std::vector<std::string>& environment) {
    const std::string name = CtypeLocaleName(environment);
    // As the child will see it: a locale that is not installed leaves it
    // at "C", which is ASCII.
    const locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (!locale)
        return false;
    const std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return codeset == "UTF-8";
}

void UseUtf8Ctype(std::vector<std::string>& environment) {
    if (CtypeIsUtf8(environment))
        return;
    const char* const utf8 = "C.UTF-8";
    if (const locale_t test = newlocale(LC_CTYPE_MASK, utf8, static_cast<locale_t>(nullptr)))
        freelocale(test);
    else
        return; // nothing better to offer
    // LC_ALL overrides LC_CTYPE: give its value to each other category
    // instead, so that only the character set changes.
    const std::string all = EnvironmentValue(environment, "LC_ALL");
    if (!all.empty()) {
        RemoveEnvironmentValue(environment, "LC_ALL");
        for (const char* category :
             {"LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES", "LC_PAPER",
              "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
            SetEnvironmentValue(environment, category, all);
    }
    SetEnvironmentValue(environment, "LC_CTYPE", utf8);
}

std::string NoWineText() {
    return "this file needs Wine, and \"wine\" is not on PATH. On Debian or Ubuntu,\n"
           "  sudo dpkg --add-architecture i386 && sudo apt update && sudo apt install wine "
           "wine32:i386\n"
           "installs it, with the 32-bit part that MUGEN and other 32-bit games need";
}

std::string Needs32BitWineText(const std::string& prefix) {
    std::string text =
        "it is a 32-bit Windows program, and this Wine runs 64-bit programs only. Its 32-bit part "
        "is installed with\n"
        "  sudo dpkg --add-architecture i386 && sudo apt update && sudo apt install wine32:i386\n"
        "and a Wine prefix made before that";
    if (!prefix.empty())
        text += " (" + prefix + ")";
    return text + " must then be made again: move it aside, and the next start makes a new one";
}

void TWineOutputReader::Read(const TOutputTail::Line& line) {
    if (IsSetUpDone(line.Text)) {
        // What came before was the prefix being set up, not the program.
        setUp_ = line.At;
        errors_ = false;
        return;
    }
    if (IsWineError(line.Text))
        errors_ = true;
}

bool LooksLikeFailedStart(const TWineRunTimes& times, bool errorsAfterSetUp) {
    return errorsAfterSetUp && times.Ended - times.SetUp <= WineStartWindow &&
           times.ServerEnded - times.Ended <= WineServerGrace;
}

std::optional<std::string> WineStartFailure(const TWineRunTimes& times, bool errorsAfterSetUp,
                                            const std::vector<TOutputTail::Line>& tail,
                                            const std::string& prefix) {
    if (!LooksLikeFailedStart(times, errorsAfterSetUp))
        return std::nullopt;
    std::vector<std::string> after;
    for (const TOutputTail::Line& line : tail)
        if (line.At >= times.SetUp && !IsSetUpLine(line.Text) &&
            line.Text.find_first_not_of(" \t") != std::string::npos)
            after.push_back(line.Text);

    std::string text = PlainCause(after, prefix) + ".\n\nWine printed:";
    constexpr std::size_t shownLines = 8;
    constexpr std::size_t shownWidth = 300; // UTF-16 units, as the error box counts
    for (std::size_t i = after.size() > shownLines ? after.size() - shownLines : 0;
         i < after.size(); ++i) {
        // Wine prints what its programs hand it: shown as text, a byte that
        // is no UTF-8 becomes U+FFFD.
        const std::string line = DecodeUtf8Text(after[i]);
        const std::string_view cut = Utf16Prefix(line, shownWidth);
        text += '\n';
        text += cut;
        if (cut.size() < line.size())
            text += "\u2026";
    }
    return text;
}

TWineRun RunUnderWine(const std::vector<std::string>& argv, const TSpawnOptions& options,
                      const std::string& wineServer, const std::string& prefix) {
    TWineRun run;
    using Clock = TOutputTail::Clock;
    TWineOutputReader reader(Clock::now());
    TOutputTail tail(8192, [&reader](const TOutputTail::Line& line) { reader.Read(line); });
    TSpawnOptions withOutput = options;
    withOutput.OutputFd = tail.ChildEnd();
    // Made now: once the game has started, nothing may fail for want of
    // memory before its end has been waited for.
    TSpawnOptions serverOptions = options;
    serverOptions.OutputFd = -1;
    const std::vector<std::string> serverArgv = {wineServer, "-w"};
    const TSpawnResult child = SpawnProcess(argv, withOutput);
    tail.CloseChildEnd();
    if (child.Pid < 0) {
        run.SpawnError = child.Error;
        return run;
    }
    WaitForProcess(child.Pid);
    TWineRunTimes times;
    times.Ended = Clock::now();
    times.ServerEnded = times.Ended;
    if (!wineServer.empty()) {
        // A launcher (a batch using "start", a launcher .exe) returns at
        // once while the game goes on: the game is over when the prefix's
        // server is, which ends a few seconds after its last program.
        const TSpawnResult server = SpawnProcess(serverArgv, serverOptions);
        if (server.Pid < 0) {
            run.ServerError = server.Error;
        } else {
            WaitForProcess(server.Pid);
            times.ServerEnded = Clock::now();
        }
    }
    tail.Finish();
    times.SetUp = reader.SetUp();
    // A game that ran needs nothing more (not even memory). A start that
    // failed is described from Wine's output; should that run out of
    // memory, the failure still reaches the user, as that.
    if (LooksLikeFailedStart(times, reader.ErrorsAfterSetUp()))
        run.Failure = WineStartFailure(times, true, tail.Lines(), prefix);
    return run;
}
