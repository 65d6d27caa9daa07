/*
 * Wraps the session's two ways of stepping folders so that the remarks names_ gathered meanwhile
 * reach the caller's notice after each call, even one that ends in an error.
 */
#include "shuffle/shuffler.h"

namespace {
// Runs step, then passes on the record's remarks, whether it raised or not.
template <typename Step, typename Pass> void ThenPass(const Step& step, const Pass& pass) {
    try {
        step();
    } catch (...) {
        // Passed on before the rethrow, as nothing after it runs; an exception out of pass would
        // replace the step's own.
        pass();
        throw;
    }
    pass();
}
} // namespace

void TShuffler::Tick(const TCount& count, const TFolderAt& folder, const TTickPolicy& policy,
                     const TNotice& notice) {
    ThenPass([&] { session_.Tick(count, folder, policy); }, [&] { PassNotices(notice); });
}

void TShuffler::StepReleased(const TCount& count, const TFolderAt& folder,
                             const TTickPolicy& policy, const TNotice& notice) {
    ThenPass([&] { session_.StepReleased(count, folder, policy); }, [&] { PassNotices(notice); });
}

void TShuffler::PassNotices(const TNotice& notice) {
    for (const std::string& text : names_.TakeNotices())
        notice(text);
}
