/*
 * Steps the listed folders one after another and hands each finished one to the release watch.
 * Tick walks the list, then lets StepReleased take up what the watch has let go. Both go through
 * Step, which decides whether an error is raised or reported once; listing_ and held_ are
 * overwritten from folder to folder.
 */
#include "shuffle/session.h"

#include "platform/errors.h"
#include "shuffle/folder_shuffle.h"

#include <algorithm>
#include <exception>

void TShuffleSession::Step(const std::string& entry, const TTickPolicy& policy) {
    const auto step = [&] {
        try {
            if (ShuffleFolder(listing_, entry, record_, &held_) == TFolderStep::Done)
                watch_.Watch(entry, listing_.Directory(), held_,
                             std::string(KindExtension(listing_.Kind())), listing_.Items().Count());
        } catch (...) {
            // After an error listing_ and held_ may hold another folder's data or half a step's,
            // so none of it is passed on.
            watch_.Watch(entry, {}, {}, {}, 0);
            throw;
        }
    };
    if (!policy.Report) {
        step();
        return;
    }
    // Stays valid across step(), which doesn't touch failing_.
    const auto known = std::find(failing_.begin(), failing_.end(), entry);
    try {
        step();
        if (known != failing_.end())
            failing_.erase(known);
    } catch (...) {
        if (known == failing_.end()) {
            failing_.push_back(entry);
            policy.Report(AboutFolder(entry, CurrentErrorMessage()));
        }
    }
}

void TShuffleSession::Tick(const TCount& count, const TFolderAt& folder,
                           const TTickPolicy& policy) {
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < count(); ++i) {
        // Leaving here also skips the forgetting below: listed is still partial, and folders not
        // reached would lose their mark and be reported again.
        if (policy.Stop && policy.Stop())
            return;
        listed.push_back(folder(i));
        Step(listed.back(), policy);
    }
    // An entry taken off the list is forgotten: put back, it is told anew.
    std::erase_if(failing_, [&](const std::string& entry) {
        return std::find(listed.begin(), listed.end(), entry) == listed.end();
    });
    // A close that came while the tick ran, or before the watch began.
    if (!watch_.Empty())
        StepReleased(count, folder, policy);
}

void TShuffleSession::StepReleased(const TCount& count, const TFolderAt& folder,
                                   const TTickPolicy& policy) {
    for (const std::string& entry : watch_.TakeReleased()) {
        bool listed = false;
        for (std::size_t i = 0; i < count() && !listed; ++i)
            listed = folder(i) == entry;
        if (!listed)
            continue;
        if (policy.Stop && policy.Stop())
            return;
        Step(entry, policy);
    }
}

std::string AboutFolder(const std::string& folder, const std::string& message) {
    // For folder "/m", "can't read /m/a" stays as it is, while "disk full" becomes "\"/m\": disk
    // full".
    if (message.find(folder) != std::string::npos)
        return message;
    return "\"" + folder + "\": " + message;
}
