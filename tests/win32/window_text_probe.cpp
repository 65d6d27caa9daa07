// Starts the real Vintorel.exe beside a sound "Setting.dat" and reads back,
// from outside, what its font and its focus leave the user:
// - every label's text inside its designed box and the box inside the
//   window (a label grows to its text, so a text that overflows shows as a
//   label wider than designed), and every line of the note in sight, none
//   wrapped;
// - the focus on ListBox1 (first in tab order) once the window shows;
// - Tab into the note: the caret at its start, nothing selected, its first
//   line still shown;
// - the focused control given back when the window is left for another
//   program's window and activated again.
// Run it in any prefix: one with Tahoma, one without (its stand-in fitted to
// the boxes), at any DPI.
//
// usage: window_text_probe VINTOREL_EXE DPI
#include "wine_support_win32.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using probe::Check, probe::ClassOf, probe::PlaceIn, probe::Narrow, probe::Text,
    probe::WaitForWindow, probe::checks, probe::failures;

// The child of form of the class whose text begins with text.
HWND FindChildStartingWith(HWND form, const wchar_t* cls, const std::wstring& text) {
    for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (ClassOf(c) == cls && Text(c).compare(0, text.size(), text) == 0)
            return c;
    return nullptr;
}

// The designed labels: class, the start of the text, place and size at 96 DPI.
struct TLabel {
    const char* Name;
    const wchar_t* Class;
    const wchar_t* Text;
    int Left, Top, Width, Height;
};
const TLabel Labels[] = {
    {"Label1", L"Static", L"Target Folder(s)", 16, 16, 188, 13},
    {"Label2", L"Static", L"MUGEN application file", 272, 20, 106, 13},
    {"Label3", L"Static", L"Randomise Interval", 272, 60, 93, 13},
    {"Label4", L"Static", L"Seconds", 495, 60, 40, 13},
    {"Label5", L"Static", L"Note : If you use SSD", 272, 85, 379, 13},
    {"Label6", L"Static", L"\u00a9 Vintorel authors", 20, 330, 129, 13},
    {"LinkLabel1", L"SysLink", L"<a", 155, 330, 63, 17},
};

