#pragma once
// One folder step: the mp3 files of a folder (or the files of the kind its
// entry names, platform/music_kind.h) get the names 0.mp3, 1.mp3, ... in a
// freshly drawn random order, by two renaming passes. Pass 1 moves
// every file to a temporary name to free the numbers; pass 2 hands them out.
// A file another process holds open keeps its name; no name is ever
// replaced.
#include "platform/file_list.h"
#include "platform/music_kind.h"
#include "shuffle/name_record.h"

#include <string>
#include <string_view>
#include <vector>

// The name without its extension: everything from the last "." on, unless
// a "\" or ":" stands after that ".". "Song.MP3" -> "Song", "a.b.mp3" ->
// "a.b", "Track" -> "Track", ".mp3" -> "".
std::string_view StripExtension(std::string_view name);

// The names below are of one kind, mp3 unless told: its extension (".ogg")
// takes the place of ".mp3".

// StripExtension(name) followed by "_.mp3". The Append forms add to out,
// so a step reuses one buffer for every file.
std::string TemporaryName(std::string_view name, TMusicKind kind = TMusicKind::Mp3);
void AppendTemporaryName(std::string_view name, std::string& out,
                         TMusicKind kind = TMusicKind::Mp3);

// "j.mp3" in decimal.
std::string NumberedName(int j, TMusicKind kind = TMusicKind::Mp3);
void AppendNumberedName(int j, std::string& out, TMusicKind kind = TMusicKind::Mp3);

// The first len - 5 characters of name followed by ".mp3", or ".mp3" alone
// when the name is that short: the temporary suffix's length is cut, six
// for "_.flac". Lengths count UTF-16 units (an invalid byte counts one).
// For a temporary name this gives back the name the file had before the
// step. A character that the cut would split in half is left out whole.
std::string FallbackName(std::string_view name, TMusicKind kind = TMusicKind::Mp3);

// A name this program gives: a number ("12.mp3") or a temporary name
// (ending in "_.mp3"), of the kind; without a kind, of any kind ("12.ogg").
bool IsProgramName(std::string_view name, TMusicKind kind);
bool IsProgramName(std::string_view name);

// A rename made of a link and an unlink (FUSE, NFS) that is cut short
// between the two leaves one file under two names, and nothing else would
// ever take one away: the rotation would count the track twice for good.
// Where the file bears both names of the rename the record wrote down as
// under way (TNameRecord::LinkUnderWay), the rename is finished: the name it
// came from goes. Any other second name is the user's own (a hard link) and
// stays. items is the listing of the open, locked folder. Returns whether
// any name went. A step and a restore both begin with it.
bool FinishCutShortLinks(const TFileItems& items, const TFolder& folder, TNameRecord* record);

enum class TFolderStep {
    Done,
    Busy, // another process is stepping the folder: left for this tick
};

// Shuffles the folder entry (a folder, or a folder and a mask: see
// TFileListBox::ApplyFilePath) through the given listing, holding the folder's lock
// (platform/folder_lock.h) for the whole step; a folder whose lock another
// process holds is left as it is, and nothing is drawn. Raises EInOutError
// when the entry can't be listed (before any rename), and EStringListError
// when the second listing has fewer names than the first.
//
// Beyond the two passes: a rename made of a link and an unlink that a kill
// cut short is finished before the step draws (FinishCutShortLinks). The
// second listing takes a link that the first one listed by the link itself,
// so that renaming its target, a sibling, can't take it out. In pass 2 a
// file that already has the number it is given keeps it; a link that the
// number would point at itself, and a fallback name that would be hidden
// (begins with "."), are not taken: the entry falls back, or keeps its name,
// and stays in the rotation.
//
// A file that pass 1 could not move keeps its name; where that name is a
// number of the rotation it keeps that number, and the file drawn for it
// takes the number the stuck file was drawn for, so that every number but
// the last few (one for each stuck file without such a number) is a track.
// With nothing stuck the two passes are as above. held, when given, gets
// the names of the files that another process held open through the step,
// in v's order. Pass 1 renames the files that bear a number last, the
// highest number first, so that pass 2 gives each number back soon after it
// was freed (0.mp3 is away only while the folder is listed again and the
// record looks at that listing); which files move and where they end is the
// same as in v's order.
//
// The record of former names (shuffle/name_record.h) learns the name of each
// file before the step first renames it; a step that can't record them
// raises the record's error before it renames anything, or, when that is
// pass 2's record, once pass 1 is undone: the files keep playable names.
TFolderStep ShuffleFolder(TFileListBox& listing, const std::string& folder, TNameRecord& record,
                          std::vector<std::string>* held = nullptr);
