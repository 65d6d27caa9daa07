// Starts the real Vintorel.exe in an empty folder and reads its window back
// from outside: the "Can't load" box first, then every control's class,
// place, size, text and tab order, compared with the designed window scaled
// to the DPI given on the command line; then the interval box's steps and
// "&Save". With "broken-settings" instead of a DPI it starts the program
// beside an empty "Setting.dat": the error box, no window, exit code 0.
// With "launch GAME_EXE" it runs the game through "Launch MUGEN" and
// watches the music folder from outside while the game holds a track (see
// RunLaunch), then saves and reads the settings back from a new start; with
// "first-fight GAME_EXE" it launches over fresh names (see RunFirstFight).
//
// usage: window_probe VINTOREL_EXE
//        DPI|broken-settings|launch GAME_EXE|first-fight GAME_EXE
#include "wine_support_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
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

// The folder's mp3 files, name to bytes; nothing when a file vanished
// between the listing and its read (a rename pass was under way).
std::optional<std::map<std::wstring, std::string>> ReadFolder(const std::wstring& folder) {
    std::map<std::wstring, std::string> files;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*.mp3").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return files;
    bool whole = true;
    do {
        // Read sharing only: the game's handle allows no more, and ours
        // must not let a rename through either.
        HANDLE file = CreateFileW((folder + L"\\" + data.cFileName).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            whole = false;
            break;
        }
        char buffer[256];
        DWORD got = 0;
        std::string bytes;
        if (ReadFile(file, buffer, sizeof buffer, &got, nullptr))
            bytes.assign(buffer, got);
        CloseHandle(file);
        files[data.cFileName] = bytes;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    if (!whole)
        return std::nullopt;
    return files;
}

// Two reads in a row that agree: a listing that raced a rename can't pass.
std::optional<std::map<std::wstring, std::string>> SteadyFolder(const std::wstring& folder) {
    for (int i = 0; i < 50; ++i) {
        auto first = ReadFolder(folder);
        auto second = ReadFolder(folder);
        if (first && second && *first == *second)
            return first;
        Sleep(20);
    }
    return std::nullopt;
}

std::multiset<std::string> Contents(const std::map<std::wstring, std::string>& files) {
    std::multiset<std::string> contents;
    for (const auto& [name, bytes] : files)
        contents.insert(bytes);
    return contents;
}

std::string Arrangement(const std::map<std::wstring, std::string>& files) {
    std::string text;
    for (const auto& [name, bytes] : files)
        text += Narrow(name) + "=" + bytes + "; ";
    return text;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Polls for the file, for at most the milliseconds given.
bool WaitForFile(const std::wstring& path, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (!Exists(path)) {
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(50);
    }
    return true;
}

std::string Seconds(DWORD since) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", (GetTickCount() - since) / 1000.0);
    return text;
}

struct TRunning {
    PROCESS_INFORMATION Process{};
    HWND Form = nullptr;
};

// Starts the program in the folder and waits for its window; a box at
// start-up is a failure (the settings are there and sound).
std::optional<TRunning> StartProgram(const std::wstring& program, const std::wstring& folder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    TRunning running;
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &running.Process)) {
        Check(false, "can't start the program (error " + std::to_string(GetLastError()) + ")");
        return std::nullopt;
    }
    running.Form = WaitForWindow(running.Process.dwProcessId, L"TForm1", running.Process.hProcess);
    TFound box{nullptr, running.Process.dwProcessId, L"#32770"};
    EnumWindows(&FindTopLevel, reinterpret_cast<LPARAM>(&box));
    Check(box.Window == nullptr, "no box at start-up, got \"" +
                                     (box.Window ? Narrow(ReadBox(box.Window).Text) : "") + "\"");
    if (box.Window)
        Answer(box.Window);
    Check(running.Form != nullptr, "the window shows");
    return running;
}

// Closes the window as the user would and checks that the program ends well.
void CloseProgram(TRunning& running) {
    if (running.Form)
        PostMessageW(running.Form, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(running.Process.hProcess, 20000) != WAIT_OBJECT_0) {
        TFound box{nullptr, running.Process.dwProcessId, L"#32770"};
        EnumWindows(&FindTopLevel, reinterpret_cast<LPARAM>(&box));
        Check(false, "the program ends when its window closes" +
                         (box.Window ? ", a box shows \"" + Narrow(ReadBox(box.Window).Text) + "\""
                                     : std::string()));
        TerminateProcess(running.Process.hProcess, 1);
        WaitForSingleObject(running.Process.hProcess, 5000);
    } else {
        DWORD code = 1;
        GetExitCodeProcess(running.Process.hProcess, &code);
        Check(code == 0, "exit code 0, got " + std::to_string(code));
    }
    CloseHandle(running.Process.hThread);
    CloseHandle(running.Process.hProcess);
}

