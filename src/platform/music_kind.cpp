/*
 * Tells the kind of music from a name's extension, and splits a folder entry into its folder and
 * its mask at one shared boundary, LastPart.
 */
#include "platform/music_kind.h"

#include "platform/paths.h"

#include <algorithm>

std::optional<TMusicKind> KindOfName(std::string_view name) {
    for (const TMusicKind kind : kMusicKinds)
        if (HasKindExtension(name, kind))
            return kind;
    return std::nullopt;
}

std::optional<TMusicKind> KindOfMask(std::string_view mask) {
    if (mask.size() < 2 || mask[0] != '*')
        return std::nullopt;
    const std::optional<TMusicKind> kind = KindOfName(mask);
    // The mask must be the star and the extension alone: "*.OGG" has 5 characters, 4 + 1, and
    // passes, while "*a.ogg" has 6 and names no kind.
    if (!kind || mask.size() != KindExtension(*kind).size() + 1)
        return std::nullopt;
    return kind;
}

std::string_view KnownMasks() {
    return "*.mp3, *.ogg, *.flac and *.wav";
}

namespace {
// Where an entry's last part begins.
std::size_t LastPart(std::string_view entry) {
    const std::size_t slash = entry.find_last_of('/');
    // The later boundary wins, so "/" also separates where FolderPart does not count it.
    return std::max(FolderPart(entry).size(), slash == std::string_view::npos ? 0 : slash + 1);
}
} // namespace

std::string_view EntryMask(std::string_view entry) {
    const std::string_view last = entry.substr(LastPart(entry));
    return last.find_first_of("*?") == std::string_view::npos ? std::string_view() : last;
}

std::string EntryFolder(std::string_view entry) {
    std::string_view folder = entry.substr(0, LastPart(entry));
    if (folder.size() > 1) {
        const std::string_view shorter = folder.substr(0, folder.size() - 1);
        // Drops the last separator unless the rest is still all folder part: "X/" becomes "X", but
        // "D:\" stays, since "D:" would mean another folder.
        if (FolderPart(shorter) != shorter)
            folder = shorter;
    }
    return std::string(folder);
}
