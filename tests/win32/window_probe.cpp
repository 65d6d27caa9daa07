// Starts the real Vintorel.exe in an empty folder and reads its window back
// from outside: the "Can't load" box first, then every control's class,
// place, size, text and tab order, compared with the designed window scaled
// to the DPI given on the command line; then the interval box's steps and
// "&Save". With "broken-settings" instead of a DPI it starts the program
// beside an empty "Setting.dat": the error box, no window, exit code 0.
//
// usage: window_probe VINTOREL_EXE DPI|broken-settings
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int failures = 0, checks = 0;

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        if (c >= 32 && c < 127)
            out += static_cast<char>(c);
        else if (c == L'\r')
            out += "\\r";
        else if (c == L'\n')
            out += "\\n";
        else {
            char hex[12];
            std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
            out += hex;
        }
    }
    return out;
}

void Check(bool ok, const std::string& what) {
    ++checks;
    if (!ok) {
        ++failures;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

std::wstring Text(HWND hwnd) {
    // WM_GETTEXT rather than GetWindowText, which stops at another
    // process's controls.
    const LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got =
        SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    return text;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[256];
    const int n = GetClassNameW(hwnd, name, 256);
    return std::wstring(name, n > 0 ? static_cast<std::size_t>(n) : 0);
}

struct TExpected {
    const char* Name;
    const wchar_t* Class;
    const wchar_t* Text;
    int Left, Top, Width, Height;
    // Tab order among the controls that are windows; -1 for labels and the
    // separator.
    int TabOrder;
    bool TabStop;
    // Labels (and the link label) size themselves to their text: at least
    // the designed size.
    bool AtLeast;
};

const wchar_t MemoText[] =
    L"All mp3 files in left  directories are \r\n"
    L"automatically renamed in \"0.mp3\", \"1.mp3\",... every interval times.\r\n"
    L"Setting MUGEN stage-def file's BGMusic to \"0.mp3\" and so, \r\n"
    L"You can virtually randomise stage's music.\r\n"
    L"WARNING\r\n"
    L"- Once rename function runs, mp3 files completely lost their initial \r\n"
    L"filename and cannot undo. \r\n"
    L"- Music won't be renamed as long as MUGEN plays it\r\n"
    L"(including when music loops).\r\n"
    L"\r\n";

const TExpected Controls[] = {
    {"Label1", L"Static", L"Target Folder(s) to randomise mp3 files", 16, 16, 188, 13, -1, false,
     true},
    {"ListBox1", L"ListBox", L"", 8, 35, 241, 235, 0, true, false},
    {"Button1", L"Button", L"&Add...", 120, 276, 65, 25, 1, true, false},
    {"Button5", L"Button", L"&Delete", 184, 276, 65, 25, 8, true, false},
    {"Label2", L"Static", L"MUGEN application file", 272, 20, 106, 13, -1, false, true},
    {"Edit1", L"Edit", L"c:\\mugen\\mugen.exe", 384, 17, 209, 21, 7, true, false},
    {"Button2", L"Button", L"...", 594, 15, 33, 25, 2, true, false},
    {"Label3", L"Static", L"Randomise Interval", 272, 60, 93, 13, -1, false, true},
    {"CSpinEdit1", L"Edit", L"90", 384, 57, 105, 22, 3, true, false},
    {"Label4", L"Static", L"Seconds", 495, 60, 40, 13, -1, false, true},
    {"Label5", L"Static",
     L"Note : If you use SSD, too short interval may cause shortening your disk's life. ", 272, 85,
     379, 13, -1, false, true},
    {"Memo1", L"Edit", MemoText, 264, 180, 387, 126, 4, true, false},
    {"Bevel1", L"Static", L"", 16, 316, 641, 6, -1, false, false},
    {"Label6", L"Static", L"\u00a9 Vintorel authors", 20, 330, 129, 13, -1, false, true},
    {"LinkLabel1", L"SysLink", nullptr, 155, 330, 63, 17, 9, false, true},
    {"Button6", L"Button", L"Launch MUGEN", 368, 324, 105, 25, 10, true, false},
    {"Button3", L"Button", L"&Save", 495, 324, 75, 25, 5, true, false},
    {"Button4", L"Button", L"&Close", 576, 324, 75, 25, 6, true, false},
};

struct TFound {
    HWND Window;
    DWORD ProcessId;
    const wchar_t* Class;
};

BOOL CALLBACK FindTopLevel(HWND hwnd, LPARAM data) {
    auto* found = reinterpret_cast<TFound*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == found->ProcessId && ClassOf(hwnd) == found->Class && IsWindowVisible(hwnd)) {
        found->Window = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Polls for a visible top-level window of the class in the process.
HWND WaitForWindow(DWORD pid, const wchar_t* cls, HANDLE process) {
    for (int i = 0; i < 600; ++i) {
        TFound found{nullptr, pid, cls};
        EnumWindows(&FindTopLevel, reinterpret_cast<LPARAM>(&found));
        if (found.Window)
            return found.Window;
        if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0)
            return nullptr;
    }
    return nullptr;
}

// The box's text (its static controls) and whether it shows an icon.
struct TBox {
    std::wstring Caption, Text;
    bool Icon = false;
};

TBox ReadBox(HWND box) {
    TBox read{Text(box), L"", false};
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (ClassOf(c) != L"Static")
            continue;
        // A box without an icon may keep its icon control, empty.
        if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            read.Icon = read.Icon || (IsWindowVisible(c) && SendMessageW(c, STM_GETICON, 0, 0));
        else
            read.Text += Text(c);
    }
    return read;
}

void Answer(HWND box) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
}

