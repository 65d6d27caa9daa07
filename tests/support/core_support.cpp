/*
 * Gives the tests folders of their own and plain ways to fill, read and compare them, on Windows
 * and Linux alike. Paths are byte strings throughout and become native ones only where the file
 * system is called. The classes each own a uniquely named folder from construction to destruction;
 * two of them also point the variable for the program's state at it, so that a test never touches
 * the user's own state. A TestProcess has to exist before the tests run, and an OwnStateFolder can
 * take its place for a while and then hand the variable back.
 */
#include "core_support.h"

#include "platform/file_list.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/fs.h"
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace test {

// On Linux the bytes are taken as they are, valid UTF-8 or not. On Windows they are converted to
// UTF-16 first, since a narrow string would otherwise be read in the system's code page.
fs::path NativePath(const std::string& path) {
#ifdef _WIN32
    const std::u16string wide = Wtf8ToUtf16(path);
    // Copied unit by unit, which loses nothing because wchar_t has 16 bits on Windows.
    return fs::path(std::wstring(wide.begin(), wide.end()));
#else
    return fs::path(path);
#endif
}

// The reverse of NativePath: a name read from a folder can be passed back to it and means the same
// file.
std::string PathString(const fs::path& path) {
#ifdef _WIN32
    const std::wstring& wide = path.native();
    return Utf16ToWtf8(std::u16string(wide.begin(), wide.end()));
#else
    return path.native();
#endif
}

namespace {
// A new folder of that prefix's name in base, made by us alone (owner only
// on Linux, as mkdtemp makes it).
std::string MakeUniqueFolder(const std::string& base, const std::string& prefix) {
#ifdef _WIN32
    std::random_device seed;
    std::mt19937 pick(seed());
    const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = base;
        if (!path.empty() && path.back() != '\\' && path.back() != '/')
            path += kSeparator;
        path += prefix;
        // The size of the array counts the closing NUL, so one is taken off: 37 - 1 = 36 letters
        // and digits to pick from.
        for (int i = 0; i < 8; ++i)
            path += letters[pick() % (sizeof letters - 1)];
        std::error_code ec;
        // True only if this call made the folder. False without an error means that the name is
        // taken, and the next attempt picks another, so two processes never share a folder.
        if (fs::create_directory(NativePath(path), ec))
            return path;
        if (ec)
            throw std::runtime_error("cannot make a folder in " + base + ": " + ec.message());
    }
    throw std::runtime_error("no free folder name in " + base);
#else
    std::string tmpl = base + "/" + prefix + "XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs the string's own buffer; afterwards
    // tmpl is the real path.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot make a folder in " + base);
    return tmpl;
#endif
}

std::string SystemTempFolder() {
    std::string path = PathString(fs::temp_directory_path());
    // GetTempPath ends its answer with a separator; our paths never do.
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}
} // namespace

TempDir::TempDir() : TempDir(SystemTempFolder()) {}

TempDir::TempDir(const std::string& base) : path_(MakeUniqueFolder(base, "vintorel-test-")) {}

