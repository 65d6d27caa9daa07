#include "launch/posix/plan.h"

#include "launch/launch.h"
#include "launch/posix/desktop_entry.h"
#include "launch/posix/wine.h"
#include "platform/config_folder.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/posix/fd.h"
#include "platform/posix/process.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool IsDrivePath(const std::string& p) {
    return p.size() >= 2 && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z')) &&
           p[1] == ':';
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
    const std::size_t n = std::char_traits<char>::length(suffix);
    return s.size() >= n && strncasecmp(s.c_str() + s.size() - n, suffix, n) == 0;
}

bool IsBatch(const std::string& p) {
    return EndsWithNoCase(p, ".bat") || EndsWithNoCase(p, ".cmd");
}

// cmd reads its command line itself: in the batch file's name these would
// chain, pipe, redirect, expand, unquote or split it, or be taken as a
// wildcard or a folder, and Wine's cmd then fails or runs something else.
// Control characters (a line break) end the command as well.
bool CmdCannotRunName(const std::string& name) {
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
            return true;
        switch (c) {
        case '&':
        case '|':
        case '<':
        case '>':
        case '^':
        case '%':
        case '(':
        case ')':
        case '"':
        case ',':
        case ';':
        case '=':
        case '*':
        case '?':
        case '\\':
            return true;
        default:
            break;
        }
    }
    return false;
}

