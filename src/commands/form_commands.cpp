#include "commands/form_commands.h"

#include "commands/folder_kind.h"
#include "launch/interval.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "settings/settings_record.h"
#include "shuffle/random.h"
#include "shuffle/restore_names.h"

#include <utility>

TFormCommands::TFormCommands(TFormControls& controls, TSettingsPlace place,
                             TLaunchReporter reporter)
    : controls_(controls), place_(place), watch_(std::move(reporter)) {}

void TFormCommands::StartUp() {
    LoadSettings();
    watch_.MugenExited.store(true);
    SeedRandom(TickCount());
}

// "Setting.dat" is always the one at the window's settings place, never
// resolved against the current directory of the moment.
void TFormCommands::LoadSettings() {
    const std::optional<TSettings> settings =
        ReadSettings(SettingsFileAt(place_), TShortSettings::Fail);
    if (!settings) {
        // The controls keep their designed values. Where this program chose
        // the place, no file yet is a first start, not a fault to report.
        if (!MissingIsFirstStart(place_))
            controls_.ShowMessage("Can't load \"Setting.dat\"");
        return;
    }
    controls_.SetGamePath(settings->GamePath);
    // Verbatim: the interval box takes its value from the text when asked.
    controls_.SetIntervalText(settings->IntervalText);
    for (const std::string& folder : settings->Folders)
        controls_.AddFolder(folder);
}

void TFormCommands::SaveSettings() {
    TSettings settings{controls_.GamePath(), controls_.IntervalText(), {}};
    for (std::size_t i = 0; i < controls_.FolderCount(); ++i)
        settings.Folders.push_back(controls_.Folder(i));
    WriteSettings(settings, SettingsFileForSave(place_));
}

void TFormCommands::Save() {
    SaveSettings();
    controls_.ShowMessage("Settings saved.");
}

void TFormCommands::Add() {
    // The line above the picker names the folder that holds the last pick,
    // even when that pick has since gone from disk.
    const std::string instruction(FolderPart(lastPickedFolder_));
    // A vanished folder is forgotten now, whether or not the user then picks.
    if (!IsExistingDirectory(lastPickedFolder_))
        lastPickedFolder_.clear();
    const auto picked = controls_.PickFolder(instruction, lastPickedFolder_);
    if (!picked)
        return;
    lastPickedFolder_ = *picked;
    // As the picker gave it: no duplicate check, and the selection stays.
    controls_.AddFolder(lastPickedFolder_);
}

void TFormCommands::Delete() {
    if (const auto selected = controls_.SelectedFolder())
        controls_.DeleteFolder(*selected);
}

void TFormCommands::Browse() {
    if (const auto picked = controls_.PickGameFile(controls_.GamePath()))
        controls_.SetGamePath(*picked);
}

void TFormCommands::Launch() {
    watch_.MugenExited.store(false);
    const std::int32_t seconds = controls_.IntervalValue();
    controls_.SetTimerInterval(IntervalMilliseconds(seconds));
    controls_.SetTimerEnabled(true);
    block_.Handle = controls_.NativeHandle();
    block_.GamePath = controls_.GamePath();
    // The game opens its first stage's 0.mp3 once, as that match starts,
    // long before the first tick: a folder without one is shuffled now, so
    // the first fight has music. Before the game is handed on, since a game
    // may look at once. An error is the tick's and is raised once the game
    // is on its way.
    const std::exception_ptr failed =
        RunTick([this](const TFolderCount& count, const TFolderAt& folder) {
            session_.TickUnnumbered(count, folder);
        });
    watch_.Start(block_);
    if (failed)
        std::rethrow_exception(failed);
}

void TFormCommands::Tick() {
    if (watch_.MugenExited.load()) {
        controls_.SetTimerEnabled(false);
        return;
    }
    // The count is read anew after each folder; an error ends the tick here
    // and the timer stays on. What the folders before it gave to notice is
    // passed on all the same.
    if (const std::exception_ptr failed =
            RunTick([this](const TFolderCount& count, const TFolderAt& folder) {
                session_.Tick(count, folder);
            }))
        std::rethrow_exception(failed);
}

