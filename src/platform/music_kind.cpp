#include "platform/music_kind.h"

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
    if (!kind || mask.size() != KindExtension(*kind).size() + 1)
        return std::nullopt;
    return kind;
}

std::string_view KnownMasks() {
    return "*.mp3, *.ogg, *.flac and *.wav";
}
