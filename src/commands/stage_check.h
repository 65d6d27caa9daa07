#pragma once
// Which stages play the shuffle: reads the game's files (game_files.h) and
// gives each stage that select.def offers, and each music= of its
// [Characters] lines, a verdict with one short reason that names the line
// to change.
#include "commands/folder_kind.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

enum class TStageVerdict {
    Shuffled,   // a number of a listed folder: a different track each time
    Fixed,      // a file outside the listed folders: the same music every time
    Silent,     // no music at all
    Misbehaves, // shuffled, but some tracks play wrong or not at all
};

// "shuffled", "fixed", "silent", "misbehaves".
std::string_view VerdictText(TStageVerdict verdict);

struct TStageRow {
    std::string Stage; // the stage file as select.def names it; "music=X (character)" for music=
    std::string Music; // what it names, as written (empty when it names nothing)
    TStageVerdict Verdict = TStageVerdict::Silent;
    std::string Reason;
    std::string StageFile;   // the stage's file on disk; empty for music= and a missing stage
    bool CanPoint = false;   // "Play shuffled music" would change it
    bool CanRestore = false; // its own music is kept beside the shuffle's
};

struct TStageReport {
    // Why the game's files can't be read (then there are no rows).
    std::optional<std::string> Problem;
    std::string Root; // the game's folder
    // What "Play shuffled music" writes ("sound/0.mp3"), or empty when no
    // listed folder of a kind the game plays lies in the game's folder.
    std::string ShuffleTarget;
    std::vector<TStageRow> Rows;

    // 0 when every stage is shuffled or fixed, 1 when any is silent or
    // misbehaves, 2 when the game's files can't be read.
    int ExitCode() const;
};

// Checks the stages of the game at gamePath (its folder is the game's; for a
// batch file, the batch's) against the listed folder entries.
TStageReport CheckStages(const std::string& gamePath, const std::vector<std::string>& folders);

// One line per stage: "<stage>: <verdict>: <reason>".
std::string DescribeStages(const TStageReport& report);

// The kinds of file the game's configuration (data/mugen.cfg) has a music
// plugin for, by extension without its dot ("mp3", "ogg"); nothing when the
// configuration can't be found or read.
std::optional<std::set<std::string>> PlayedKinds(const std::string& gamePath);
// A kind item's caption, marked where the game plays no such file.
std::string KindCaption(const TKindItem& item, const std::optional<std::set<std::string>>& played);