HWND FindChild(HWND form, const wchar_t* cls, const std::wstring* text) {
    for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (ClassOf(c) == cls && (!text || Text(c) == *text))
            return c;
    return nullptr;
}

// The interval box: the edit with the step buttons inside.
HWND FindSpin(HWND form) {
    for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        HWND inside = GetWindow(c, GW_CHILD);
        if (ClassOf(c) == L"Edit" && inside && ClassOf(inside) == L"msctls_updown32")
            return c;
    }
    return nullptr;
}

void Press(HWND form, HWND button) {
    PostMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

// "Launch MUGEN" with a game that holds sound\0.mp3 (read sharing only) for
// as long as it runs, a 1-second interval and five tracks of distinct bytes:
// while the game runs the folder is numbered anew every tick, the held track
// keeps its name and bytes, and no file is ever lost; once it has ended the
// folder comes to rest. Then "&Save" and a new start read the same settings.
void RunLaunch(const std::wstring& program, const std::wstring& gameSource) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"vintorel-launch-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring sound = folder + L"\\sound";
    const std::wstring game = folder + L"\\game.exe";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW(sound.c_str(), nullptr);
    if (!CopyFileW(gameSource.c_str(), game.c_str(), FALSE)) {
        Check(false, "can't copy the game (error " + std::to_string(GetLastError()) + ")");
        return;
    }
    const std::string held = "the track the game plays";
    const std::vector<std::string> tracks = {held, "track one", "track two", "track three",
                                             "track four"};
    for (std::size_t i = 0; i < tracks.size(); ++i)
        WriteText(sound + L"\\" + std::to_wstring(i) + L".mp3", tracks[i]);
    const std::multiset<std::string> all(tracks.begin(), tracks.end());
    std::string gamePath, soundPath;
    for (wchar_t c : game)
        gamePath += static_cast<char>(c);
    for (wchar_t c : sound)
        soundPath += static_cast<char>(c);
    WriteText(folder + L"\\Setting.dat", gamePath + "\r\n1\r\n" + soundPath + "\r\n");

    std::optional<TRunning> running = StartProgram(program, folder);
    if (!running || !running->Form)
        return;
    HWND form = running->Form;
    const std::wstring launchText = L"Launch MUGEN";
    HWND launch = FindChild(form, L"Button", &launchText);
    Check(launch != nullptr, "\"Launch MUGEN\" is there");
    const DWORD pressed = GetTickCount();
    if (launch)
        Press(form, launch);
    const bool started = WaitForFile(folder + L"\\started", 30000);
    Check(started, "the game starts");
    if (started)
        std::printf("the game started %s after the press\n", Seconds(pressed).c_str());

    // While it runs: new orders, the held track in place, nothing lost.
    std::set<std::string> seen;
    const std::string first = "0.mp3=" + held +
                              "; 1.mp3=track one; 2.mp3=track two; "
                              "3.mp3=track three; 4.mp3=track four; ";
    const DWORD watching = GetTickCount();
    bool heldStays = true, nothingLost = true;
    while (started && seen.size() < 3 && GetTickCount() - watching < 60000) {
        const auto files = SteadyFolder(sound);
        if (!files) {
            Check(false, "the folder settles between ticks");
            break;
        }
        if (Contents(*files) != all && nothingLost) {
            nothingLost = false;
            Check(false, "every track is there while the game runs, got " + Arrangement(*files));
        }
        const auto at = files->find(L"0.mp3");
        if ((at == files->end() || at->second != held) && heldStays) {
            heldStays = false;
            Check(false, "the held track keeps its name, got " + Arrangement(*files));
        }
        const std::string arrangement = Arrangement(*files);
        if (arrangement != first && files->size() == tracks.size())
            seen.insert(arrangement);
        Sleep(100);
    }
    Check(seen.size() >= 3,
          "at least 3 new orders while the game runs, got " + std::to_string(seen.size()));
    std::printf("%zu new orders in %s\n", seen.size(), Seconds(watching).c_str());

    WriteText(folder + L"\\stop", "stop\n");
    const DWORD stopping = GetTickCount();
    Check(WaitForFile(folder + L"\\ended", 30000), "the game ends when told");
    std::printf("the game ended %s after \"stop\"\n", Seconds(stopping).c_str());

    // Once it has ended the ticks stop: no change for 3 s, within 30 s.
    const DWORD resting = GetTickCount();
    std::optional<std::map<std::wstring, std::string>> last;
    DWORD since = GetTickCount();
    bool rests = false;
    while (GetTickCount() - resting < 30000) {
        const auto files = SteadyFolder(sound);
        if (files != last) {
            last = files;
            since = GetTickCount();
        } else if (GetTickCount() - since >= 3000) {
            rests = true;
            break;
        }
        Sleep(100);
    }
    Check(rests, "the folder comes to rest once the game has ended");
    Check(last && Contents(*last) == all,
          "every track is there at rest, got " + (last ? Arrangement(*last) : std::string()));
    std::printf("at rest %s after the game ended: %s\n", Seconds(stopping).c_str(),
                last ? Arrangement(*last).c_str() : "");

    // "&Save", then a new start shows what was saved.
    const std::wstring saveText = L"&Save";
    HWND save = FindChild(form, L"Button", &saveText);
    HWND spin = FindSpin(form);
    Check(save && spin, "\"&Save\" and the interval box are there");
    if (save && spin) {
        Check(Text(spin) == L"1", "the interval box shows 1, got " + Narrow(Text(spin)));
        Press(form, save);
        HWND saved =
            WaitForWindow(running->Process.dwProcessId, L"#32770", running->Process.hProcess);
        Check(saved && ReadBox(saved).Text == L"Settings saved.", "\"&Save\" says so");
        if (saved)
            Answer(saved);
    }
    CloseProgram(*running);

    std::optional<TRunning> again = StartProgram(program, folder);
    if (again && again->Form) {
        const std::wstring gameText = game;
        Check(FindChild(again->Form, L"Edit", &gameText) != nullptr,
              "the new start shows the game's path");
        HWND interval = FindSpin(again->Form);
        Check(interval && Text(interval) == L"1",
              "the new start shows the interval 1, got " +
                  (interval ? Narrow(Text(interval)) : std::string()));
        HWND list = FindChild(again->Form, L"ListBox", nullptr);
        std::wstring entry;
        const LRESULT count = list ? SendMessageW(list, LB_GETCOUNT, 0, 0) : 0;
        if (count == 1) {
            const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, 0, 0);
            entry.assign(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
            const LRESULT got =
                SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(entry.data()));
            entry.resize(static_cast<std::size_t>(std::max<LRESULT>(got, 0)));
        }
        Check(count == 1 && entry == sound, "the new start lists the folder, got " +
                                                std::to_string(count) + " \"" + Narrow(entry) +
                                                "\"");
    }
    if (again)
        CloseProgram(*again);

    const auto files = ReadFolder(sound);
    if (files)
        for (const auto& [name, bytes] : *files)
            DeleteFileW((sound + L"\\" + name).c_str());
    for (const wchar_t* name : {L"started", L"stop", L"ended", L"game.exe", L"Setting.dat"})
        DeleteFileW((folder + L"\\" + name).c_str());
    RemoveDirectoryW(sound.c_str());
    RemoveDirectoryW(folder.c_str());
}

