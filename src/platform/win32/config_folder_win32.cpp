#include "platform/config_folder.h"

#include "platform/win32/handle.h"
#include "platform/win32/paths.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <cwchar>
#include <knownfolders.h>
#include <optional>
#include <shlobj.h>

namespace {
// The path of a folder the shell knows; empty text when it has none.
std::string KnownFolder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    std::string folder;
    if (SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK && path)
        folder = FromWide(path);
    CoTaskMemFree(path);
    return folder;
}
} // namespace

std::string HomeFolder() {
    return KnownFolder(FOLDERID_Profile);
}

std::string UserConfigFolder() {
    // Roaming: the settings follow the user, as a program's settings do.
    std::string folder = KnownFolder(FOLDERID_RoamingAppData);
    if (folder.empty()) {
        // Without a profile folder (a service account): the folder the
        // system names in the environment, if any.
        if (const DWORD n = GetEnvironmentVariableW(L"APPDATA", nullptr, 0); n > 0) {
            std::wstring value(n, L'\0');
            value.resize(GetEnvironmentVariableW(L"APPDATA", value.data(), n));
            folder = FromWide(value);
        }
    }
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder + "\\Vintorel";
}

std::string StateFolder() {
    // Local: the record names this machine's folders.
    return KnownFolder(FOLDERID_LocalAppData) + "\\Vintorel";
}

bool IsInstallFolder(const std::string& path) {
    // Where the installer (res/windows/vintorel.nsi) writes it.
    const wchar_t* const key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vintorel";
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"InstallLocation", RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS ||
        bytes < sizeof(wchar_t))
        return false;
    std::wstring installed(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"InstallLocation", RRF_RT_REG_SZ, nullptr,
                     installed.data(), &bytes) != ERROR_SUCCESS)
        return false;
    installed.resize(wcsnlen(installed.c_str(), installed.size()));
    if (installed.empty() || path.empty())
        return false;
    // By the folders themselves, not their spelling.
    THandle start(OpenToLook(NativePath(path, {})));
    THandle install(OpenToLook(NativePath(FromWide(installed), {})));
    if (!start.Valid() || !install.Valid())
        return false;
    const TResult<TEntryId> a = IdOf(start.Get());
    const TResult<TEntryId> b = IdOf(install.Get());
    return a && b && *a == *b;
}

TSysError MakeFolderTree(const std::string& path) {
    const std::wstring wide = NativePath(path, {});
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return {attributes & FILE_ATTRIBUTE_DIRECTORY ? 0 : ERROR_DIRECTORY};
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        return {static_cast<int>(error)};
    const auto separator = path.find_last_of("\\/");
    // Not above a drive ("C:") or a share's root.
    if (separator != std::string::npos && separator > 0 && path[separator - 1] != ':' &&
        path[separator - 1] != '\\' && path[separator - 1] != '/')
        if (const TSysError above = MakeFolderTree(path.substr(0, separator)))
            return above;
    // The profile's folders are the user's alone already; the new folder
    // takes theirs.
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return {static_cast<int>(GetLastError())};
    return {};
}
