#include "launch/launch.h"

#include "launch/shell_open.h"
#include "platform/errors.h"

#include <exception>
#include <mutex>
#include <thread>
#include <utility>

struct TWatchState {
    std::atomic<bool> MugenExited{false};
    // Guards reporter: the watch empties it as it goes, so a report is
    // either handed on while the watch lives or not at all.
    std::mutex lock;
    TLaunchReporter reporter;

    void Report(const std::string& message) {
        const std::lock_guard<std::mutex> guard(lock);
        if (reporter)
            reporter(message);
    }
};

namespace {
// The worker: runs the system's "open", which waits for the game, then
// sets the flag. An exception must not leave the thread (that would end the
// program), and the watch must end however this one ends; an exception
// comes only before anything was started, so the user is told that.
void LaunchThreadProc(const TLaunchBlock& block, const TShellOpen& open, TWatchState& state) {
    // Once per launch: a later launch may have cleared the flag by the time
    // a lingering opener is reaped.
    bool ended = false;
    const std::function<void()> end = [&] {
        if (!std::exchange(ended, true))
            state.MugenExited.store(true);
    };
    try {
        open([&state](const std::string& message) { state.Report(message); }, end);
    } catch (...) {
        try {
            std::string reason = CurrentErrorMessage();
            if (reason.empty())
                reason = "an unexpected error";
            state.Report(CannotOpenText(block.GamePath, reason));
        } catch (...) {
            // Not even the report could be made; the flag still ends the watch.
        }
    }
    end();
}
} // namespace

TGameWatch::TGameWatch(TLaunchReporter reporter)
    : state_(std::make_shared<TWatchState>()), MugenExited(state_->MugenExited) {
    state_->reporter = std::move(reporter);
}

TGameWatch::~TGameWatch() {
    // Waits for a report under way; the workers see no reporter after this.
    const std::lock_guard<std::mutex> guard(state_->lock);
    state_->reporter = nullptr;
}

void TGameWatch::Start(const TLaunchBlock& block) {
    MugenExited.store(false);
    try {
        // Prepared here, not on the worker: the environment is read on the
        // thread that may change it.
        TShellOpen open = PrepareShellOpen(block);
        std::thread([block, open = std::move(open), state = state_] {
            LaunchThreadProc(block, open, *state);
        }).detach();
    } catch (...) {
        MugenExited.store(true);
    }
}

std::string CannotOpenText(const std::string& gamePath, const std::string& reason) {
    return Format("Can't open \"%1\": %2", {gamePath, reason});
}

std::string ShellDirectoryPart(const std::string& path) {
    // Both are ASCII, so the system's bytes (WTF-8) can be searched as they
    // are.
    const std::size_t at = path.find_last_of("\\:");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}
