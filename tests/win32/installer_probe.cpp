// Goes through the real installer's or uninstaller's pages as a person would
// (under Xvfb) and reads back what they show.
//
// "install SETUP.exe": the welcome and the finish page show Vintorel's icon
// and no other picture; on the folder page a folder under Program Files
// greys out "Install" and the page says why, in one line, and the offered
// folder takes it back; then it installs there, leaving the program
// unstarted.
// "uninstall UNINSTALL.exe": the first page says that Setting.dat (in the
// folder it shows) and the record of former names (in %LOCALAPPDATA%)
// stay; then it cancels.
//
// usage: installer_probe install SETUP.exe | uninstall UNINSTALL.exe
#include "wine_support_win32.h"

#include <windows.h>

#include <shlobj.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using probe::Check, probe::Text, probe::checks, probe::failures;

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text)
        out += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    return out;
}

// Should the call fail, the zeroed array gives an empty string, which equals none of the class
// names compared with here.
std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = L"";
    GetClassNameW(hwnd, name, 64);
    return name;
}

// Polls for at most the milliseconds given.
bool WaitFor(const std::function<bool()>& done, DWORD milliseconds = 30000) {
    // The difference is unsigned, so it stays right even when the tick count wraps to zero during
    // the wait.
    const DWORD start = GetTickCount();
    while (!done()) {
        // One last look after the time is up, so that a condition that came true during the final
        // sleep still counts. Callers also use done's side effects (it stores the window or page
        // it found), so it may run once more than the loop shows.
        if (GetTickCount() - start > milliseconds)
            return done();
        Sleep(50);
    }
    return true;
}

// The caption is only referred to, so it must outlive the enumeration; EnumWindows returns after
// its last callback, which makes that hold in FindWizard.
struct TSearch {
    const std::wstring& caption;
    HWND found;
};

