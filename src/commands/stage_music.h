#pragma once
// Points a stage's music at the shuffle and back. Only the stage's first
// bgmusic line changes; the line as it was stays beside it, as a comment the
// game ignores, so the stage's own music can be put back byte for byte. A
// stage with a [Music] section but no bgmusic line gets one, marked as
// added, which putting back removes again.
#include "commands/game_files.h"

#include <optional>
#include <string>
#include <string_view>

// What follows the new value on a rewritten line, then the old line whole.
inline constexpr std::string_view OwnMusicMark = "; Vintorel, the stage's own: ";
// What follows the value on a line that was added.
inline constexpr std::string_view AddedMusicMark = "; Vintorel added this line";

// The stage's bytes with its music pointed at target (a path from the game's
// folder with "/", written with "\" where the old value uses "\"); nothing
// when the stage has no [Music] section or is pointed already.
std::optional<std::string> PointedAtShuffle(const TGameText& stage, std::string_view target);
// The stage's bytes with its own music back; nothing when it was not pointed.
std::optional<std::string> WithOwnMusic(const TGameText& stage);
// Whether its bgmusic line is one that PointedAtShuffle wrote.
bool IsPointedAtShuffle(const TGameText& stage);

// The result of a rewrite of a stage's file, for a person to read.
struct TStageWrite {
    bool Written = false;
    std::string Message; // why nothing was written
};
// Rewrites the stage's file as a whole new file that replaces the old one
// (a failed or killed write leaves the old file or the whole new one). A
// read-only file, or one another program holds, is left as it is.
TStageWrite PointStageAtShuffle(const std::string& stageFile, std::string_view target);
TStageWrite RestoreStageMusic(const std::string& stageFile);

// The most a stage's or a configuration's file may hold to be read.
inline constexpr std::int64_t MaxGameFileSize = 16 << 20;
