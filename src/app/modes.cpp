/*
 * Carries out the three windowless modes and turns each outcome into the process's exit code. All
 * of them can take their folders or game path from "Setting.dat" through one reader that has
 * already told the reason when it gives nothing, so callers only choose how to go on: wrapping
 * continues without folders, the other two stop. Wrapping lends one shuffler to the runner as
 * callbacks, while restoring and checking work through their input once and print a report.
 * Complaints go to stderr, and ordinary results to stdout.
 */
#include "app/modes.h"

#include "commands/interval_box.h"
#include "commands/stage_check.h"
#include "launch/interval.h"
#include "launch/posix/plan.h"
#include "launch/posix/wrapped_command.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "settings/settings_record.h"
#include "shuffle/random.h"
#include "shuffle/restore_names.h"
#include "shuffle/shuffler.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Writes by size, so a zero byte in a file name doesn't cut the text short. The flush keeps stdout
// and stderr lines in the order they were printed.
void Print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void Complain(const std::string& text) {
    Print(stderr, "vintorel: " + text + "\n");
}

// Every line of text as the program's own, as the other modes say theirs.
std::string Prefixed(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // One past the line feed, so each piece carries its own: "a\nb" is cut at 2 and 3 and
        // becomes "vintorel: a\nvintorel: b". Empty text gives no prefix at all.
        const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
        out += "vintorel: " + text.substr(start, stop - start);
        start = stop;
    }
    return out;
}

// "Setting.dat" as the window reads it, but a file short of its first lines
// still gives its folders and interval. Nothing, with the reason already
// said, when the file can't be read.
std::optional<TSettings> ReadSettingsAt(TSettingsPlace place) {
    const TFileLocation file = SettingsFileAt(place);
    try {
        std::optional<TSettings> settings = ReadSettings(file, TShortSettings::Empty);
        if (!settings)
            Complain(Format("Can't load \"Setting.dat\" (%1)", {file.FullPath}));
        return settings;
    } catch (const Exception& e) {
        Complain(e.Message());
        return std::nullopt;
    }
}

} // namespace

int RunWrapMode(const std::vector<std::string>& command, const TSettingsPlace& place) {
    if (command.empty() || command[0].empty()) {
        Complain("--wrap needs a command");
        return 2;
    }
    // Comes before the settings are read or a folder is shuffled, so a refused command leaves the
    // music files' names alone.
    const TCommandCheck check = CheckCommand(command[0]);
    if (check.Refusal) {
        Complain(check.Refusal->Message);
        return check.Refusal->ExitCode;
    }
    // Without settings the game still starts, unshuffled: a launcher's
    // player would rather play than see it refused.
    const std::optional<TSettings> settings = ReadSettingsAt(place);
    std::uint32_t period = 0;
    // Stays empty without settings: count then gives 0, and the work below finds no folder to
    // shuffle.
    std::vector<std::string> folders;
    if (settings) {
        // The interval as the window's box reads it: unclamped, and the
        // minimum when the text is no number.
        period = IntervalMilliseconds(IntervalSeconds(settings->IntervalText));
        folders = settings->Folders;
    } else {
        Complain("the game starts without shuffling");
    }

    SeedRandom(TickCount());
    TShuffler shuffler;
    const auto count = [&] { return folders.size(); };
    const auto folder = [&](std::size_t i) { return folders[i]; };
    const std::function<void(const std::string&)> complain = [](const std::string& message) {
        Complain(message);
    };
    // These callbacks refer to this function's locals, so they must not outlive the call. complain
    // goes in twice, for failures and for notices, and both reach stderr. The first callback has
    // no ended test to pass on and leaves that slot empty.
    const TWrapWork work{[&] {
                             shuffler.Tick(count, folder, {{}, complain}, complain);
                         },
                         [&](const std::function<bool()>& ended) {
                             shuffler.Tick(count, folder, {ended, complain}, complain);
                         },
                         [&](const std::function<bool()>& ended) {
                             shuffler.StepReleased(count, folder, {ended, complain}, complain);
                         }};
    const TWrapEnd end = RunWrapped(check.Program, command, period, shuffler.ReleaseWatch(), work);
    if (end.SetUpError)
        Complain(end.SetUpError.Text());
    else if (end.StartError)
        Complain(Format("can't run \"%1\": %2", {command[0], end.StartError.Text()}));
    return end.ExitCode;
}

int RunRestoreNamesMode(const std::vector<std::string>& folders, const TSettingsPlace& place) {
    std::vector<std::string> list = folders;
    if (list.empty()) {
        const std::optional<TSettings> settings = ReadSettingsAt(place);
        if (!settings)
            return 1;
        list = settings->Folders;
    }
    // Reached only when the settings were read but list no folder. That counts as success, unlike
    // unreadable settings, which give 1.
    if (list.empty()) {
        Print(stdout, "vintorel: no folders to restore\n");
        return 0;
    }
    TFormerNames names;
    bool ok = true;
    std::vector<std::string> done;
    for (const std::string& folder : list) {
        // A folder listed twice is restored once.
        if (std::find(done.begin(), done.end(), folder) != done.end())
            continue;
        // Compared as text: "music" and "music/" count as two folders.
        done.push_back(folder);
        const TRestoreReport report = RestoreFormerNames(folder, names);
        Print(report.Kind != TRestoreKind::Done ? stderr : stdout,
              Prefixed(DescribeRestore(report)));
        // The folder has been handled by now, so an earlier failure changes the exit code but
        // doesn't keep later folders from being restored.
        ok = ok && report.Ok();
    }
    return ok ? 0 : 1;
}

int RunCheckStagesMode(const TSettingsPlace& place) {
    const std::optional<TSettings> settings = ReadSettingsAt(place);
    if (!settings)
        return 2;
    // A Windows path ("c:\mugen\mugen.exe") names its file in Wine's prefix.
    std::string game = settings->GamePath;
    // An empty result leaves the path as the settings give it.
    if (std::string unix = WineUnixPath(game, TLaunchEnvironment::FromProcess()); !unix.empty())
        game = std::move(unix);
    const TStageReport report = CheckStages(game, settings->Folders);
    if (report.Problem) {
        Complain(*report.Problem);
        return 2;
    }
    if (report.Rows.empty())
        Print(stdout, "select.def offers no stages.\n");
    Print(stdout, DescribeStages(report));
    return report.ExitCode();
}
