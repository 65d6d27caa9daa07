#include "shuffle/folder_shuffle.h"

#include "platform/fs.h"
#include "platform/utf8.h"
#include "shuffle/random.h"

#include <charconv>

namespace {
constexpr std::string_view kTemporarySuffix = "_.mp3";
constexpr std::string_view kExtension = ".mp3";

// Closes the folder when the step ends, however it ends: a folder kept open
// between ticks would stop its drive from being unmounted.
struct TCloseAtEnd {
    TFileListBox& listing;
    ~TCloseAtEnd() { listing.Close(); }
};
} // namespace

std::string_view StripExtension(std::string_view name) {
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || name.find_first_of("\\:", dot) != std::string_view::npos)
        return name;
    return name.substr(0, dot);
}

void AppendTemporaryName(std::string_view name, std::string& out) {
    out.append(StripExtension(name));
    out.append(kTemporarySuffix);
}

std::string TemporaryName(std::string_view name) {
    std::string result;
    AppendTemporaryName(name, result);
    return result;
}

void AppendNumberedName(int j, std::string& out) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, j).ptr;
    out.append(digits, end);
    out.append(kExtension);
}

std::string NumberedName(int j) {
    std::string result;
    AppendNumberedName(j, result);
    return result;
}

std::string FallbackName(std::string_view name) {
    const std::size_t length = Utf16Length(name);
    std::string result;
    if (length > 5)
        result.assign(Utf16Prefix(name, length - 5));
    result.append(kExtension);
    return result;
}

void ShuffleFolder(TFileListBox& listing, const std::string& folder,
                   const std::function<void()>& betweenPasses) {
    TCloseAtEnd closeAtEnd{listing};
    listing.ApplyFilePath(folder);
    listing.Update();
    const TFileItems& items = listing.Items();
    const int n = items.Count();
    const std::vector<std::int32_t> v = ShuffleIndices(n);
    if (n == 0)
        return;

    TFolderMover mover(listing.Handle());
    std::string target;
    target.reserve(256);
    for (int j = 0; j < n; ++j) {
        const std::string_view m = items.Strings(v[static_cast<std::size_t>(j)]);
        target.clear();
        AppendTemporaryName(m, target);
        mover.Move(m.data(), target.c_str());
    }

    if (betweenPasses)
        betweenPasses();
    listing.Update();

    for (int j = 0; j < n; ++j) {
        const std::string_view m = items.Strings(v[static_cast<std::size_t>(j)]);
        target.clear();
        AppendNumberedName(j, target);
        // Already bearing its number (pass 1 could not move it): done. A
        // rename onto itself would answer "already exists" and send the
        // file to its fallback name.
        if (m == target)
            continue;
        if (mover.Move(m.data(), target.c_str()) == TMoveResult::AlreadyExists) {
            // A fallback that begins with "." ("0.mp3" gives ".mp3") is a
            // hidden name: the file would drop out of every listing, and
            // out of sight, for good. It keeps its name instead.
            const std::string fallback = FallbackName(m);
            if (fallback.front() != '.')
                mover.Move(m.data(), fallback.c_str());
        }
    }
}
