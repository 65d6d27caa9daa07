/*
 * Keeps one start directory for the whole process, taken on first need and then reused by both
 * queries.
 */
#include "settings/start_directory.h"

#include "platform/config_folder.h"
#include "platform/errors.h"
#include "settings/test_seams.h"

#include <optional>

namespace {

std::optional<THeldFolderResult>& State() {
    // Empty means not taken yet; a failed hold is stored too, so a later capture does not retry
    // it.
    static std::optional<THeldFolderResult> state;
    return state;
}

} // namespace

void CaptureStartDirectory() {
    if (!State())
        State() = HoldCurrentDirectory();
}

void SetStartDirectoryForTests(const std::string& path) {
    THeldFolderResult folder = HoldFolder(path);
    if (!folder.Folder)
        throw EInOutError(Format("Cannot use folder \"%1\". %2", {path, folder.Error.Text()}));
    State() = std::move(folder);
}

TFileLocation SettingsFile() {
    CaptureStartDirectory();
    return FileIn(*State(), "Setting.dat");
}

bool StartedInInstallFolder() {
    CaptureStartDirectory();
    // A start directory that could not be held does not count as the install folder.
    return State()->Folder && IsInstallFolder(State()->FullPath);
}
