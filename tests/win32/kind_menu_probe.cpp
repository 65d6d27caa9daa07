// Starts the real Vintorel.exe beside a "Setting.dat" that lists one music
// folder three times (plain, "*.flac", and "*.aac", a mask of no kind) and
// drives the folder list's context menu from outside, as the user does with
// the keyboard: for each row the menu shows the four kind items below
// "Restore former names", radio items with the entry's kind checked (none
// for "*.aac"); choosing one rewrites that entry; "&Save" keeps the list.
//
// usage: kind_menu_probe VINTOREL_EXE
#include "commands/form_design.h"
#include "wine_support_win32.h"

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {
using probe::Check, probe::ClassOf, probe::FindChild, probe::FindWindowOf, probe::Narrow,
    probe::Text, probe::checks, probe::failures;

std::wstring Row(HWND list, int row) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, row, 0);
    if (length == LB_ERR)
        return L"<no row>";
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got = SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

// Polls for a visible top-level window of the class in the process, for at
// most 30 s.
HWND WaitForWindow(DWORD pid, const wchar_t* cls, HANDLE process) {
    return probe::WaitForWindow(pid, cls, process, 30000);
}

// Polls until nothing of the class shows in the process, for at most 10 s.
bool WaitForNoWindow(DWORD pid, const wchar_t* cls) {
    for (int i = 0; i < 200; ++i) {
        if (!FindWindowOf(pid, cls))
            return true;
        Sleep(50);
    }
    return false;
}

void Key(HWND window, UINT key) {
    PostMessageW(window, WM_KEYDOWN, key, 1);
    PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

struct TItem {
    std::wstring Caption;
    bool Separator = false, Radio = false, Checked = false, Enabled = false;
};

// The items of the popup menu that shows, read through its window.
std::optional<std::vector<TItem>> ReadMenu(HWND popup) {
    const auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, 0x01E1 /* MN_GETHMENU */, 0, 0));
    const int count = menu ? GetMenuItemCount(menu) : -1;
    if (count < 0)
        return std::nullopt;
    std::vector<TItem> items;
    for (int i = 0; i < count; ++i) {
        wchar_t caption[64] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
        info.dwTypeData = caption;
        info.cch = 63;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info))
            return std::nullopt;
        items.push_back({caption, (info.fType & MFT_SEPARATOR) != 0,
                         (info.fType & MFT_RADIOCHECK) != 0, (info.fState & MFS_CHECKED) != 0,
                         (info.fState & MFS_DISABLED) == 0});
    }
    return items;
}

const wchar_t* const KindCaptions[] = {L"mp3 files", L"ogg files", L"flac files", L"wav files"};

struct TRunning {
    PROCESS_INFORMATION Process{};
    HWND Form = nullptr;
    HWND List = nullptr;
};

