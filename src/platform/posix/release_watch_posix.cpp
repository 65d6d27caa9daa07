#include "platform/release_watch.h"

#include "platform/posix/fd.h"
#include "platform/posix/no_replace.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using TClock = std::chrono::steady_clock;

// Held open this long, a number was a match's music, not a quick read.
constexpr auto kMatchHold = std::chrono::seconds(1);

struct TWatched {
    std::string entry;
    std::string folder;
    std::vector<std::string> held;
    std::string extension;
    int count = 0;
    int wd = -1;
    // Numbers others have open now, by the events: how many times, since when.
    struct TOpen {
        int count = 0;
        TClock::time_point since;
    };
    std::map<std::string, TOpen, std::less<>> opened;
    std::vector<std::string> closed; // to be confirmed let go
    bool look = false;               // look at the held ones too

    bool IsNumber(std::string_view name) const {
        if (name.size() <= extension.size() ||
            name.substr(name.size() - extension.size()) != extension)
            return false;
        const std::string_view stem = name.substr(0, name.size() - extension.size());
        if (stem.size() > 1 && stem.front() == '0')
            return false;
        int number = -1;
        const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), number);
        return error == std::errc() && end == stem.data() + stem.size() && number < count;
    }
    bool IsHeld(std::string_view name) const {
        return std::find(held.begin(), held.end(), name) != held.end();
    }
};

bool Held(std::optional<TOpenFileSet>& open, const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return false; // gone or renamed: nothing left to wait for
    if (!open)
        open = TOpenFileSet::Scan();
    return open->Contains(st.st_dev, st.st_ino);
}
} // namespace

struct TReleaseWatchState {
    TFd events{inotify_init1(IN_NONBLOCK | IN_CLOEXEC)};
    std::vector<TWatched> watched;

    int WatchFolder(const std::string& folder) {
        if (!events.Valid())
            return -1;
        return inotify_add_watch(events.Get(), folder.c_str(),
                                 IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ONLYDIR);
    }
    // inotify gives one watch per folder, shared by the entries of a folder.
    void Unwatch(int wd) {
        if (wd < 0)
            return;
        for (const TWatched& w : watched)
            if (w.wd == wd)
                return;
        inotify_rm_watch(events.Get(), wd);
    }
    // A read nested in a match (a file manager's preview) keeps the count up,
    // so the match's own close is the one that counts.
    void Take(TWatched& w, const inotify_event& e, TClock::time_point now) {
        const std::string_view name(e.name, strnlen(e.name, e.len));
        const bool held = w.IsHeld(name);
        if (!held && !w.IsNumber(name))
            return;
        if (e.mask & IN_OPEN) {
            TWatched::TOpen& open = w.opened[std::string(name)];
            if (open.count++ == 0)
                open.since = now;
            return;
        }
        if (held) {
            w.closed.emplace_back(name);
            return;
        }
        const auto open = w.opened.find(name);
        if (open == w.opened.end() || --open->second.count > 0)
            return;
        if (now - open->second.since >= kMatchHold)
            w.closed.emplace_back(name);
        w.opened.erase(open);
    }
    void ReadEvents() {
        if (!events.Valid())
            return;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t got = read(events.Get(), buffer, sizeof buffer);
            if (got <= 0)
                return;
            const TClock::time_point now = TClock::now();
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                for (TWatched& w : watched) {
                    if (e->mask & IN_Q_OVERFLOW) {
                        // Closes may be lost: look at what was held, count anew.
                        w.look = true;
                        w.opened.clear();
                    } else if (w.wd == e->wd && e->len > 0)
                        Take(w, *e, now);
                }
            }
        }
    }
};

TReleaseWatch::TReleaseWatch() : state_(std::make_unique<TReleaseWatchState>()) {}
TReleaseWatch::~TReleaseWatch() = default;

void TReleaseWatch::Watch(const std::string& entry, const std::string& folderPath,
                          const std::vector<std::string>& held, const std::string& extension,
                          int count) {
    // What came before is the step's own opening of every file, or is
    // older than what the step has just seen.
    state_->ReadEvents();
    auto& watched = state_->watched;
    const auto it = std::find_if(watched.begin(), watched.end(),
                                 [&](const TWatched& w) { return w.entry == entry; });
    if (it != watched.end()) {
        const int wd = it->wd;
        watched.erase(it);
        state_->Unwatch(wd);
    }
    if (held.empty() && count <= 0)
        return;
    TWatched w;
    w.entry = entry;
    w.folder = folderPath;
    w.held = held;
    w.extension = extension;
    w.count = count;
    w.wd = state_->WatchFolder(folderPath);
    // A held file let go after the step looked, before the watch began.
    w.look = !held.empty();
    watched.push_back(std::move(w));
}

void TReleaseWatch::Clear() {
    while (!state_->watched.empty()) {
        const int wd = state_->watched.back().wd;
        state_->watched.pop_back();
        state_->Unwatch(wd);
    }
    // What is queued would keep the descriptor readable for nothing.
    state_->ReadEvents();
}

bool TReleaseWatch::Empty() const {
    return state_->watched.empty();
}

std::intptr_t TReleaseWatch::Handle() const {
    return state_->events.Get();
}

std::uint32_t TReleaseWatch::PollMilliseconds() const {
    for (const TWatched& w : state_->watched)
        if (w.wd < 0)
            return 1000;
    return 0;
}

std::vector<std::string> TReleaseWatch::TakeReleased() {
    state_->ReadEvents();
    // One look at who holds what: the scan opens nothing, so it makes no
    // event of its own.
    std::optional<TOpenFileSet> open;
    std::vector<std::string> released;
    auto& watched = state_->watched;
    for (auto it = watched.begin(); it != watched.end();) {
        TWatched& w = *it;
        // Without events (no inotify here) the held files and the first
        // number are looked at, as on Windows.
        if (w.wd < 0) {
            w.look = true;
            if (w.count > 0 && !w.IsHeld("0" + w.extension) &&
                Held(open, w.folder + "/0" + w.extension))
                w.held.push_back("0" + w.extension);
        }
        std::vector<std::string> names = std::move(w.closed);
        w.closed.clear();
        if (std::exchange(w.look, false))
            names.insert(names.end(), w.held.begin(), w.held.end());
        const bool letGo = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return !Held(open, w.folder + "/" + name);
        });
        if (!letGo) {
            ++it;
            continue;
        }
        released.push_back(w.entry);
        const int wd = w.wd;
        it = watched.erase(it);
        state_->Unwatch(wd);
    }
    return released;
}
