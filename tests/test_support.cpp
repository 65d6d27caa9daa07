/*
 * Gives tests real folders and files to work on and the means to compare them before and after.
 * TempDir owns a folder for its lifetime, Snapshot reads a folder into a map, and Contents drops
 * the names from that map so that shuffled files can be compared by bytes alone. The script
 * helpers build on Quoted and WriteFile, and BoxRecorder swaps the message box handler. WaitFor
 * and PollFor differ in whether Qt's events run between two looks.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace test {

TempDir::TempDir(const std::string& base) {
    // mkdtemp replaces the six X's in place, so it needs a writable string, and path_ is set from
    // it afterwards.
    std::string tmpl = base + "/vintorel-test-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // Errors go into ec and are dropped, since a destructor must not throw.
    std::error_code ec;
    // Leave nothing read-only behind that would stop the removal.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
    WriteFile(*this / name, bytes);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out << bytes;
}

namespace {
// One reading; empty when a file went away between the listing and its
// reading (the folder is being shuffled right now).
std::optional<std::map<std::string, std::string>> TrySnapshot(const std::string& folder) {
    std::map<std::string, std::string> result;
    DIR* dir = opendir(folder.c_str());
    // A folder that can't be listed throws straight through Snapshot; it isn't tried again.
    if (!dir)
        throw std::runtime_error("cannot list " + folder);
    bool steady = true;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        const std::string path = folder + "/" + name;
        // lstat doesn't follow links, so a link to a folder is recorded as a link. When it fails,
        // st stays zeroed, neither kind matches, and the open below decides.
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            result[name] = "<dir>";
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = readlink(path.c_str(), target, sizeof target);
            // readlink adds no terminator, so its count sets the length: 5 for "a.mp3" gives "->
            // a.mp3". On failure it returns -1, which max turns into an empty target.
            result[name] =
                "-> " + std::string(target, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        // Any file that can't be opened counts as gone, one without read permission too; Snapshot
        // then retries until its time is up and throws.
        if (!in) {
            steady = false;
            break;
        }
        std::ostringstream ss;
        ss << in.rdbuf();
        result[name] = ss.str();
    }
    closedir(dir);
    if (!steady)
        return std::nullopt;
    return result;
}
} // namespace

std::map<std::string, std::string> Snapshot(const std::string& folder) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        if (auto result = TrySnapshot(folder))
            return *result;
        // Looked at after a failed reading, so at least one reading is made.
        if (std::chrono::steady_clock::now() > until)
            throw std::runtime_error("files keep vanishing from " + folder);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

QString Q(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string WaitingScript(const std::string& before, const std::string& stopFile,
                          const std::string& after, int seconds) {
    // The loop counts sleeps, not time: seconds = 2 allows 40 turns of 0.05 s.
    return "#!/bin/sh\n" + before + "i=0\nwhile [ ! -e " + Quoted(stopFile) + " ] && [ $i -lt " +
           std::to_string(seconds * 20) + " ]; do sleep 0.05; i=$((i+1)); done\n" + after;
}

void WriteScript(const std::string& path, const std::string& body) {
    WriteFile(path, body);
    chmod(path.c_str(), 0755);
}

std::string Quoted(const std::string& s) {
    // A quote inside closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool Exists(const std::string& path) {
    // access follows links, so a link whose target is missing counts as absent.
    return access(path.c_str(), F_OK) == 0;
}

std::multiset<std::string> Contents(const std::map<std::string, std::string>& folder) {
    // A multiset keeps equal contents apart: of two files with the same bytes, losing one still
    // shows.
    std::multiset<std::string> bytes;
    for (const auto& entry : folder)
        bytes.insert(entry.second);
    return bytes;
}

BoxRecorder::BoxRecorder() {
    // The handler holds this, so the recorder must stay where it is until its destructor puts the
    // previous handler back. Nested recorders have to end in reverse order.
    previous_ =
        SetMessageBoxHandler([this](TBoxKind kind, const QString& caption, const QString& text) {
            boxes.push_back({kind, caption, text});
        });
}

BoxRecorder::~BoxRecorder() {
    SetMessageBoxHandler(previous_);
}

bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Sleeps on the calling thread, so a condition that depends on this thread's Qt timers or events
// would not come true here; those need WaitFor.
bool PollFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace test
