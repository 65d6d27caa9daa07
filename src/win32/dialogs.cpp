// The boxes and dialogs the rules ask for: the plain box, the yes/no
// question, the shell's folder browser and the game file dialog.
#include "commands/form_design.h"
#include "platform/win32/wide.h"
#include "win32/Main.h"
#include "win32/application.h"

#include <cderr.h>
#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

namespace {

// The folder picker opens at the start folder, centred on the monitor of
// its owner.
int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
    if (message != BFFM_INITIALIZED)
        return 0;
    const auto* start = reinterpret_cast<const std::wstring*>(data);
    if (!start->empty())
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start->c_str()));
    HWND owner = GetWindow(dialog, GW_OWNER);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT box;
    if (GetMonitorInfoW(MonitorFromWindow(owner ? owner : dialog, MONITOR_DEFAULTTONEAREST),
                        &monitor) &&
        GetWindowRect(dialog, &box)) {
        const RECT& work = monitor.rcWork;
        const int width = box.right - box.left, height = box.bottom - box.top;
        SetWindowPos(dialog, nullptr, work.left + (work.right - work.left - width) / 2,
                     work.top + (work.bottom - work.top - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
}

} // namespace

void TForm1::ShowMessage(const std::string& text) {
    ::ShowMessage(text);
}

bool TForm1::AskYesNo(const std::string& question) {
    return ::AskYesNo(question);
}

void TForm1::ShowNotice(const std::string& text) {
    ::ShowNotice(text);
}

// The shell's folder browser rather than the newer file dialog in folder
// mode: only it has the instruction line above a folder tree rooted at the
// desktop, with an edit box and a "Make New Folder" button.
std::optional<std::string> TForm1::PickFolder(const std::string& instruction,
                                              const std::string& start) {
    const std::wstring title = ToWide(instruction);
    const std::wstring startFolder = ToWide(start);
    BROWSEINFOW info{};
    info.hwndOwner = hwnd_;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    info.lpfn = &BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(&startFolder);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen)
        return std::nullopt;
    std::vector<wchar_t> path(32768);
    const BOOL ok =
        SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
    CoTaskMemFree(chosen);
    if (!ok)
        return std::nullopt;
    return FromWide(path.data());
}

std::optional<std::string> TForm1::PickGameFile(const std::string& current) {
    // Description and pattern of each filter, each ended by a NUL; c_str()
    // adds the NUL that ends the list.
    std::wstring filter;
    for (const TFileFilter& entry : GameFileFilters) {
        filter += ToWide(entry.Description) + L'\0';
        filter += ToWide(entry.Pattern) + L'\0';
    }
    const std::wstring defaultExt = ToWide(GameFileDefaultExt);
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring initial = ToWide(current);
    std::copy_n(initial.begin(), std::min(initial.size(), file.size() - 1), file.begin());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd_;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = filterIndex_;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrDefExt = defaultExt.c_str();
    dialog.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    BOOL ok = GetOpenFileNameW(&dialog);
    if (!ok && CommDlgExtendedError() == FNERR_INVALIDFILENAME) {
        // A text that is no file name at all would keep the dialog from
        // opening: open it with an empty name instead.
        std::fill(file.begin(), file.end(), L'\0');
        ok = GetOpenFileNameW(&dialog);
    }
    if (!ok)
        return std::nullopt;
    filterIndex_ = dialog.nFilterIndex;
    return FromWide(file.data());
}
