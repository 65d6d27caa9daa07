#pragma once
// The kinds of music a folder entry may shuffle, each known by its
// extension. A plain folder entry is mp3; an entry whose last part is a
// mask ("*.ogg", in any case) names another kind.
#include <optional>
#include <string>
#include <string_view>

enum class TMusicKind : unsigned char { Mp3, Ogg, Flac, Wav };

inline constexpr TMusicKind kMusicKinds[] = {TMusicKind::Mp3, TMusicKind::Ogg, TMusicKind::Flac,
                                             TMusicKind::Wav};

// ".mp3", ".ogg", ".flac", ".wav": the extension this program gives.
constexpr std::string_view KindExtension(TMusicKind kind) {
    switch (kind) {
    case TMusicKind::Ogg:
        return ".ogg";
    case TMusicKind::Flac:
        return ".flac";
    case TMusicKind::Wav:
        return ".wav";
    case TMusicKind::Mp3:
        break;
    }
    return ".mp3";
}

// Whether name ends in the kind's extension without regard to ASCII case.
inline bool HasKindExtension(std::string_view name, TMusicKind kind) {
    const std::string_view ext = KindExtension(kind);
    if (name.size() < ext.size())
        return false;
    const char* end = name.data() + name.size() - ext.size();
    for (std::size_t i = 0; i < ext.size(); ++i) {
        const char e = ext[i];
        // (c | 0x20) == e only for e and its capital.
        if (e >= 'a' && e <= 'z' ? (end[i] | 0x20) != e : end[i] != e)
            return false;
    }
    return true;
}

// The kind whose extension name ends in, in any case; nothing for a name of
// no kind.
std::optional<TMusicKind> KindOfName(std::string_view name);

// The kind a mask names ("*.OGG" is ogg), or nothing for any other mask.
std::optional<TMusicKind> KindOfMask(std::string_view mask);

// The masks a folder entry may end in, for messages: "*.mp3, *.ogg, *.flac
// and *.wav".
std::string_view KnownMasks();

// An entry's mask: its last part (after its last separator; "/" is one on
// Windows too) when that holds "*" or "?", else empty text. "X/*.ogg" gives
// "*.ogg".
std::string_view EntryMask(std::string_view entry);

// The folder before an entry's mask: "X/*.ogg" gives "X"; a root keeps its
// separator ("/", "D:\").
std::string EntryFolder(std::string_view entry);
