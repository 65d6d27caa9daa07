#pragma once
// The "Check stages" dialog of the folder list's context menu, once for both
// windows: its texts, columns and places (data, in the manner of
// form_design.h), and its rules: the table's rows from the stage check of
// the window's game and folders, and the two rewrites on the rows chosen.
#include "commands/stage_check.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view StageDialogTitle = "Check stages - Vintorel";
// Its client area in pixels at 96 DPI; the table takes what the row of
// buttons below it leaves.
inline constexpr int StageDialogWidth = 860;
inline constexpr int StageDialogHeight = 420;
inline constexpr int StageDialogMargin = 8;
inline constexpr int StageButtonHeight = 25;

struct TStageColumn {
    std::string_view Title;
    int Width; // pixels at 96 DPI
};
enum TStageColumnIndex : std::size_t { StageColumn, MusicColumn, VerdictColumn, ReasonColumn };
inline constexpr TStageColumn StageColumns[] = {
    {"Stage", 170},
    {"Music named", 150},
    {"Verdict", 75},
    {"Reason", 440},
};

struct TStageButton {
    std::string_view Name; // the designed name, which both windows keep
    std::string_view Caption;
    int Width; // pixels at 96 DPI; the buttons stand left to right, the last at the right edge
};
// clang-format off
inline constexpr TStageButton StageButtons[] = {
    {"PlayShuffled1", "&Play shuffled music",            130},
    {"RestoreOwn1",   "&Restore the stage's own music", 190},
    {"Recheck1",      "Chec&k again",                    90},
    {"CloseStages1",  "Close",                           75},
};
// clang-format on
enum TStageButtonIndex : std::size_t {
    PlayShuffledButton,
    RestoreOwnButton,
    RecheckButton,
    CloseStagesButton
};

class TStageDialogRules {
  public:
    TStageDialogRules(std::string gamePath, std::vector<std::string> folders)
        : gamePath_(std::move(gamePath)), folders_(std::move(folders)) {}

    // Reads the game's files anew.
    void Check();
    const TStageReport& Report() const { return report_; }
    std::size_t RowCount() const { return report_.Rows.size(); }
    // A cell's text (UTF-8 where the files' bytes are; shown as they are).
    std::string Cell(std::size_t row, std::size_t column) const;
    // The line below the table: how many stages of each verdict, or why the
    // game's files can't be read.
    std::string Summary() const;

    // Whether the action applies to any of the rows.
    bool CanPlayShuffled(const std::vector<std::size_t>& rows) const;
    bool CanRestoreOwn(const std::vector<std::size_t>& rows) const;
    // Rewrites every row that the action applies to, then checks again.
    // Returns what could not be written, one message a line; empty when all
    // was.
    std::string PlayShuffled(const std::vector<std::size_t>& rows);
    std::string RestoreOwn(const std::vector<std::size_t>& rows);

  private:
    std::string gamePath_;
    std::vector<std::string> folders_;
    TStageReport report_;
};
