#include "settings/settings_place.h"

#include "platform/config_folder.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "settings/start_directory.h"

namespace {

const char SettingsName[] = "Setting.dat";

// Missing or unreachable, the folder gives a location by its full path,
// which gives the reader's answer (missing, or the reason it can't be
// opened).
TFileLocation UserSettingsFile(TSysError* error = nullptr) {
    const std::string folder = UserConfigFolderPath();
    THeldFolderResult held = HoldFolder(folder);
    if (error)
        *error = held.Error;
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
    return UserSettingsFile();
}

TFileLocation SettingsFileForSave(TSettingsPlace place) {
    if (place != TSettingsPlace::UserConfigFolder)
        return SettingsFile();
    const std::string folder = UserConfigFolderPath();
    if (const TSysError error = MakeFolderTree(folder)) {
        throw EFCreateError(Format("Cannot create file \"%1\". %2",
                                   {PathInFolder(folder, SettingsName), error.Text()}));
    }
    TSysError error;
    const TFileLocation file = UserSettingsFile(&error);
    if (!file.Folder)
        throw EFCreateError(Format("Cannot create file \"%1\". %2", {file.FullPath, error.Text()}));
    return file;
}
