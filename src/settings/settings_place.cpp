/*
 * Turns a settings place into the location of "Setting.dat", for reading or for saving. Two of the
 * three places share the file in the held start directory; the user's folder is held anew at each
 * call. Reading passes on a folder that can't be held, while saving makes the folder first and
 * throws if it still can't be held.
 */
#include "settings/settings_place.h"

#include "platform/config_folder.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "settings/start_directory.h"

namespace {

const char SettingsName[] = "Setting.dat";

// The file in the folder held; missing or unreachable, the folder gives a
// location by its full path, which gives the reader's answer (missing, or
// the reason it can't be opened).
TFileLocation UserSettingsFile(THeldFolderResult held, const std::string& folder) {
    // Set even when the hold failed, so that the save's error message can name the file by its
    // full path.
    held.FullPath = folder;
    return FileIn(held, SettingsName);
}

} // namespace

std::string UserConfigFolderPath() {
    return UserConfigFolder();
}

TSettingsPlace StartDirectoryPlace() {
    return StartedInInstallFolder() ? TSettingsPlace::InstallFolder
                                    : TSettingsPlace::TStartDirectory;
}

bool MissingIsFirstStart(TSettingsPlace place) {
    return place != TSettingsPlace::TStartDirectory;
}

TFileLocation SettingsFileAt(TSettingsPlace place) {
    if (place != TSettingsPlace::UserConfigFolder)
        return SettingsFile();
    const std::string folder = UserConfigFolderPath();
    return UserSettingsFile(HoldFolder(folder), folder);
}

TFileLocation SettingsFileForSave(TSettingsPlace place) {
    if (place != TSettingsPlace::UserConfigFolder)
        return SettingsFile();
    const std::string folder = UserConfigFolderPath();
    if (const TSysError error = MakeFolderTree(folder)) {
        throw EFCreateError(Format("Cannot create file \"%1\". %2",
                                   {PathInFolder(folder, SettingsName), error.Text()}));
    }
    THeldFolderResult held = HoldFolder(folder);
    // Copied before held is moved from, since the throw below still needs the reason.
    const TSysError error = held.Error;
    const TFileLocation file = UserSettingsFile(std::move(held), folder);
    if (!file.Folder)
        throw EFCreateError(Format("Cannot create file \"%1\". %2", {file.FullPath, error.Text()}));
    return file;
}
