#include "shuffle/session.h"

#include "platform/errors.h"
#include "shuffle/folder_shuffle.h"

#include <algorithm>
#include <exception>

void TShuffleSession::Tick(const std::function<std::size_t()>& count,
                           const std::function<std::string(std::size_t)>& folder) {
    for (std::size_t i = 0; i < count(); ++i)
        ShuffleFolder(listing_, folder(i), record_);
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

void TShuffleSession::TickEach(const std::vector<std::string>& folders,
                               const std::function<bool()>& stop,
                               const std::function<void(const std::string&)>& report) {
    for (const std::string& folder : folders) {
        if (stop())
            return;
        const auto known = std::find(failing_.begin(), failing_.end(), folder);
        try {
            ShuffleFolder(listing_, folder, record_);
            if (known != failing_.end())
                failing_.erase(known);
        } catch (...) {
            if (known == failing_.end()) {
                failing_.push_back(folder);
                report(AboutFolder(folder, ErrorMessage(std::current_exception())));
            }
        }
    }
}

std::string AboutFolder(const std::string& folder, const std::string& message) {
    if (message.find(folder) != std::string::npos)
        return message;
    return "\"" + folder + "\": " + message;
}