BOOL CALLBACK IsWizard(HWND hwnd, LPARAM data) {
    auto& search = *reinterpret_cast<TSearch*>(data);
    std::wstring caption = Text(hwnd);
    // The uninstaller's ends in a blank.
    while (!caption.empty() && caption.back() == L' ')
        caption.pop_back();
    // The inner dialog tells the wizard from a plain message box, which has the same class and may
    // have the same caption.
    if (IsWindowVisible(hwnd) && ClassOf(hwnd) == L"#32770" && caption == search.caption &&
        FindWindowExW(hwnd, nullptr, L"#32770", nullptr)) {
        search.found = hwnd;
        // FALSE ends the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

// The wizard: the top-level dialog with a page inside, by its caption (the
// uninstaller runs from a copy of itself, in another process).
HWND FindWizard(const std::wstring& caption) {
    TSearch search{caption, nullptr};
    // The return value is no use here: it is FALSE as well when the callback stops at a match.
    // Only search.found tells.
    EnumWindows(&IsWizard, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The visible child dialog is the current page; hidden ones are passed over. Null between two
// pages or once the wizard is gone, so callers poll.
HWND Page(HWND wizard) {
    for (HWND c = FindWindowExW(wizard, nullptr, L"#32770", nullptr); c;
         c = FindWindowExW(wizard, c, L"#32770", nullptr))
        if (IsWindowVisible(c))
            return c;
    return nullptr;
}

std::vector<HWND> Controls(HWND page) {
    std::vector<HWND> controls;
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        controls.push_back(c);
    return controls;
}

// The page whose controls pass the test, once it shows.
HWND WaitForPage(HWND wizard, const std::function<bool(HWND)>& is) {
    HWND page = nullptr;
    WaitFor([&] {
        // Looked up afresh at each poll, since moving on may replace the page's window and leave
        // an earlier handle dead.
        page = Page(wizard);
        return page && is(page);
    });
    // After a timeout page may still hold the last page seen, one that failed the test, so it is
    // tested again before it is handed out.
    return page && is(page) ? page : nullptr;
}

// The class must match whole, the text only in part and with the same case.
bool Holds(HWND page, const std::wstring& cls, const std::wstring& part) {
    for (HWND c : Controls(page))
        if (ClassOf(c) == cls && Text(c).find(part) != std::wstring::npos)
            return true;
    return false;
}

void Press(HWND wizard, int id) {
    // Posted, not sent: the probe goes on at once and polls for the outcome, instead of being held
    // until the wizard has handled the click.
    PostMessageW(wizard, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(wizard, id)));
}

// A full-window page shows Vintorel's icon and no picture of NSIS's.
void CheckPicture(HWND page, const std::string& which) {
    bool icon = false, picture = false;
    for (HWND c : Controls(page)) {
        if (ClassOf(c) != L"Static" || !IsWindowVisible(c))
            continue;
        // The type bits hold one number, not separate flags, so they are masked out and compared
        // whole.
        const LONG type = GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK;
        if (type == SS_ICON && SendMessageW(c, STM_GETICON, 0, 0))
            icon = true;
        if (type == SS_BITMAP && SendMessageW(c, STM_GETIMAGE, IMAGE_BITMAP, 0))
            picture = true;
    }
    Check(icon, "the " + which + " page shows the icon");
    Check(!picture, "the " + which + " page shows no stock picture");
}

// As the dialogs draw it: MS Shell Dlg, 8 pt, at the screen's density.
int TextWidth(const std::wstring& text) {
    HDC dc = GetDC(nullptr);
    // A negative height asks for the height of the characters without the internal leading. At 96
    // dots per inch, 8 pt gives MulDiv(8, 96, 72) = 11, so -11.
    HFONT font = CreateFontW(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0,
                             0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg");
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The old font goes back first, because a font still selected into a device context must not
    // be deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

std::wstring Folder(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L'\\'));
}

bool Start(const std::wstring& program, PROCESS_INFORMATION& process) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CreateProcessW may write into its command line, so it gets a buffer of its own; the quotes
    // keep a path with blanks one argument.
    std::wstring commandLine = L"\"" + program + L"\"";
    const bool started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                                        FALSE, 0, nullptr, nullptr, &startup, &process);
    Check(started, "it starts (error " + std::to_string(GetLastError()) + ")");
    return started;
}

void RunInstall(const std::wstring& setup) {
    PROCESS_INFORMATION process{};
    if (!Start(setup, process))
        return;
    HWND wizard = nullptr;
    WaitFor([&] { return (wizard = FindWizard(L"Vintorel Setup")) != nullptr; });
    Check(wizard != nullptr, "the installer's window shows");
    if (!wizard) {
        TerminateProcess(process.hProcess, 1);
        return;
    }

    HWND page = WaitForPage(wizard, [](HWND p) { return Holds(p, L"Static", L"Setup will"); });
    Check(page != nullptr, "it opens with a welcome page");
    if (page) {
        CheckPicture(page, "welcome");
        Press(wizard, IDOK);
    }
    page = WaitForPage(wizard, [](HWND p) { return Holds(p, L"Static", L"agreement"); });
    Check(page != nullptr, "the licence comes next");
    Press(wizard, IDOK); // "I Agree"

    page = WaitForPage(wizard, [](HWND p) { return GetDlgItem(p, 1019) != nullptr; });
    Check(page != nullptr, "then the folder page");
    if (page) {
        HWND edit = GetDlgItem(page, 1019);
        HWND said = GetDlgItem(page, 1024); // where the free space is shown
        HWND install = GetDlgItem(wizard, IDOK);
        const std::wstring offered = Text(edit);
        const std::wstring why = L"Setting.dat can't be saved in Program Files.";
        // However it is written: the short form as this system makes it, and
        // a way round through another folder.
        wchar_t shortName[MAX_PATH] = L"c:\\progra~1";
        GetShortPathNameW(L"C:\\Program Files", shortName, MAX_PATH);
        const std::wstring folders[] = {
            L"C:\\Program Files\\Vintorel", L"c:\\program files (x86)\\Vintorel",
            std::wstring(shortName) + L"\\Vintorel", L"C:\\windows\\..\\Program Files\\Vintorel",
            L"C:\\Program Files"};
        for (const std::wstring& folder : folders) {
            SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
            const bool refused =
                WaitFor([&] { return !IsWindowEnabled(install) && Text(said) == why; });
            Check(refused, "\"" + Narrow(folder) + "\" greys out \"Install\" and says why, got \"" +
                               Narrow(Text(said)) + "\"");
        }
        // A folder whose name only begins like it is not in it.
        SendMessageW(edit, WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(L"C:\\Program Files Games\\Vintorel"));
        Check(WaitFor([&] { return IsWindowEnabled(install) && Text(said) != why; }),
              "\"C:\\Program Files Games\\Vintorel\" may be installed into");
        RECT box{};
        GetClientRect(said, &box);
        Check(TextWidth(why) <= box.right,
              "the reason fits its line: " + std::to_string(TextWidth(why)) + " of " +
                  std::to_string(box.right) + " pixels");
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(offered.c_str()));
        Check(WaitFor([&] { return IsWindowEnabled(install) && Text(said) != why; }),
              "the offered folder \"" + Narrow(offered) + "\" may be installed into again");
        Press(wizard, IDOK);
    }

    page = WaitForPage(wizard, [](HWND p) { return Holds(p, L"Button", L"Start Vintorel"); });
    Check(page != nullptr, "it installs and ends on the finish page");
    if (page) {
        CheckPicture(page, "finish");
        for (HWND c : Controls(page))
            if (ClassOf(c) == L"Button" && Text(c) == L"Start Vintorel")
                SendMessageW(c, BM_SETCHECK, BST_UNCHECKED, 0);
        Press(wizard, IDOK);
    }
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
        Check(false, "the installer ends after \"Finish\"");
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

void RunUninstall(const std::wstring& uninstaller) {
    PROCESS_INFORMATION process{};
    if (!Start(uninstaller, process))
        return;
    // The process started here hands over to a copy of itself, so its end says nothing; from here
    // on only the window is followed.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    HWND wizard = nullptr;
    WaitFor([&] { return (wizard = FindWizard(L"Vintorel Uninstall")) != nullptr; });
    Check(wizard != nullptr, "the uninstaller's window shows");
    if (!wizard)
        return;
    wchar_t local[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local);
    // The expected path comes from this user's own profile, so the page must show the folder
    // already filled in, not the variable's name.
    const std::wstring record = std::wstring(local) + L"\\Vintorel";
    const std::wstring folder = Folder(uninstaller);
    HWND page = WaitForPage(wizard, [](HWND p) { return Holds(p, L"Static", L"Setting.dat"); });
    Check(page != nullptr, "the first page speaks of Setting.dat");
    if (page) {
        std::wstring words;
        for (HWND c : Controls(page))
            if (ClassOf(c) == L"Static" && Text(c).find(L"Setting.dat") != std::wstring::npos)
                words = Text(c);
        std::printf("the uninstaller says: %s\n", Narrow(words).c_str());
        Check(words.find(L"stay") != std::wstring::npos, "it says that they stay");
        Check(words.find(L"(in " + record + L")") != std::wstring::npos,
              "it says the record of former names is in " + Narrow(record));
        Check(Holds(page, L"Edit", folder), "it shows the folder, " + Narrow(folder));
    }
    Press(wizard, IDCANCEL);
    // With no process handle to wait on, the window's disappearance stands for the end.
    Check(WaitFor([&] { return !IsWindow(wizard); }), "\"Cancel\" ends it");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    // A wrong number of arguments leaves the mode empty, which falls into the usage message like
    // an unknown word. The exit code is 2 for that, 1 when a check failed and 0 otherwise.
    const std::wstring mode = argc == 3 ? argv[1] : L"";
    if (mode != L"install" && mode != L"uninstall") {
        std::fprintf(stderr,
                     "usage: installer_probe install SETUP.exe | uninstall UNINSTALL.exe\n");
        return 2;
    }
    if (mode == L"install")
        RunInstall(argv[2]);
    else
        RunUninstall(argv[2]);
    std::printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
