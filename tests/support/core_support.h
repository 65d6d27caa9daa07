#pragma once
// Fixtures for the tests that run on both systems (Linux natively, Windows
// under Wine): real temporary folders and files, a folder's contents, and
// bounded polling. Standard C++ only; paths are the system's own bytes, as
// in the program (raw bytes on Linux, WTF-8 on Windows).
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class TFileListBox;

namespace test {

// The separator between a folder and a name on this system.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// A path of the program's (the system's bytes) as the standard library's
// path, and back. On Windows the string is WTF-8, which the standard
// library's own conversions do not take.
std::filesystem::path NativePath(const std::string& path);
std::string PathString(const std::filesystem::path& path);

// A real temporary folder, removed with everything in it at the end. By
// default in the system's temporary folder (TMPDIR or /tmp; on Windows
// GetTempPath's, which under Wine lies in the prefix's drive C:).
class TempDir {
  public:
    TempDir();
    explicit TempDir(const std::string& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + kSeparator + name; }

    // Writes a file with the given bytes.
    void Write(const std::string& name, const std::string& bytes) const;

  private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Whether something is there, following a symbolic link (a dangling link is
// not there).
bool Exists(const std::string& path);

// Name -> bytes of every entry directly in the folder: a file's bytes,
// "<dir>" for a subfolder, "-> " and the target for a symbolic link. Read
// again when a file goes away mid-reading, so it can watch a folder that is
// being shuffled.
std::map<std::string, std::string> Snapshot(const std::string& folder);
// The bytes of every file of a Snapshot, names aside: what must never be lost.
std::multiset<std::string> Contents(const std::map<std::string, std::string>& folder);

// A folder of tracks whose bytes name them: each name's file holds "bytes
// of " and the name. OriginalTracks is what such a folder holds, the names it
// must come back to.
void FillTracks(const TempDir& dir, const std::vector<std::string>& names);
std::map<std::string, std::string> OriginalTracks(const std::vector<std::string>& names);

// Makes the folder, a failure where it can't.
void MakeFolder(const std::string& path);

// The names a listing holds, in its order.
std::vector<std::string> Listed(const TFileListBox& box);

// Polls cond (without processing any events) until it holds or the timeout
// passes; returns the last answer.
bool PollFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout);

// What every test program does first: a folder of its own for the record of
// former names (XDG_STATE_HOME on Linux, LOCALAPPDATA on Windows), which the
// programs it starts inherit, so nothing lands in the real home; on Linux,
// a lease break's signal made harmless. The folder goes with this object.
class TestProcess {
  public:
    TestProcess();
    ~TestProcess();
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

  private:
    std::string state_;
};

// A state folder of its own for the records made while this lives. A new
// folder may get the number of one an earlier test removed, and would then
// be taken for that folder, renamed, and given its record.
class OwnStateFolder {
  public:
    OwnStateFolder();
    ~OwnStateFolder();
    OwnStateFolder(const OwnStateFolder&) = delete;
    OwnStateFolder& operator=(const OwnStateFolder&) = delete;

  private:
    std::string state_, before_;
};

} // namespace test
