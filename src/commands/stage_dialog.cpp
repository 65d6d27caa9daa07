/*
 * Answers the stage dialog's questions from one stored stage check. Check() fills report_, and the
 * cells, the summary and the tests of what can be done read that report and not the files, so they
 * tell what the last check found. The two rewrites take row numbers of the same report, collect
 * the files behind them, change each through stage_music.h and check again before they return. Row
 * numbers kept from before a check may then stand for other stages.
 */
#include "commands/stage_dialog.h"

#include "commands/stage_music.h"
#include "platform/errors.h"

#include <set>

void TStageDialogRules::Check() {
    report_ = CheckStages(gamePath_, folders_);
}

std::string TStageDialogRules::Cell(std::size_t row, std::size_t column) const {
    if (row >= report_.Rows.size())
        return {};
    const TStageRow& r = report_.Rows[row];
    switch (column) {
    case StageColumn:
        return r.Stage;
    case MusicColumn:
        return r.Music;
    case VerdictColumn:
        return std::string(VerdictText(r.Verdict));
    case ReasonColumn:
        return r.Reason;
    default:
        return {};
    }
}

std::string TStageDialogRules::Summary() const {
    if (report_.Problem)
        return *report_.Problem;
    // Indexed by the verdict's number, so the order of TStageVerdict decides which count lands in
    // which place of the text: Shuffled is 0, Misbehaves is 3. A fifth verdict would write past
    // the array.
    int counts[4] = {};
    for (const TStageRow& row : report_.Rows)
        ++counts[static_cast<int>(row.Verdict)];
    return Format("%1 stages: %2 shuffled, %3 fixed, %4 silent, %5 misbehave.",
                  {std::to_string(report_.Rows.size()), std::to_string(counts[0]),
                   std::to_string(counts[1]), std::to_string(counts[2]),
                   std::to_string(counts[3])});
}

bool TStageDialogRules::CanPlayShuffled(const std::vector<std::size_t>& rows) const {
    for (const std::size_t row : rows)
        if (row < report_.Rows.size() && report_.Rows[row].CanPoint)
            return true;
    return false;
}

bool TStageDialogRules::CanRestoreOwn(const std::vector<std::size_t>& rows) const {
    for (const std::size_t row : rows)
        if (row < report_.Rows.size() && report_.Rows[row].CanRestore)
            return true;
    return false;
}

namespace {
// Each stage file once, in the rows' order, of the rows that want it.
template <typename Wants>
std::vector<std::string> Files(const TStageReport& report, const std::vector<std::size_t>& rows,
                               Wants wants) {
    std::vector<std::string> files;
    // Two chosen rows with the same file give it once; a second rewrite in the same run would find
    // nothing left to change and be told to the user as a failure.
    std::set<std::string> seen;
    for (const std::size_t row : rows)
        if (row < report.Rows.size() && wants(report.Rows[row]) &&
            seen.insert(report.Rows[row].StageFile).second)
            files.push_back(report.Rows[row].StageFile);
    return files;
}
} // namespace

std::string TStageDialogRules::PlayShuffled(const std::vector<std::size_t>& rows) {
    std::string failed;
    const std::string target = report_.ShuffleTarget;
    for (const std::string& file :
         Files(report_, rows, [](const TStageRow& row) { return row.CanPoint; })) {
        const TStageWrite write = PointStageAtShuffle(file, target);
        if (!write.Written)
            failed += (failed.empty() ? "" : "\n") + write.Message;
    }
    // Needed after failures too, since other files of the same run may have been written.
    Check();
    return failed;
}

std::string TStageDialogRules::RestoreOwn(const std::vector<std::size_t>& rows) {
    std::string failed;
    for (const std::string& file :
         Files(report_, rows, [](const TStageRow& row) { return row.CanRestore; })) {
        const TStageWrite write = RestoreStageMusic(file);
        if (!write.Written)
            failed += (failed.empty() ? "" : "\n") + write.Message;
    }
    Check();
    return failed;
}