// A native program: an ELF image or a script naming its interpreter.
bool HasProgramMagic(const std::string& p) {
    const TFd fd(open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid())
        return false;
    char head[4] = {};
    const ssize_t n = read(fd.Get(), head, sizeof head);
    if (n >= 2 && head[0] == '#' && head[1] == '!')
        return true;
    return n == 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

std::string FindWine(const TLaunchEnvironment& env) {
    std::string wine = FindOnPath("wine", env.Path);
    // Some packagings put a "wine64" on PATH beside or instead of "wine"
    // (Debian's wine64 package alone puts neither).
    if (wine.empty())
        wine = FindOnPath("wine64", env.Path);
    return wine;
}

// The entry of dir whose name equals name without regard to ASCII case,
// the exact name first.
std::string MatchEntry(const std::string& dir, const std::string& name) {
    struct stat st {};
    if (lstat((dir + "/" + name).c_str(), &st) == 0)
        return name;
    const TDir d(AT_FDCWD, dir.c_str());
    if (!d)
        return {};
    while (const dirent* e = readdir(d.Get())) {
        if (strcasecmp(e->d_name, name.c_str()) == 0)
            return e->d_name;
    }
    return {};
}

// A relative path made whole against our directory, as the child runs in
// the game's folder. Without our directory it stays relative; one that
// begins with "-" would be read as an option by wine or xdg-open.
std::string WholePath(const std::string& path, const TLaunchEnvironment& env) {
    std::string whole = path.front() == '/' || env.CurrentDirectory.empty()
                            ? path
                            : env.CurrentDirectory + "/" + path;
    if (whole.front() == '-')
        whole.insert(0, "./");
    return whole;
}

// A symbolic link to the game is followed, as a file manager does: the game
// runs in its own folder, where it finds its data, not in the link's.
std::string Followed(const std::string& whole) {
    struct stat st {};
    if (lstat(whole.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return whole;
    const std::unique_ptr<char, void (*)(void*)> target(realpath(whole.c_str(), nullptr),
                                                        std::free);
    return target ? std::string(target.get()) : whole;
}

bool IsWindowsProgram(const std::string& p) {
    return EndsWithNoCase(p, ".exe") || IsBatch(p);
}

std::string BaseName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// "wine" (or "wine64", "wine-stable", ...) by its file name.
bool IsWineName(const std::string& program) {
    const std::string name = BaseName(program);
    return name == "wine" || name == "wine64" || name.rfind("wine-", 0) == 0;
}

bool IsAssignment(const std::string& arg) {
    const std::size_t equals = arg.find('=');
    return equals != std::string::npos && equals > 0 && arg.front() != '-';
}

} // namespace

std::string NotAProgramText(const std::string& gamePath) {
    return Format("\"%1\" is not a program: choose the game's program, .exe or batch file",
                  {gamePath});
}

std::optional<std::string> GamePathRefusal(const std::string& gamePath,
                                           const TLaunchEnvironment& env) {
    // What isn't there (or can't be looked at) is the shell's to report.
    if (gamePath.empty())
        return std::nullopt;
    const bool drive = IsDrivePath(gamePath);
    std::string file = drive ? WineUnixPath(gamePath, env) : WholePath(gamePath, env);
    struct stat st {};
    if (file.empty() || stat(file.c_str(), &st) != 0)
        return std::nullopt;
    if (S_ISDIR(st.st_mode))
        return NotAProgramText(gamePath);
    if (drive && IsWindowsProgram(file))
        return std::nullopt;
    if (drive)
        return NotAProgramText(gamePath);
    file = Followed(file);
    if (S_ISREG(st.st_mode) && HasProgramMagic(file))
        return std::nullopt;
    if (IsWindowsProgram(file))
        return std::nullopt;
    if (S_ISREG(st.st_mode) && IsDesktopEntryName(file) && ReadDesktopEntry(file))
        return std::nullopt;
    return NotAProgramText(gamePath);
}

TLaunchEnvironment TLaunchEnvironment::FromProcess() {
    TLaunchEnvironment env;
    env.Path = std::getenv("PATH") ? Env("PATH") : std::string(DefaultSearchPath);
    env.WinePrefix = Env("WINEPREFIX");
    env.Home = HomeFolder();
    // Nothing in the program changes the current directory, so this is the
    // directory it was started from.
    if (const std::unique_ptr<char, void (*)(void*)> cwd(getcwd(nullptr, 0), std::free); cwd)
        env.CurrentDirectory = cwd.get();
    env.Variables = CurrentEnvironment();
    return env;
}

std::string WineUnixPath(const std::string& windowsPath, const TLaunchEnvironment& env) {
    if (!IsDrivePath(windowsPath))
        return {};
    const std::string prefix = !env.WinePrefix.empty() ? env.WinePrefix
                               : !env.Home.empty()     ? env.Home + "/.wine"
                                                       : std::string();
    if (prefix.empty())
        return {};
    const char drive = static_cast<char>(windowsPath[0] | 0x20);
    std::string unix = prefix + "/dosdevices/" + drive + ":";
    struct stat st {};
    if (stat(unix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    // Both separators count in a Windows path; a name after "c:" without a
    // separator is taken from the drive's root.
    std::size_t pos = 2;
    while (pos <= windowsPath.size()) {
        std::size_t end = windowsPath.find_first_of("\\/", pos);
        if (end == std::string::npos)
            end = windowsPath.size();
        const std::string part = windowsPath.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        const std::string entry = MatchEntry(unix, part);
        unix += "/" + (entry.empty() ? part : entry);
    }
    return unix;
}

TLaunchPlan PlanLaunch(const std::string& gamePath, const TLaunchEnvironment& env) {
    TLaunchPlan plan;
    const auto fail = [&](const std::string& reason) -> TLaunchPlan {
        throw Exception(CannotOpenText(gamePath, reason));
    };
    // Wine's routes: file is the Unix file, given the path that wine is
    // handed for a program. Both run in the file's own folder.
    const auto underWine = [&](const std::string& file, const std::string& given) {
        const std::string wine = FindWine(env);
        if (wine.empty())
            return fail(NoWineText());
        const std::string folder(FolderPart(file));
        const std::string name = file.substr(folder.size());
        const std::string prefix = WinePrefixOf(env.WinePrefix, env.Home);
        if (IsBatch(file)) {
            // Only the name reaches cmd: the folder is where it runs. The
            // leading ".\\" keeps a name such as "start.bat" from being
            // taken for a built-in command.
            if (CmdCannotRunName(name))
                return fail("the batch interpreter can't run a file whose name holds any of "
                            "& | < > ^ % ( ) \" , ; = * ? \\ or a control character; rename it");
            plan.Argv = {wine, "cmd", "/c", ".\\" + name};
        } else {
            if (ReadPeMachine(file) == PeMachineI386 && WineRuns32Bit(wine) == TWine32Bit::No)
                return fail(Needs32BitWineText(prefix));
            plan.Argv = {wine, given};
        }
        plan.WorkingDirectory = folder;
        plan.UnderWine = true;
        plan.WineServer = FindWineServer(wine, env.Path);
        plan.WinePrefix = prefix;
        if (!env.Variables.empty()) {
            plan.Environment = env.Variables;
            UseUtf8Ctype(*plan.Environment);
        }
        return plan;
    };

    const std::string& path = gamePath;
    if (path.empty())
        return fail(SystemErrorText(ENOENT));
    if (!env.Variables.empty())
        plan.Environment = env.Variables;

    struct stat st {};
    if (IsDrivePath(path)) {
        // Wine resolves the drive in its prefix; we look there to report a
        // missing file, to read the program's header and to give the game
        // its folder.
        if (FindWine(env).empty())
            return fail(NoWineText());
        const std::string unix = WineUnixPath(path, env);
        if (unix.empty() || stat(unix.c_str(), &st) != 0)
            return fail(SystemErrorText(ENOENT));
        if (S_ISDIR(st.st_mode))
            return fail(SystemErrorText(EISDIR));
        return underWine(unix, path);
    }

    std::string whole = WholePath(path, env);
    if (stat(whole.c_str(), &st) != 0)
        return fail(SystemErrorText(errno));
    if (S_ISDIR(st.st_mode))
        return fail(SystemErrorText(EISDIR));
    whole = Followed(whole);
    plan.WorkingDirectory = FolderPart(whole);

    if (S_ISREG(st.st_mode) && HasProgramMagic(whole)) {
        if (CheckExecutable(whole))
            return fail(SystemErrorText(EACCES));
        plan.Argv = {whole};
        return plan;
    }
    if (IsWindowsProgram(whole)) {
        // Wine starts in the program's folder: a path that stayed relative
        // is given from there.
        const std::string given =
            whole.front() == '/' ? whole : "./" + whole.substr(plan.WorkingDirectory.size());
        return underWine(whole, given);
    }
    if (S_ISREG(st.st_mode) && IsDesktopEntryName(whole)) {
        if (std::optional<TDesktopCommand> entry = ReadDesktopEntry(whole))
            return PlanDesktopEntry(gamePath, std::move(*entry), env);
        return fail("it is a desktop entry that starts no program");
    }
    const std::string opener = FindOnPath("xdg-open", env.Path);
    if (opener.empty())
        return fail("no program to open it with (\"xdg-open\" is not on PATH)");
    plan.Argv = {opener, whole};
    plan.Waitable = false;
    return plan;
}

TLaunchPlan PlanDesktopEntry(const std::string& gamePath, TDesktopCommand entry,
                             const TLaunchEnvironment& env) {
    TLaunchPlan plan;
    std::vector<std::string>& argv = entry.Argv;
    // Its program as a menu finds it: by its path, or on PATH.
    const std::string program = argv.front();
    if (program.find('/') == std::string::npos)
        argv.front() = FindOnPath(program, env.Path);
    const int error = argv.front().empty() ? ENOENT : CheckExecutable(argv.front()).Code;
    if (error != 0)
        throw Exception(CannotOpenText(gamePath, Format("its command \"%1\" can't be run: %2",
                                                        {program, SystemErrorText(error)})));
    plan.Argv = argv;
    // The folder it names; else the program's own, as for a game named
    // directly; else ours.
    plan.WorkingDirectory = !entry.Path.empty() ? entry.Path
                            : program.find('/') != std::string::npos
                                ? std::string(FolderPart(argv.front()))
                                : std::string();
    if (!env.Variables.empty())
        plan.Environment = env.Variables;
    // Wine's own menu entries ("env WINEPREFIX=... wine ... start.exe /Unix
    // x.lnk") start the game and return at once: the watch then waits for the
    // prefix's server, as on Wine's other routes.
    std::size_t at = 0;
    std::string prefix = env.WinePrefix;
    if (BaseName(argv[0]) == "env") {
        for (at = 1; at < argv.size() && IsAssignment(argv[at]); ++at)
            if (argv[at].rfind("WINEPREFIX=", 0) == 0)
                prefix = argv[at].substr(sizeof "WINEPREFIX=" - 1);
    }
    if (at < argv.size() && IsWineName(argv[at])) {
        std::string wine = argv[at];
        if (wine.find('/') == std::string::npos)
            wine = FindOnPath(wine, env.Path);
        plan.UnderWine = true;
        plan.WineServer = wine.empty() ? std::string() : FindWineServer(wine, env.Path);
        plan.WinePrefix = WinePrefixOf(prefix, env.Home);
        if (plan.Environment) {
            // The server waited for is the one of the entry's prefix.
            if (prefix != env.WinePrefix)
                SetEnvironmentValue(*plan.Environment, "WINEPREFIX", prefix);
            UseUtf8Ctype(*plan.Environment);
        }
    }
    return plan;
}