// Opens the menu on row (-1: with nothing selected) with the menu key, as
// the user does, and checks its items: checked is the kind item that should
// be checked, -1 for none. Then chooses the kind item pick (-1: closes the
// menu without a choice).
void OnRow(const TRunning& running, int row, int checked, int pick) {
    const std::string at = "row " + std::to_string(row) + ": ";
    SendMessageW(running.List, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    PostMessageW(running.Form, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(running.List), -1);
    HWND popup = WaitForWindow(running.Process.dwProcessId, L"#32768", running.Process.hProcess);
    Check(popup != nullptr, at + "the menu opens");
    if (!popup)
        return;
    if (const auto items = ReadMenu(popup)) {
        // Then a separator and "Check stages...", which the stage probe drives.
        Check(items->size() == 8, at + "eight items, got " + std::to_string(items->size()));
        if (items->size() == 8) {
            // The design's caption, accelerator and all (ASCII).
            const std::string_view restore = PopupMenuItems[0].Caption;
            Check((*items)[0].Caption == std::wstring(restore.begin(), restore.end()),
                  at + "\"" + std::string(restore) + "\" first");
            Check((*items)[1].Separator, at + "a separator below it");
            for (int k = 0; k < 4; ++k) {
                const TItem& item = (*items)[static_cast<std::size_t>(2 + k)];
                const std::string name = at + Narrow(KindCaptions[k]);
                Check(item.Caption == KindCaptions[k],
                      name + " in its place, got \"" + Narrow(item.Caption) + "\"");
                Check(item.Radio, name + " is a radio item");
                Check(item.Enabled == (row >= 0), name + (row >= 0 ? " is on" : " is off"));
                Check(item.Checked == (k == checked),
                      name + (k == checked ? " is" : " isn't") + " checked");
            }
        }
    } else {
        // Where the menu can't be read from another process, what choosing
        // does still tells.
        std::printf("%sthe menu's items can't be read from outside\n", at.c_str());
    }
    if (pick < 0) {
        Key(popup, VK_ESCAPE);
    } else {
        // Down to "Restore former names", past the separator to the kinds.
        for (int k = 0; k < pick + 2; ++k)
            Key(popup, VK_DOWN);
        Key(popup, VK_RETURN);
    }
    Check(WaitForNoWindow(running.Process.dwProcessId, L"#32768"), at + "the menu closes");
}

// Waits for the program's box and presses its button; false when no box
// shows.
bool Answer(const TRunning& running, int button) {
    HWND box = WaitForWindow(running.Process.dwProcessId, L"#32770", running.Process.hProcess);
    if (box)
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
    return box != nullptr;
}

// Polls for the row to show the text.
bool WaitForRow(HWND list, int row, const std::wstring& text) {
    for (int i = 0; i < 100; ++i) {
        if (Row(list, row) == text)
            return true;
        Sleep(50);
    }
    return false;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::printf("usage: kind_menu_probe VINTOREL_EXE\n");
        return 2;
    }
    const std::wstring program = argv[1];
    const std::wstring folder = probe::MakeTempFolder(L"vintorel-kinds-");
    const std::wstring music = folder + L"\\Music";
    CreateDirectoryW(music.c_str(), nullptr);
    std::string musicPath;
    for (wchar_t c : music)
        musicPath += static_cast<char>(c);
    const std::wstring settings = folder + L"\\Setting.dat";
    WriteText(settings, "c:\\mugen\\mugen.exe\r\n90\r\n" + musicPath + "\r\n" + musicPath +
                            "\\*.flac\r\n" + musicPath + "\\*.aac\r\n");

    TRunning running;
    if (!probe::Start(program, folder, running.Process)) {
        std::printf("FAIL: can't start the program (error %lu)\n", GetLastError());
        return 1;
    }
    running.Form = WaitForWindow(running.Process.dwProcessId, L"TForm1", running.Process.hProcess);
    Check(running.Form != nullptr, "the window shows");
    running.List = running.Form ? FindChild(running.Form, L"ListBox", nullptr) : nullptr;
    Check(running.List != nullptr, "the folder list is there");
    if (running.List) {
        const std::wstring plain = music;
        Check(WaitForRow(running.List, 0, plain) && Row(running.List, 1) == plain + L"\\*.flac" &&
                  Row(running.List, 2) == plain + L"\\*.aac",
              "the list shows the settings' entries");

        // Each row's kind is checked: mp3, flac, none.
        OnRow(running, 0, 0, -1);
        OnRow(running, 1, 2, -1);
        OnRow(running, 2, -1, -1);
        OnRow(running, -1, -1, -1);
        // Choosing rewrites the entry, and the menu shows it next time.
        OnRow(running, 0, 0, 1);
        Check(WaitForRow(running.List, 0, plain + L"\\*.ogg"),
              "\"ogg files\" rewrites the entry, got \"" + Narrow(Row(running.List, 0)) + "\"");
        OnRow(running, 0, 1, -1);
        OnRow(running, 1, 2, 0);
        Check(WaitForRow(running.List, 1, plain),
              "\"mp3 files\" gives the plain folder, got \"" + Narrow(Row(running.List, 1)) + "\"");
        OnRow(running, 2, -1, 3);
        Check(WaitForRow(running.List, 2, plain + L"\\*.wav"),
              "\"wav files\" rewrites the unknown mask, got \"" + Narrow(Row(running.List, 2)) +
                  "\"");
        Check(Row(running.List, 0) == plain + L"\\*.ogg", "the other entries stay");
        Check(SendMessageW(running.List, LB_GETCOUNT, 0, 0) == 3, "the list keeps three entries");

        // The accelerator of "&Restore former names": its letter chooses it,
        // and the restore asks first. "No" leaves the folder alone.
        SendMessageW(running.List, LB_SETCURSEL, 0, 0);
        PostMessageW(running.Form, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(running.List), -1);
        if (HWND popup =
                WaitForWindow(running.Process.dwProcessId, L"#32768", running.Process.hProcess)) {
            PostMessageW(popup, WM_CHAR, L'r', 1);
            Check(Answer(running, IDNO), "R chooses \"Restore former names\", which asks first");
            Check(WaitForNoWindow(running.Process.dwProcessId, L"#32768") &&
                      WaitForNoWindow(running.Process.dwProcessId, L"#32770"),
                  "the menu and the question close");
        } else {
            Check(false, "the menu opens for its accelerator");
        }

        // "&Save" keeps the list as it stands.
        const std::wstring saveText = L"&Save";
        HWND save = FindChild(running.Form, L"Button", &saveText);
        Check(save != nullptr, "\"&Save\" is there");
        if (save) {
            PostMessageW(running.Form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(save), BN_CLICKED),
                         reinterpret_cast<LPARAM>(save));
            Check(Answer(running, IDOK), "\"&Save\" says so");
            const std::string text = ReadText(settings);
            const std::string expected =
                musicPath + "\\*.ogg\r\n" + musicPath + "\r\n" + musicPath + "\\*.wav\r\n";
            Check(text.size() >= expected.size() &&
                      text.compare(text.size() - expected.size(), expected.size(), expected) == 0,
                  "\"Setting.dat\" holds the entries, got \"" + text + "\"");
        }
    }

    if (running.Form)
        PostMessageW(running.Form, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(running.Process.hProcess, 20000) != WAIT_OBJECT_0) {
        Check(false, "the program ends when its window closes");
        TerminateProcess(running.Process.hProcess, 1);
        WaitForSingleObject(running.Process.hProcess, 5000);
    }
    CloseHandle(running.Process.hThread);
    CloseHandle(running.Process.hProcess);
    DeleteFileW(settings.c_str());
    RemoveDirectoryW(music.c_str());
    RemoveDirectoryW(folder.c_str());

    std::printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