// Polls until the control shows the text.
bool WaitForText(HWND control, const std::wstring& text) {
    for (int i = 0; i < 100; ++i) {
        if (Text(control) == text)
            return true;
        Sleep(50);
    }
    return false;
}

std::wstring WindowsPath(const char* path) {
    std::wstring out;
    if (path[0] == '/')
        out = L"Z:";
    for (const char* p = path; *p; ++p)
        out += *p == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return out;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_probe VINTOREL_EXE DPI|broken-settings\n");
        return 2;
    }
    const bool brokenSettings = std::wstring(argv[2]) == L"broken-settings";
    std::string exe;
    for (const wchar_t* p = argv[1]; *p; ++p)
        exe += static_cast<char>(*p);
    const std::wstring program = WindowsPath(exe.c_str());
    const int dpi = brokenSettings ? 96 : _wtoi(argv[2]);
    auto scale = [dpi](int v) { return MulDiv(v, dpi, 96); };

    // A start folder of its own: no "Setting.dat", or an empty one.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"vintorel-probe-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring settings = folder + L"\\Setting.dat";
    CreateDirectoryW(folder.c_str(), nullptr);
    if (brokenSettings)
        CloseHandle(
            CreateFileW(settings.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process)) {
        std::printf("FAIL: can't start %s (error %lu)\n", exe.c_str(), GetLastError());
        return 1;
    }

    // Start-up: a box before the window shows.
    HWND box = WaitForWindow(process.dwProcessId, L"#32770", process.hProcess);
    Check(box != nullptr, "a box is shown at start-up");
    if (box) {
        const TBox read = ReadBox(box);
        Check(read.Caption == L"Vintorel",
              "the box's caption is the application title, got \"" + Narrow(read.Caption) + "\"");
        if (brokenSettings)
            // No full stop after a closing bracket.
            Check(read.Icon && read.Text == L"List index out of bounds (0)",
                  "the error box with a stop icon, got \"" + Narrow(read.Text) + "\"");
        else
            Check(!read.Icon && read.Text == L"Can't load \"Setting.dat\"",
                  "the plain box says Can't load \"Setting.dat\", got \"" + Narrow(read.Text) +
                      "\"");
        TFound form{nullptr, process.dwProcessId, L"TForm1"};
        EnumWindows(&FindTopLevel, reinterpret_cast<LPARAM>(&form));
        Check(form.Window == nullptr, "the window is not shown before the box is answered");
        Answer(box);
    }

    HWND form =
        brokenSettings ? nullptr : WaitForWindow(process.dwProcessId, L"TForm1", process.hProcess);
    Check(brokenSettings || form != nullptr, "the window shows");
    if (form) {
        Check(Text(form) == L"Settings - Vintorel", "caption, got \"" + Narrow(Text(form)) + "\"");
        RECT client;
        GetClientRect(form, &client);
        Check(client.right == scale(671) && client.bottom == scale(357),
              "client area " + std::to_string(client.right) + "x" + std::to_string(client.bottom));

        // The controls in the order of their windows, which is the order
        // Tab follows.
        std::vector<HWND> children;
        for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            children.push_back(c);
        std::vector<const TExpected*> tabbed;
        std::vector<bool> used(children.size());
        for (const TExpected& e : Controls) {
            const std::string name = e.Name;
            std::size_t at = children.size();
            for (std::size_t i = 0; i < children.size(); ++i) {
                if (!used[i] && ClassOf(children[i]) == e.Class &&
                    (!e.Text || Text(children[i]) == e.Text)) {
                    at = i;
                    break;
                }
            }
            if (at == children.size()) {
                Check(false, name + ": no " + Narrow(e.Class) + " control with its text");
                continue;
            }
            used[at] = true;
            HWND c = children[at];
            RECT r;
            GetWindowRect(c, &r);
            MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
            const int w = r.right - r.left, h = r.bottom - r.top;
            const bool sizeOk = e.AtLeast ? w >= scale(e.Width) && h >= scale(e.Height)
                                          : w == scale(e.Width) && h == scale(e.Height);
            Check(r.left == scale(e.Left) && r.top == scale(e.Top) && sizeOk,
                  name + " at " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                      std::to_string(w) + "x" + std::to_string(h));
            const LONG style = GetWindowLongW(c, GWL_STYLE);
            Check(((style & WS_TABSTOP) != 0) == e.TabStop, name + ": tab stop");
            Check((style & WS_VISIBLE) != 0, name + ": visible");
            if (e.TabOrder >= 0)
                tabbed.push_back(&e);
            if (name == "Memo1")
                Check((style & (ES_READONLY | WS_VSCROLL | WS_HSCROLL | WS_BORDER)) == 0 &&
                          (style & ES_MULTILINE) != 0,
                      "Memo1: multi-line, editable, no border and no scroll bars");
            if (name == "ListBox1")
                Check(SendMessageW(c, LB_GETITEMHEIGHT, 0, 0) == scale(13), "ListBox1: row height");
            if (name == "Bevel1")
                Check((style & SS_TYPEMASK) == SS_ETCHEDHORZ, "Bevel1: an etched line");
            if (name == "CSpinEdit1") {
                HWND buttons = GetWindow(c, GW_CHILD);
                Check(buttons && ClassOf(buttons) == L"msctls_updown32",
                      "CSpinEdit1: step buttons inside");
            }
            if (name == "LinkLabel1")
                Check(Text(c).find(L"Visit website") != std::wstring::npos,
                      "LinkLabel1: \"Visit website\", got \"" + Narrow(Text(c)) + "\"");
        }
        // Tab order: the windowed controls stand in their designed order.
        std::vector<int> order;
        for (HWND c : children)
            for (const TExpected& e : Controls)
                if (e.TabOrder >= 0 && ClassOf(c) == e.Class && (!e.Text || Text(c) == e.Text))
                    order.push_back(e.TabOrder);
        std::string seen;
        bool ascending = order.size() == tabbed.size();
        for (std::size_t i = 0; i < order.size(); ++i) {
            seen += std::to_string(order[i]) + " ";
            ascending = ascending && (i == 0 || order[i] > order[i - 1]);
        }
        Check(ascending, "tab order, got " + seen);

        HWND spin = nullptr, save = nullptr, memo = nullptr;
        for (HWND c : children) {
            if (ClassOf(c) == L"Edit" && Text(c) == L"90")
                spin = c;
            if (ClassOf(c) == L"Edit" && Text(c) == MemoText)
                memo = c;
            if (ClassOf(c) == L"Button" && Text(c) == L"&Save")
                save = c;
        }

        // In the note, Tab goes on to the next control and Esc does nothing.
        const DWORD thread = GetWindowThreadProcessId(form, nullptr);
        auto focus = [thread] {
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
        };
        auto waitForFocus = [&](HWND control) {
            for (int i = 0; i < 100 && focus() != control; ++i)
                Sleep(50);
            return focus() == control;
        };
        auto press = [](HWND control, WPARAM key) {
            PostMessageW(control, WM_KEYDOWN, key, 1);
            PostMessageW(control, WM_KEYUP, key, 0xC0000001);
        };
        auto click = [](HWND control, int x, int y) {
            PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
            PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        };
        if (memo && save) {
            click(memo, 5, 5);
            Check(waitForFocus(memo), "a click puts the focus in the note");
            press(memo, VK_TAB);
            Check(waitForFocus(save), "Tab in the note moves on to \"&Save\"");
            click(memo, 5, 5);
            waitForFocus(memo);
            press(memo, VK_ESCAPE);
            bool stays = true;
            for (int i = 0; i < 20 && stays; ++i) {
                Sleep(50);
                stays = IsWindowVisible(form) != FALSE;
            }
            Check(stays && Text(memo) == MemoText, "Esc in the note changes nothing");
        }

        // The interval box steps by the arrow key and by its buttons.
        if (spin && save) {
            press(spin, VK_UP);
            Check(WaitForText(spin, L"91"),
                  "the Up key steps the interval, got " + Narrow(Text(spin)));
            HWND buttons = GetWindow(spin, GW_CHILD);
            RECT r;
            GetClientRect(buttons, &r);
            click(buttons, r.right / 2, r.bottom / 4);
            Check(WaitForText(spin, L"92"),
                  "the up button steps the interval, got " + Narrow(Text(spin)));

            // "&Save" writes the interval's text and says so in a plain box.
            PostMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(save), BN_CLICKED),
                         reinterpret_cast<LPARAM>(save));
            HWND saved = WaitForWindow(process.dwProcessId, L"#32770", process.hProcess);
            Check(saved && ReadBox(saved).Text == L"Settings saved." && !ReadBox(saved).Icon,
                  "\"&Save\" says so in a plain box");
            if (saved)
                Answer(saved);
            std::string written;
            HANDLE file = CreateFileW(settings.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                char buffer[256];
                DWORD got = 0;
                if (ReadFile(file, buffer, sizeof buffer, &got, nullptr))
                    written.assign(buffer, got);
                CloseHandle(file);
            }
            Check(written.find("\r\n92\r\n") != std::string::npos,
                  "\"Setting.dat\" holds the interval, got \"" + written + "\"");
        } else {
            Check(false, "the interval box and \"&Save\" are there");
        }

        PostMessageW(form, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
        Check(false, "the program ends when its window closes");
        TerminateProcess(process.hProcess, 1);
    } else {
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        Check(code == 0, "exit code 0, got " + std::to_string(code));
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    DeleteFileW(settings.c_str());
    RemoveDirectoryW(folder.c_str());

    std::printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
