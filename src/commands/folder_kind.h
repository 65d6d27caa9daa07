#pragma once
// The kind of music a folder entry shuffles, as the folder list's context
// menu shows and sets it: four radio items that rewrite the selected entry
// (saved with "&Save" like every change of the list).
#include "platform/music_kind.h"

#include <optional>
#include <string>

struct TKindItem {
    TMusicKind Kind;
    const char* Caption;
};

// The menu's items, in menu order.
inline constexpr TKindItem kKindItems[] = {
    {TMusicKind::Mp3, "mp3 files"},
    {TMusicKind::Ogg, "ogg files"},
    {TMusicKind::Flac, "flac files"},
    {TMusicKind::Wav, "wav files"},
};

// The kind the entry names: mp3 for a plain folder (or "*.mp3"), nothing for
// a mask of no known kind, whose entry can't be listed.
std::optional<TMusicKind> EntryKind(const std::string& entry);

// The same folder's entry for kind: the plain folder for mp3, else the
// folder and the kind's mask ("X/*.ogg").
std::string EntryOfKind(const std::string& entry, TMusicKind kind);
