#include "shuffle/shuffler.h"

#include <exception>

void TShuffler::Tick(const TCount& count, const TFolderAt& folder, const TTickPolicy& policy,
                     const TNotice& notice) {
    try {
        session_.Tick(count, folder, policy);
    } catch (...) {
        PassNotices(notice);
        throw;
    }
    PassNotices(notice);
}

void TShuffler::StepReleased(const TCount& count, const TFolderAt& folder,
                             const TTickPolicy& policy, const TNotice& notice) {
    try {
        session_.StepReleased(count, folder, policy);
    } catch (...) {
        PassNotices(notice);
        throw;
    }
    PassNotices(notice);
}

void TShuffler::PassNotices(const TNotice& notice) {
    for (const std::string& text : names_.TakeNotices())
        notice(text);
}