TempDir::~TempDir() {
    std::error_code ec;
    // Leave nothing read-only behind that would stop the removal.
    fs::permissions(NativePath(path_), fs::perms::owner_all, fs::perm_options::add, ec);
    // Errors go into ec and are dropped, since a destructor must not throw. Links inside are
    // removed themselves, not what they lead to.
    fs::remove_all(NativePath(path_), ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
    WriteFile(*this / name, bytes);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    // Inserting an empty file's buffer sets the fail bit of ss, so that state must not be taken
    // for a read error; str() is simply empty then.
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out << bytes;
    // Bytes may stay in the buffer until the file is closed, so a full disk can show only here.
    // The check has to come after the close.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Follows links, so one that leads nowhere doesn't exist here; an error while looking also gives
// false.
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(NativePath(path), ec);
}

namespace {
// One reading; empty when a file went away between the listing and its
// reading (the folder is being shuffled right now).
std::optional<std::map<std::string, std::string>> TrySnapshot(const std::string& folder) {
    std::map<std::string, std::string> result;
    std::error_code ec;
    fs::directory_iterator it(NativePath(folder), ec);
    if (ec)
        throw std::runtime_error("cannot list " + folder + ": " + ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            throw std::runtime_error("cannot list " + folder + ": " + ec.message());
        const fs::path& path = it->path();
        const std::string name = PathString(path.filename());
        // Looks at the link itself, so that a dangling link is recorded as a link and not taken
        // for a file that went away.
        const fs::file_status status = fs::symlink_status(path, ec);
        if (ec)
            return std::nullopt;
        if (fs::is_directory(status)) {
            // Folders are noted but not entered; a snapshot covers one level.
            result[name] = "<dir>";
            continue;
        }
        if (fs::is_symlink(status)) {
            const fs::path target = fs::read_symlink(path, ec);
            if (ec)
                return std::nullopt;
            result[name] = "-> " + PathString(target);
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream ss;
        ss << in.rdbuf();
        result[name] = ss.str();
    }
    // A failed step turns the iterator into the end iterator, and the loop stops as if all had
    // been listed. Without this check, half a listing would pass as the whole.
    if (ec)
        throw std::runtime_error("cannot list " + folder + ": " + ec.message());
    return result;
}
} // namespace

// Starts over with an empty map whenever a file went away during a reading, for up to 20 seconds.
// A folder that can't be listed throws at once and isn't tried again.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        if (auto result = TrySnapshot(folder))
            return *result;
        if (std::chrono::steady_clock::now() > until)
            throw std::runtime_error("files keep vanishing from " + folder);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The bytes without their names, and with repeats counted: two files with the same content give
// two entries. Renaming files leaves the result equal, losing or overwriting one doesn't.
std::multiset<std::string> Contents(const std::map<std::string, std::string>& folder) {
    std::multiset<std::string> bytes;
    for (const auto& entry : folder)
        bytes.insert(entry.second);
    return bytes;
}

void FillTracks(const TempDir& dir, const std::vector<std::string>& names) {
    for (const auto& name : names)
        dir.Write(name, "bytes of " + name);
}

// Must build the same bytes as FillTracks, since the result is compared with a Snapshot: "a.mp3"
// holds "bytes of a.mp3".
std::map<std::string, std::string> OriginalTracks(const std::vector<std::string>& names) {
    std::map<std::string, std::string> folder;
    for (const auto& name : names)
        folder[name] = "bytes of " + name;
    return folder;
}

void MakeFolder(const std::string& path) {
    // A folder that is already there fails too, as create_directory returns false for it. ASSERT
    // leaves only this function; the calling test goes on.
    ASSERT_TRUE(fs::create_directory(NativePath(path))) << path;
}

std::vector<std::string> Listed(const TFileListBox& box) {
    std::vector<std::string> names;
    for (int k = 0; k < box.Items().Count(); ++k)
        names.emplace_back(box.Items().Strings(k));
    return names;
}

bool PollFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        // The condition gets one last look after the deadline, so something that came true during
        // the final sleep still counts, and a timeout of zero still checks.
        if (std::chrono::steady_clock::now() >= deadline)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

namespace {
void SetVariable(const char* name, const std::string& value) {
#ifdef _WIN32
    // The C runtime's copy, which getenv reads, and the process's, which
    // the Win32 calls and started programs see.
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    const std::wstring wideValue = NativePath(value).native();
    _wputenv_s(wideName.c_str(), wideValue.c_str());
    SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}
} // namespace

TestProcess::TestProcess() {
#ifdef _WIN32
    state_ = MakeUniqueFolder(SystemTempFolder(), "vintorel-state-");
    SetVariable("LOCALAPPDATA", state_);
#else
    IgnoreLeaseBreakSignal();
    // Made in /tmp itself, whatever folder TMPDIR names.
    state_ = MakeUniqueFolder("/tmp", "vintorel-state-");
    SetVariable("XDG_STATE_HOME", state_);
#endif
}

TestProcess::~TestProcess() {
    std::error_code ec;
    fs::remove_all(NativePath(state_), ec);
}

namespace {
#ifdef _WIN32
constexpr const char* kStateVariable = "LOCALAPPDATA";
#else
constexpr const char* kStateVariable = "XDG_STATE_HOME";
#endif
} // namespace

OwnStateFolder::OwnStateFolder() {
    // The value is copied before the variable is set, as the pointer from getenv may not outlive
    // that change.
    if (const char* value = std::getenv(kStateVariable))
        before_ = value;
    state_ = MakeUniqueFolder(SystemTempFolder(), "vintorel-state-");
    SetVariable(kStateVariable, state_);
}

OwnStateFolder::~OwnStateFolder() {
    // The variable is put back before the folder goes, so it never names a folder that was already
    // removed. Objects nested in each other unwind correctly, the inner one first.
    SetVariable(kStateVariable, before_);
    std::error_code ec;
    fs::remove_all(NativePath(state_), ec);
}

} // namespace test