// The note's lines as designed: nine of text, then two blank ones.
constexpr int MemoLines = 11, MemoTextLines = 9;

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_text_probe VINTOREL_EXE DPI\n");
        return 2;
    }
    std::string exe;
    for (const wchar_t* p = argv[1]; *p; ++p)
        exe += static_cast<char>(*p);
    const std::wstring program = WindowsPath(exe.c_str());
    const int dpi = _wtoi(argv[2]);
    auto scale = [dpi](int v) { return MulDiv(v, dpi, 96); };

    const std::wstring folder = probe::MakeTempFolder(L"vintorel-text-");
    const std::wstring settings = folder + L"\\Setting.dat";
    WriteText(settings, "c:\\mugen\\mugen.exe\r\n90\r\n");

    PROCESS_INFORMATION process{};
    if (!probe::Start(program, folder, process)) {
        std::printf("FAIL: can't start %s (error %lu)\n", exe.c_str(), GetLastError());
        return 1;
    }
    HWND form = WaitForWindow(process.dwProcessId, L"TForm1", process.hProcess);
    Check(form != nullptr, "the window shows");
    if (form) {
        RECT client;
        GetClientRect(form, &client);

        // The texts inside their boxes, the boxes inside the window.
        for (const TLabel& label : Labels) {
            HWND c = FindChildStartingWith(form, label.Class, label.Text);
            if (!c) {
                Check(false, std::string(label.Name) + ": not there");
                continue;
            }
            const RECT r = PlaceIn(form, c);
            const int w = r.right - r.left, h = r.bottom - r.top;
            Check(w == scale(label.Width) && h == scale(label.Height),
                  std::string(label.Name) + ": its text inside its box " +
                      std::to_string(scale(label.Width)) + "x" +
                      std::to_string(scale(label.Height)) + ", got " + std::to_string(w) + "x" +
                      std::to_string(h));
            Check(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom,
                  std::string(label.Name) + ": inside the window");
        }

        HWND memo = FindChildStartingWith(form, L"Edit", L"All mp3 files");
        HWND spin = FindChildStartingWith(form, L"Edit", L"90");
        HWND list = FindChildStartingWith(form, L"ListBox", L"");
        Check(memo && spin && list, "the note, the interval box and the folder list are there");
        if (memo) {
            // Every line in sight: none wrapped, the last line of text above
            // the bottom of the box.
            const LRESULT lines = SendMessageW(memo, EM_GETLINECOUNT, 0, 0);
            Check(lines == MemoLines,
                  "the note's lines unwrapped: " + std::to_string(lines) + " lines");
            RECT inside;
            GetClientRect(memo, &inside);
            const LRESULT last = SendMessageW(memo, EM_LINEINDEX, MemoTextLines - 1, 0);
            const LRESULT next = SendMessageW(memo, EM_LINEINDEX, MemoTextLines, 0);
            const LRESULT lastAt = SendMessageW(memo, EM_POSFROMCHAR, last, 0);
            const LRESULT nextAt = SendMessageW(memo, EM_POSFROMCHAR, next, 0);
            const int lastTop = static_cast<short>(HIWORD(lastAt));
            const int lineHeight = static_cast<short>(HIWORD(nextAt)) - lastTop;
            Check(lastAt != -1 && lineHeight > 0 && lastTop + lineHeight <= inside.bottom,
                  "the note's last line of text in sight: top " + std::to_string(lastTop) +
                      ", line height " + std::to_string(lineHeight) + ", box height " +
                      std::to_string(inside.bottom));
        }

        const DWORD thread = GetWindowThreadProcessId(form, nullptr);
        auto focus = [thread] { return probe::Focus(thread); };
        auto waitForFocus = [thread](HWND control) { return probe::WaitForFocus(thread, control); };
        auto focusName = [&] {
            HWND f = focus();
            return f ? Narrow(ClassOf(f)) + " \"" + Narrow(Text(f)).substr(0, 20) + "\""
                     : std::string("nothing");
        };

        Check(list && waitForFocus(list),
              "the focus on the folder list at start, got " + focusName());

        if (memo && spin) {
            // Into the interval box by a click, then Tab on into the note.
            PostMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
            PostMessageW(spin, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
            Check(waitForFocus(spin), "a click puts the focus in the interval box");
            PostMessageW(spin, WM_KEYDOWN, VK_TAB, 1);
            PostMessageW(spin, WM_KEYUP, VK_TAB, 0xC0000001);
            Check(waitForFocus(memo), "Tab moves on to the note, got " + focusName());
            DWORD start = 1, end = 1;
            SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                         reinterpret_cast<LPARAM>(&end));
            Check(start == 0 && end == 0, "Tab into the note: the caret at its start, nothing "
                                          "selected, got " +
                                              std::to_string(start) + ".." + std::to_string(end));
            Check(SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0) == 0,
                  "Tab into the note: its first line still shown");
        }

        // Another program's window in front, then Vintorel's again: the
        // control that had the focus has it again.
        if (spin) {
            PostMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
            PostMessageW(spin, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
            Check(waitForFocus(spin), "a click puts the focus in the interval box");
            HWND other = CreateWindowExW(0, L"STATIC", L"another program",
                                         WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                         nullptr, GetModuleHandleW(nullptr), nullptr);
            SetForegroundWindow(other);
            bool left = false;
            for (int i = 0; i < 100 && !left; ++i) {
                MSG message;
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageW(&message);
                left = GetForegroundWindow() == other && focus() != spin;
                if (!left)
                    Sleep(50);
            }
            Check(left, "another program's window takes the focus");
            SetForegroundWindow(form);
            for (int i = 0; i < 100 && GetForegroundWindow() != form; ++i)
                Sleep(50);
            Check(GetForegroundWindow() == form, "Vintorel's window is active again");
            Check(waitForFocus(spin),
                  "the interval box has the focus again after re-activation, got " + focusName());
            DestroyWindow(other);
        }

        PostMessageW(form, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
        Check(false, "the program ends when its window closes");
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    DeleteFileW(settings.c_str());
    RemoveDirectoryW(folder.c_str());

    std::printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