// "Launch MUGEN" over a folder of fresh names, which the game opens as
// sound\0.mp3 the moment it starts (as MUGEN does at its first match), and
// a fully numbered one, with an interval no tick comes within: the game
// finds a track there, and the numbered folder is as it was.
void RunFirstFight(const std::wstring& program, const std::wstring& gameSource) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"vintorel-first-fight-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring sound = folder + L"\\sound";
    const std::wstring numbered = folder + L"\\numbered";
    const std::wstring game = folder + L"\\game.exe";
    for (const std::wstring& dir : {folder, sound, numbered})
        CreateDirectoryW(dir.c_str(), nullptr);
    if (!CopyFileW(gameSource.c_str(), game.c_str(), FALSE)) {
        Check(false, "can't copy the game (error " + std::to_string(GetLastError()) + ")");
        return;
    }
    const std::map<std::wstring, std::string> fresh = {
        {L"Opening.mp3", "opening"}, {L"Boss Theme.MP3", "boss theme"}, {L"Ending.mp3", "ending"}};
    const std::map<std::wstring, std::string> ordered = {
        {L"0.mp3", "numbered 0"}, {L"1.mp3", "numbered 1"}, {L"2.mp3", "numbered 2"}};
    for (const auto& [name, bytes] : fresh)
        WriteText(sound + L"\\" + name, bytes);
    for (const auto& [name, bytes] : ordered)
        WriteText(numbered + L"\\" + name, bytes);
    const std::string lines =
        Narrow(game) + "\r\n600\r\n" + Narrow(sound) + "\r\n" + Narrow(numbered) + "\r\n";
    WriteText(folder + L"\\Setting.dat", lines);

    std::optional<TRunning> running = StartProgram(program, folder);
    if (running && running->Form) {
        const std::wstring launchText = L"Launch MUGEN";
        HWND launch = FindChild(running->Form, L"Button", &launchText);
        Check(launch != nullptr, "\"Launch MUGEN\" is there");
        if (launch)
            Press(running->Form, launch);
        const bool started = WaitForFile(folder + L"\\started", 30000);
        Check(started, "the game starts");
        std::string report;
        if (HANDLE file = CreateFileW((folder + L"\\started").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            file != INVALID_HANDLE_VALUE) {
            char buffer[1024];
            DWORD got = 0;
            if (ReadFile(file, buffer, sizeof buffer, &got, nullptr))
                report.assign(buffer, got);
            CloseHandle(file);
        }
        const std::size_t at = report.find("track=");
        const std::string track = at == std::string::npos
                                      ? report
                                      : report.substr(at + 6, report.find('\n', at) - at - 6);
        bool known = false;
        for (const auto& [name, bytes] : fresh)
            known = known || track == bytes;
        Check(known, "the game's first look finds a track at sound\\0.mp3, got \"" + track + "\"");

        const auto shuffled = SteadyFolder(sound);
        Check(shuffled && shuffled->size() == 3 && shuffled->count(L"0.mp3") &&
                  shuffled->count(L"1.mp3") && shuffled->count(L"2.mp3") &&
                  Contents(*shuffled) == Contents(fresh),
              "the fresh folder is numbered, every track there, got " +
                  (shuffled ? Arrangement(*shuffled) : std::string()));
        const auto waiting = SteadyFolder(numbered);
        Check(waiting == ordered, "the numbered folder waits for the first tick, got " +
                                      (waiting ? Arrangement(*waiting) : std::string()));

        WriteText(folder + L"\\stop", "stop\n");
        Check(!started || WaitForFile(folder + L"\\ended", 30000), "the game ends when told");
    }
    if (running)
        CloseProgram(*running);

    for (const std::wstring& dir : {sound, numbered}) {
        if (const auto files = ReadFolder(dir))
            for (const auto& [name, bytes] : *files)
                DeleteFileW((dir + L"\\" + name).c_str());
        RemoveDirectoryW(dir.c_str());
    }
    for (const wchar_t* name : {L"started", L"stop", L"ended", L"game.exe", L"Setting.dat"})
        DeleteFileW((folder + L"\\" + name).c_str());
    RemoveDirectoryW(folder.c_str());
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const bool firstFight = argc == 4 && std::wstring(argv[2]) == L"first-fight";
    const bool launch = argc == 4 && (std::wstring(argv[2]) == L"launch" || firstFight);
    if (argc != 3 && !launch) {
        std::fprintf(stderr, "usage: window_probe VINTOREL_EXE "
                             "DPI|broken-settings|launch GAME_EXE|first-fight GAME_EXE\n");
        return 2;
    }
    const bool brokenSettings = std::wstring(argv[2]) == L"broken-settings";
    std::string exe;
    for (const wchar_t* p = argv[1]; *p; ++p)
        exe += static_cast<char>(*p);
    const std::wstring program = WindowsPath(exe.c_str());
    if (launch) {
        std::string game;
        for (const wchar_t* p = argv[3]; *p; ++p)
            game += static_cast<char>(*p);
        if (firstFight)
            RunFirstFight(program, WindowsPath(game.c_str()));
        else
            RunLaunch(program, WindowsPath(game.c_str()));
        std::printf("%d passed, %d failed\n", checks - failures, failures);
        return failures == 0 ? 0 : 1;
    }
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
