#pragma once
// The kind items of the folder list's context menu on Win32 ("mp3 files"
// ... "wav files", commands/folder_kind.h): radio items, where the menu's
// design has them, that rewrite the selected entry.
#include "platform/music_kind.h"

#include <windows.h>

#include <optional>
#include <set>
#include <string>

// Appends the items, with the command ids firstId, firstId + 1, ...; the
// entry's kind is checked (entry: the selected entry, nothing when none is
// selected, which leaves the items off). A kind that played (the game's,
// when known) lacks is marked.
void AppendKindItems(HMENU menu, UINT firstId, const std::optional<std::string>& entry,
                     const std::optional<std::set<std::string>>& played = std::nullopt);

// The kind of the item whose id TrackPopupMenu returned, if it is one.
std::optional<TMusicKind> ChosenKind(UINT firstId, int chosen);

// The entry at index of the list box rewritten for kind, and selected again.
void SetEntryKind(HWND list, std::size_t index, const std::string& entry, TMusicKind kind);
