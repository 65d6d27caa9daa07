#include "shuffle/session.h"

#include "platform/errors.h"
#include "shuffle/folder_shuffle.h"

#include <algorithm>
#include <exception>

void TShuffleSession::Tick(const std::function<std::size_t()>& count,
                           const std::function<std::string(std::size_t)>& folder,
                           const TTickPolicy& policy) {
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < count(); ++i) {
        if (policy.Stop && policy.Stop())
            return;
        const std::string entry = folder(i);
        if (!policy.Report) {
            ShuffleFolder(listing_, entry, record_);
            continue;
        }
        listed.push_back(entry);
        const auto known = std::find(failing_.begin(), failing_.end(), entry);
        try {
            ShuffleFolder(listing_, entry, record_);
            if (known != failing_.end())
                failing_.erase(known);
        } catch (...) {
            if (known == failing_.end()) {
                failing_.push_back(entry);
                policy.Report(AboutFolder(entry, ErrorMessage(std::current_exception())));
            }
        }
    }
    // An entry taken off the list is forgotten: put back, it is told anew.
    std::erase_if(failing_, [&](const std::string& entry) {
        return std::find(listed.begin(), listed.end(), entry) == listed.end();
    });
}

namespace {
// Lets go of the folder however the listing ends.
struct TClosedAfter {
    TFileListBox& listing;
    ~TClosedAfter() { listing.Close(); }
};

// Whether the entry lists files of its kind, none of them number 0 (0.mp3).
bool Unnumbered(TFileListBox& listing, const std::string& folder) {
    const TClosedAfter closed{listing};
    listing.ApplyFilePath(folder);
    listing.Update();
    const TFileItems& items = listing.Items();
    const std::string first = NumberedName(0, listing.Kind());
    for (int k = 0; k < items.Count(); ++k)
        if (items.Strings(k) == first)
            return false;
    return items.Count() > 0;
}
} // namespace

void TShuffleSession::TickUnnumbered(const std::function<std::size_t()>& count,
                                     const std::function<std::string(std::size_t)>& folder) {
    for (std::size_t i = 0; i < count(); ++i) {
        const std::string entry = folder(i);
        if (Unnumbered(listing_, entry))
            ShuffleFolder(listing_, entry, record_);
    }
}

std::string AboutFolder(const std::string& folder, const std::string& message) {
    if (message.find(folder) != std::string::npos)
        return message;
    return "\"" + folder + "\": " + message;
}
