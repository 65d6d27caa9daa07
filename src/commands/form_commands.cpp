#include "commands/form_commands.h"

#include "commands/folder_kind.h"
#include "commands/front.h"
#include "launch/interval.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "settings/settings_record.h"
#include "shuffle/random.h"
#include "shuffle/restore_names.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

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
    // A folder, a document or a web link starts no game: nothing is started
    // or renamed, a game already running is still watched, and the user is
    // told why.
    const TGameCheck game = CheckGamePath(controls_.GamePath());
    if (game.Refusal)
        throw Exception(*game.Refusal);
    watch_.MugenExited.store(false);
    const std::int32_t seconds = controls_.IntervalValue();
    controls_.SetTimerInterval(IntervalMilliseconds(seconds));
    controls_.SetTimerEnabled(true);
    block_.Handle = controls_.NativeHandle();
    block_.GamePath = controls_.GamePath();
    // The game opens its first stage's music once, as that match starts,
    // long before the first tick: every folder is drawn now, as a tick draws
    // it, so the first fight plays a fresh track, not the last session's
    // 0.mp3. Before the game is handed on, since a game may look at once;
    // not at all for a game that can't be started (the shell says why). An
    // error is raised once the game is on its way.
    if (game.CanHandOn) {
        try {
            RunTick(std::mem_fn(&TShuffler::Tick));
        } catch (...) {
            watch_.Start(block_);
            throw;
        }
    }
    watch_.Start(block_);
}

void TFormCommands::Tick() {
    if (watch_.MugenExited.load()) {
        controls_.SetTimerEnabled(false);
        StopWatching();
        return;
    }
    RunTick(std::mem_fn(&TShuffler::Tick));
}

void TFormCommands::Released() {
    // The game's end lets go of its track too: nothing is renamed then.
    if (watch_.MugenExited.load()) {
        StopWatching();
        return;
    }
    RunTick(std::mem_fn(&TShuffler::StepReleased));
}

void TFormCommands::StopWatching() {
    shuffler_.StopWatching();
    controls_.SetReleaseTimer(0);
}

void TFormCommands::RunTick(const TTickWork& tick) {
    // The count is read anew after each folder. A folder that fails is left
    // and the others go on: one bad entry at the top must not keep every
    // good one from shuffling. Each failure is told once, all of one tick's
    // in one box, and not again until that folder has been stepped without
    // error, so no box comes back at every interval.
    std::vector<std::string> failures;
    const TTickPolicy policy{{}, [&](const std::string& m) { failures.push_back(m); }};
    const auto after = [this] {
        controls_.SetReleaseTimer(shuffler_.ReleaseWatch().PollMilliseconds());
    };
    try {
        tick(
            shuffler_, [this] { return controls_.FolderCount(); },
            [this](std::size_t i) { return controls_.Folder(i); }, policy,
            [this](const std::string& notice) { controls_.ShowNotice(notice); });
    } catch (...) {
        after();
        throw;
    }
    after();
    if (!failures.empty())
        throw Exception(JoinedMessages(failures));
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
    const TRestoreReport report = RestoreFormerNames(folder, shuffler_.Names());
    switch (report.Kind) {
    case TRestoreKind::Busy:
        controls_.ShowMessage(Format("\"%1\" is being shuffled by another program right now. "
                                     "Try again once it has stopped.",
                                     {folder}));
        break;
    case TRestoreKind::Failed:
        controls_.ShowMessage(ErrorBoxText(report.Message));
        break;
    case TRestoreKind::Done:
        controls_.ShowMessage(RestoreSummary(report));
        break;
    }
}

void TTickErrorBox::Run(const std::function<void()>& tick,
                        const std::function<void(const std::string& message)>& show) {
    std::string message;
    try {
        tick();
        return;
    } catch (...) {
        message = CurrentErrorMessage();
    }
    if (shown_) {
        // A tick tells a failure once: one that came under the open box
        // waits for it to close rather than be lost. A text the open box or
        // another waiting one already shows is told once.
        if (message != showing_ &&
            std::find(waiting_.begin(), waiting_.end(), message) == waiting_.end())
            waiting_.push_back(std::move(message));
        return;
    }
    shown_ = true;
    showing_ = std::move(message);
    for (;;) {
        show(showing_);
        if (waiting_.empty())
            break;
        showing_ = JoinedMessages(waiting_);
        waiting_.clear();
    }
    showing_.clear();
    shown_ = false;
}

std::string JoinedMessages(const std::vector<std::string>& messages) {
    // One a line; the box ends the last with its full stop.
    std::string text;
    for (std::size_t i = 0; i < messages.size(); ++i)
        text += i + 1 < messages.size() ? ErrorBoxText(messages[i]) + "\n" : messages[i];
    return text;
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
                           {f.Name, f.FormerName, f.Error.Text()});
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