std::exception_ptr
TFormCommands::RunTick(const std::function<void(const TFolderCount&, const TFolderAt&)>& tick) {
    std::exception_ptr failed;
    try {
        tick([this] { return controls_.FolderCount(); },
             [this](std::size_t i) { return controls_.Folder(i); });
    } catch (...) {
        failed = std::current_exception();
    }
    PassNotices();
    return failed;
}

void TFormCommands::PassNotices() {
    for (const std::string& notice : names_.TakeNotices())
        controls_.ShowNotice(notice);
}

void TFormCommands::Restore() {
    const auto selected = controls_.SelectedFolder();
    if (!selected)
        return;
    const std::string folder = controls_.Folder(*selected);
    // The game may be playing one of the tracks, and the ticks would number
    // the files again at once.
    if (!watch_.MugenExited.load()) {
        controls_.ShowMessage("Former names can't be restored while the game runs.");
        return;
    }
    // Every kind's names come back, whichever kind the entry shuffles.
    if (!controls_.AskYesNo(
            Format("Give the music files in \"%1\" the names they had before they were shuffled?",
                   {EntryOfKind(folder, TMusicKind::Mp3)})))
        return;
    const TRestoreReport report = RestoreFormerNames(folder, names_);
    if (report.Busy) {
        controls_.ShowMessage(Format("\"%1\" is being shuffled by another program right now. "
                                     "Try again once it has stopped.",
                                     {folder}));
        return;
    }
    if (!report.Problem.empty())
        throw Exception(report.Problem);
    controls_.ShowMessage(RestoreSummary(report));
}

void TTickErrorBox::Run(const std::function<void()>& tick,
                        const std::function<void(std::exception_ptr)>& show) {
    try {
        tick();
    } catch (...) {
        if (shown_)
            return;
        shown_ = true;
        show(std::current_exception());
        shown_ = false;
    }
}

std::string RestoreSummary(const TRestoreReport& report) {
    const std::string& folder = report.Folder;
    const int restored = report.Count(TRestoreOutcome::Restored);
    std::string text = restored == 1
                           ? Format("1 file in \"%1\" got its former name back.", {folder})
                           : Format("%1 files in \"%2\" got their former names back.",
                                    {std::to_string(restored), folder});
    if (restored == static_cast<int>(report.Files.size())) {
        if (report.Files.empty())
            text = Format("Nothing to restore in \"%1\".", {folder});
        return text;
    }
    text += "\n\nKept:";
    constexpr int shownAtMost = 15;
    int shown = 0, more = 0;
    for (const TRestoredFile& f : report.Files) {
        if (f.Outcome == TRestoreOutcome::Restored)
            continue;
        if (shown == shownAtMost) {
            ++more;
            continue;
        }
        ++shown;
        switch (f.Outcome) {
        case TRestoreOutcome::NotRecorded:
            text += Format("\n%1: no former name recorded", {f.Name});
            break;
        case TRestoreOutcome::Taken:
            text += Format("\n%1: \"%2\" is taken by another file", {f.Name, f.FormerName});
            break;
        case TRestoreOutcome::Held:
            text += Format("\n%1: another program has it open", {f.Name});
            break;
        case TRestoreOutcome::Failed:
            text += Format("\n%1: can't be renamed to \"%2\": %3",
                           {f.Name, f.FormerName, SystemErrorText(f.Error)});
            break;
        case TRestoreOutcome::Replaced:
            text += Format("\n%1: not the file recorded under its number", {f.Name});
            break;
        case TRestoreOutcome::Remains:
            text += Format("\n%1: the file has its former name \"%2\" too; this name remains",
                           {f.Name, f.FormerName});
            break;
        case TRestoreOutcome::Restored:
            break;
        }
    }
    if (more > 0)
        text += Format("\n... and %1 more", {std::to_string(more)});
    return text;
}
