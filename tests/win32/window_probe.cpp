// Starts the real Vintorel.exe in an empty folder and reads its window back
// from outside: the "Can't load" box first, then every control's class,
// place, size, text and tab order, compared with the form's design
// (commands/form_design.h) scaled to the DPI given on the command line;
// then the interval box's steps and "&Save". With "broken-settings" instead of a DPI it starts the
// program beside an empty "Setting.dat": the error box, no window, exit code 0. With "launch
// GAME_EXE" it runs the game through "Launch MUGEN" and watches the music folder from outside while
// the game holds a track (see RunLaunch), then saves and reads the settings back from a new start;
// "launch-batch GAME_EXE" does the same through a batch that starts the game
// with "start" and ends at once. "lone-surrogate" saves settings that name a
// folder holding an unpaired surrogate (RunSaveLoneSurrogate). With
// "first-fight GAME_EXE" it launches over fresh names (see RunFirstFight).
// "installed" starts it without "Setting.dat" in the folder the installer's
// entry names (RunInstalledFirstStart).
//
// usage: window_probe VINTOREL_EXE
//            DPI|broken-settings|lone-surrogate|installed|launch|launch-batch|first-fight|matches
//            GAME_EXE
#include "commands/form_design.h"
#include "match_log.h"
#include "wine_support_win32.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using probe::Check, probe::ClassOf, probe::FindChild, probe::FindWindowOf, probe::Narrow,
    probe::Text, probe::WaitForWindow, probe::checks, probe::failures;

std::wstring Wide(std::string_view text) {
    std::wstring out(text.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

// What the Win32 window makes of each control of the design: its class and
// the text it opens with; no text to match for the link label, whose text
// holds markup.
struct TExpected {
    const TControlDesign* Design;
    std::wstring Class;
    std::optional<std::wstring> Text;
};

std::wstring MemoText() {
    std::wstring text;
    for (std::size_t i = 0; i < std::size(MemoLines); ++i)
        text += (i ? L"\r\n" : L"") + Wide(MemoLines[i]);
    return text;
}

TExpected Expected(const TControlDesign& design) {
    switch (design.Kind) {
    case TControlKind::Label:
    case TControlKind::Bevel:
        return {&design, L"Static", Wide(design.Caption)};
    case TControlKind::ListBox:
        return {&design, L"ListBox", Wide(design.Caption)};
    case TControlKind::Button:
        return {&design, L"Button", Wide(design.Caption)};
    case TControlKind::Edit:
        return {&design, L"Edit", Wide(design.Caption)};
    case TControlKind::SpinEdit:
        return {&design, L"Edit", std::to_wstring(DefaultInterval)};
    case TControlKind::Memo:
        return {&design, L"Edit", MemoText()};
    case TControlKind::LinkLabel:
        break;
    }
    return {&design, L"SysLink", std::nullopt};
}

bool Matches(const TExpected& e, HWND c) {
    return ClassOf(c) == e.Class && (!e.Text || Text(c) == *e.Text);
}

std::wstring Caption(std::string_view name) {
    return Wide(FindControl(name)->Caption);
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
    TRunning running;
    if (!probe::Start(program, folder, running.Process)) {
        Check(false, "can't start the program (error " + std::to_string(GetLastError()) + ")");
        return std::nullopt;
    }
    running.Form = WaitForWindow(running.Process.dwProcessId, L"TForm1", running.Process.hProcess);
    HWND box = FindWindowOf(running.Process.dwProcessId, L"#32770");
    Check(box == nullptr,
          "no box at start-up, got \"" + (box ? Narrow(ReadBox(box).Text) : "") + "\"");
    if (box)
        Answer(box);
    Check(running.Form != nullptr, "the window shows");
    return running;
}

// Closes the window as the user would and checks that the program ends well.
void CloseProgram(TRunning& running) {
    if (running.Form)
        PostMessageW(running.Form, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(running.Process.hProcess, 20000) != WAIT_OBJECT_0) {
        HWND box = FindWindowOf(running.Process.dwProcessId, L"#32770");
        Check(false,
              "the program ends when its window closes" +
                  (box ? ", a box shows \"" + Narrow(ReadBox(box).Text) + "\"" : std::string()));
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

// The running game's own process (the only game.exe), to tell when it ends.
HANDLE OpenGameProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return nullptr;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    HANDLE found = nullptr;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry))
        if (lstrcmpiW(entry.szExeFile, L"game.exe") == 0)
            found = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

// What the game read from sound\0.mp3 as it started (its note in folder
// says), or the whole note where it names no track.
std::string GameTrack(const std::wstring& folder) {
    const std::string report = ReadText(folder + L"\\started");
    const std::size_t at = report.find("track=");
    return at == std::string::npos ? report : report.substr(at + 6, report.find('\n', at) - at - 6);
}

// Presses "Launch MUGEN" in the window, once it is found there.
void PressLaunch(HWND form) {
    const std::wstring launchText = Caption("Button6");
    HWND launch = FindChild(form, L"Button", &launchText);
    Check(launch != nullptr, "\"Launch MUGEN\" is there");
    if (launch)
        Press(form, launch);
}

// "Launch MUGEN" with a game that holds sound\0.mp3 (read sharing only) for
// as long as it runs, a 1-second interval and five tracks of distinct bytes:
// while the game runs the folder is numbered anew every tick, the held track
// keeps its name and bytes, and no file is ever lost; once its process has
// ended, at most the tick under way renames before the folder comes to
// rest. Then "&Save" and a new start read the same settings. Through a
// batch, the settings name game.bat, which starts the game and ends.
void RunLaunch(const std::wstring& program, const std::wstring& gameSource, bool batch) {
    const std::wstring folder = probe::MakeTempFolder(L"vintorel-launch-");
    const std::wstring sound = folder + L"\\sound";
    const std::wstring game = folder + (batch ? L"\\game.bat" : L"\\game.exe");
    CreateDirectoryW(sound.c_str(), nullptr);
    if (batch)
        WriteText(game, "@start \"\" game.exe\r\n");
    if (!CopyFileW(gameSource.c_str(), (folder + L"\\game.exe").c_str(), FALSE)) {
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
    const std::wstring launchText = Caption("Button6");
    HWND launch = FindChild(form, L"Button", &launchText);
    Check(launch != nullptr, "\"Launch MUGEN\" is there");
    const DWORD pressed = GetTickCount();
    if (launch)
        Press(form, launch);
    const bool started = WaitForFile(folder + L"\\started", 30000);
    Check(started, "the game starts");
    if (started)
        std::printf("the game started %s after the press\n", Seconds(pressed).c_str());
    HANDLE gameProcess = started ? OpenGameProcess() : nullptr;
    Check(!started || gameProcess, "the game's process is there");
    // The track the game holds: the first, unless a tick came before the game
    // looked (a batch that starts it takes its time).
    const std::string holding = started ? GameTrack(folder) : held;
    Check(all.count(holding) > 0, "the game holds one of the tracks, got " + holding);

    // While it runs: new orders, the held track in place, nothing lost.
    std::set<std::string> seen;
    const std::string first = "0.mp3=" + held +
                              "; 1.mp3=track one; 2.mp3=track two; "
                              "3.mp3=track three; 4.mp3=track four; ";
    const DWORD watching = GetTickCount();
    bool heldStays = true, nothingLost = true, everyNumber = true;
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
        if ((at == files->end() || at->second != holding) && heldStays) {
            heldStays = false;
            Check(false, "the held track keeps its name, got " + Arrangement(*files));
        }
        bool numbered = files->size() == tracks.size();
        for (std::size_t i = 0; i < tracks.size() && numbered; ++i)
            numbered = files->count(std::to_wstring(i) + L".mp3") > 0;
        if (!numbered && everyNumber) {
            everyNumber = false;
            Check(false, "every number is a track while one is held, got " + Arrangement(*files));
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
    const bool gone = gameProcess && WaitForSingleObject(gameProcess, 30000) == WAIT_OBJECT_0;
    Check(gone, "the game's process ends");
    if (gameProcess)
        CloseHandle(gameProcess);
    std::printf("the game ended %s after \"stop\"\n", Seconds(stopping).c_str());

    // Once it has ended the ticks stop: no change for 3 s, within 30 s, and
    // none after the tick that may have been under way as it ended.
    const DWORD resting = GetTickCount();
    std::optional<std::map<std::wstring, std::string>> last;
    DWORD since = GetTickCount();
    bool rests = false;
    int changes = -1;
    while (GetTickCount() - resting < 30000) {
        const auto files = SteadyFolder(sound);
        if (files != last) {
            last = files;
            since = GetTickCount();
            ++changes;
        } else if (GetTickCount() - since >= 3000) {
            rests = true;
            break;
        }
        Sleep(100);
    }
    Check(rests, "the folder comes to rest once the game has ended");
    Check(!gone || changes <= 1,
          "at most one tick renames after the game's end, got " + std::to_string(changes));
    Check(last && Contents(*last) == all,
          "every track is there at rest, got " + (last ? Arrangement(*last) : std::string()));
    std::printf("at rest %s after the game ended, %d renaming ticks after its end: %s\n",
                Seconds(stopping).c_str(), changes, last ? Arrangement(*last).c_str() : "");

    // "&Save", then a new start shows what was saved.
    const std::wstring saveText = Caption("Button3");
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
    for (const wchar_t* name :
         {L"started", L"stop", L"ended", L"game.exe", L"game.bat", L"Setting.dat"})
        DeleteFileW((folder + L"\\" + name).c_str());
    RemoveDirectoryW(sound.c_str());
    RemoveDirectoryW(folder.c_str());
}

// "&Save" over settings that name a folder with an unpaired surrogate (which
// Wine lets no file name hold, but a line of the file may): the file is
// UTF-16 LE, and the save writes back the very bytes it read.
void RunSaveLoneSurrogate(const std::wstring& program) {
    const std::wstring folder = probe::MakeTempFolder(L"vintorel-surrogate-");
    const std::wstring settings = folder + L"\\Setting.dat";
    const std::wstring text = std::wstring(L"c:\\mugen\\mugen.exe\r\n90\r\nD:\\") +
                              wchar_t(0xD800) + L"a" + wchar_t(0xDC00) + L"\r\n";
    std::string bytes = "\xFF\xFE";
    for (const wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    WriteText(settings, bytes);

    std::optional<TRunning> running = StartProgram(program, folder);
    if (running && running->Form) {
        const std::wstring saveText = Caption("Button3");
        HWND save = FindChild(running->Form, L"Button", &saveText);
        Check(save != nullptr, "\"&Save\" is there");
        if (save) {
            DeleteFileW(settings.c_str());
            Press(running->Form, save);
            HWND saved =
                WaitForWindow(running->Process.dwProcessId, L"#32770", running->Process.hProcess);
            Check(saved && ReadBox(saved).Text == L"Settings saved.", "\"&Save\" says so");
            if (saved)
                Answer(saved);
        }
        const std::string written = ReadText(settings);
        std::string shown;
        for (const unsigned char c : written) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X ", c);
            shown += hex;
        }
        Check(written == bytes, "the save writes the same UTF-16 file, got " + shown);
    }
    if (running)
        CloseProgram(*running);
    DeleteFileW(settings.c_str());
    RemoveDirectoryW(folder.c_str());
}

// The first start from the installer's shortcut: the program starts in the
// folder the installer's uninstall entry names, which holds no "Setting.dat"
// yet. The window shows with the designed values and no box, and nothing is
// written before "&Save". The entry this user had before comes back.
void RunInstalledFirstStart(const std::wstring& program) {
    const std::wstring folder = probe::MakeTempFolder(L"vintorel-installed-");
    const wchar_t* const key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vintorel";
    std::optional<std::wstring> before;
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"InstallLocation", RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) == ERROR_SUCCESS) {
        before.emplace(bytes / sizeof(wchar_t), L'\0');
        RegGetValueW(HKEY_CURRENT_USER, key, L"InstallLocation", RRF_RT_REG_SZ, nullptr,
                     before->data(), &bytes);
        before->resize(wcsnlen(before->c_str(), before->size()));
    }
    auto set = [key](const std::wstring& value) {
        return RegSetKeyValueW(HKEY_CURRENT_USER, key, L"InstallLocation", REG_SZ, value.c_str(),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
               ERROR_SUCCESS;
    };
    // As NSIS writes $INSTDIR: no trailing "\".
    Check(set(folder), "the install entry is written");

    std::optional<TRunning> running = StartProgram(program, folder);
    if (running && running->Form) {
        const std::wstring game = Wide(DefaultGamePath);
        Check(FindChild(running->Form, L"Edit", &game) != nullptr, "the designed game path shows");
        HWND spin = FindSpin(running->Form);
        Check(spin && Text(spin) == std::to_wstring(DefaultInterval),
              "the designed interval shows");
    }
    if (running)
        CloseProgram(*running);
    const DWORD attributes = GetFileAttributesW((folder + L"\\Setting.dat").c_str());
    Check(attributes == INVALID_FILE_ATTRIBUTES, "nothing is written before \"&Save\"");

    if (before)
        set(*before);
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"InstallLocation");
    RemoveDirectoryW(folder.c_str());
}

// "Launch MUGEN" over a folder of fresh names, which the game opens as
// sound\0.mp3 the moment it starts (as MUGEN does at its first match), and
// a fully numbered one, with an interval no tick comes within: the game
// finds a track there, and the numbered folder is drawn as well.
void RunFirstFight(const std::wstring& program, const std::wstring& gameSource) {
    const std::wstring folder = probe::MakeTempFolder(L"vintorel-first-fight-");
    const std::wstring sound = folder + L"\\sound";
    const std::wstring numbered = folder + L"\\numbered";
    const std::wstring game = folder + L"\\game.exe";
    for (const std::wstring& dir : {sound, numbered})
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
        PressLaunch(running->Form);
        const bool started = WaitForFile(folder + L"\\started", 30000);
        Check(started, "the game starts");
        const std::string track = GameTrack(folder);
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
        // Drawn too, so the first fight doesn't replay the last session's track.
        const auto drawn = SteadyFolder(numbered);
        Check(drawn && drawn->size() == 3 && drawn->count(L"0.mp3") && drawn->count(L"1.mp3") &&
                  drawn->count(L"2.mp3") && Contents(*drawn) == Contents(ordered),
              "the numbered folder is drawn at the press, every track there, got " +
                  (drawn ? Arrangement(*drawn) : std::string()));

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

// Matches back to back, as the engine plays them, with an interval no tick
// comes within: the game (tests/support/watch_game.cpp) holds sound\0.mp3 for each
// match, lets go, and opens it for the next once told. Each time it lets go
// the window draws the folder anew, so every match plays the track that
// 0.mp3 was given after the last match closed it.
void RunMatches(const std::wstring& program, const std::wstring& gameSource) {
    const std::wstring folder = probe::MakeTempFolder(L"vintorel-matches-");
    const std::wstring sound = folder + L"\\sound";
    const std::wstring game = folder + L"\\game.exe";
    CreateDirectoryW(sound.c_str(), nullptr);
    if (!CopyFileW(gameSource.c_str(), game.c_str(), FALSE)) {
        Check(false, "can't copy the game (error " + std::to_string(GetLastError()) + ")");
        return;
    }
    std::map<std::wstring, std::string> tracks;
    for (int i = 0; i < 10; ++i)
        tracks[L"Track " + std::to_wstring(i) + L".mp3"] = "track " + std::to_string(i);
    for (const auto& [name, bytes] : tracks)
        WriteText(sound + L"\\" + name, bytes);
    constexpr int matches = 4;
    WriteText(folder + L"\\matches", std::to_string(matches) + " 2500 0 next\n");
    WriteText(folder + L"\\Setting.dat", Narrow(game) + "\r\n600\r\n" + Narrow(sound) + "\r\n");
    // What the game read at the start of a match, once it has said so.
    const auto played = [&](int match) {
        return test::MatchTrack(ReadText(folder + L"\\matches.log"), match);
    };
    const auto waitFor = [](const std::function<bool()>& done) {
        for (const DWORD from = GetTickCount(); GetTickCount() - from < 30000; Sleep(50))
            if (done())
                return true;
        return done();
    };

    std::optional<TRunning> running = StartProgram(program, folder);
    if (running && running->Form) {
        PressLaunch(running->Form);
        std::optional<std::string> track;
        Check(waitFor([&] { return (track = played(1)).has_value(); }), "the first match starts");
        for (int match = 1; match < matches && track; ++match) {
            const auto playing = SteadyFolder(sound);
            Check(playing && playing->count(L"0.mp3") && playing->at(L"0.mp3") == *track,
                  "match " + std::to_string(match) + " plays 0.mp3");
            const std::string closed = "closed " + std::to_string(match) + "\n";
            const bool drawn = waitFor([&] {
                if (ReadText(folder + L"\\closes").find(closed) == std::string::npos)
                    return false;
                const auto now = SteadyFolder(sound);
                return now && now != playing;
            });
            Check(drawn, "the folder is drawn anew once match " + std::to_string(match) +
                             " has let go of its track");
            const auto next = SteadyFolder(sound);
            Check(next && Contents(*next) == Contents(tracks) && next->count(L"0.mp3"),
                  "every track there after the draw, got " +
                      (next ? Arrangement(*next) : std::string()));
            WriteText(folder + L"\\next", "next\n");
            track.reset();
            Check(waitFor([&] { return (track = played(match + 1)).has_value(); }),
                  "match " + std::to_string(match + 1) + " starts");
            Check(track && next && next->count(L"0.mp3") && *track == next->at(L"0.mp3"),
                  "match " + std::to_string(match + 1) + " plays the track drawn after match " +
                      std::to_string(match) + ", got \"" + track.value_or("") + "\"");
        }
        WriteText(folder + L"\\stop", "stop\n");
        Check(WaitForFile(folder + L"\\ended", 30000), "the game ends when told");
    }
    if (running)
        CloseProgram(*running);
    if (const auto files = ReadFolder(sound))
        for (const auto& [name, bytes] : *files)
            DeleteFileW((sound + L"\\" + name).c_str());
    RemoveDirectoryW(sound.c_str());
    for (const wchar_t* name : {L"started", L"stop", L"ended", L"game.exe", L"Setting.dat",
                                L"matches", L"matches.log", L"closes", L"next"})
        DeleteFileW((folder + L"\\" + name).c_str());
    RemoveDirectoryW(folder.c_str());
}

// "Launch MUGEN" with a game path that names no file: the shell says so in
// a box of its own, and no folder is renamed, numbered or not.
void RunMissingGame(const std::wstring& program) {
    const std::wstring folder = probe::MakeTempFolder(L"vintorel-missing-game-");
    const std::wstring sound = folder + L"\\sound";
    CreateDirectoryW(sound.c_str(), nullptr);
    const std::map<std::wstring, std::string> tracks = {
        {L"0.mp3", "numbered 0"}, {L"1.mp3", "numbered 1"}, {L"Ending.mp3", "ending"}};
    for (const auto& [name, bytes] : tracks)
        WriteText(sound + L"\\" + name, bytes);
    WriteText(folder + L"\\Setting.dat",
              Narrow(folder) + "\\no such game.exe\r\n600\r\n" + Narrow(sound) + "\r\n");
    std::optional<TRunning> running = StartProgram(program, folder);
    if (running && running->Form) {
        PressLaunch(running->Form);
        // The shell's own word on it, if it gives one here.
        if (HWND box = WaitForWindow(running->Process.dwProcessId, L"#32770",
                                     running->Process.hProcess, 10000))
            Answer(box);
        const auto after = SteadyFolder(sound);
        Check(after == tracks, "a game that can't be started renames nothing, got " +
                                   (after ? Arrangement(*after) : std::string()));
    }
    if (running)
        CloseProgram(*running);
    for (const auto& [name, bytes] : tracks)
        DeleteFileW((sound + L"\\" + name).c_str());
    RemoveDirectoryW(sound.c_str());
    DeleteFileW((folder + L"\\Setting.dat").c_str());
    RemoveDirectoryW(folder.c_str());
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const bool batch = argc == 4 && std::wstring(argv[2]) == L"launch-batch";
    const bool firstFight = argc == 4 && std::wstring(argv[2]) == L"first-fight";
    const bool matches = argc == 4 && std::wstring(argv[2]) == L"matches";
    const bool launch =
        argc == 4 && (std::wstring(argv[2]) == L"launch" || batch || firstFight || matches);
    if (argc != 3 && !launch) {
        std::fprintf(
            stderr, "usage: window_probe VINTOREL_EXE "
                    "DPI|broken-settings|lone-surrogate|missing-game|installed|launch|launch-batch|"
                    "first-fight|matches GAME_EXE\n");
        return 2;
    }
    const bool brokenSettings = std::wstring(argv[2]) == L"broken-settings";
    std::string exe;
    for (const wchar_t* p = argv[1]; *p; ++p)
        exe += static_cast<char>(*p);
    const std::wstring program = WindowsPath(exe.c_str());
    if (std::wstring(argv[2]) == L"installed") {
        RunInstalledFirstStart(program);
        std::printf("%d passed, %d failed\n", checks - failures, failures);
        return failures == 0 ? 0 : 1;
    }
    if (std::wstring(argv[2]) == L"missing-game") {
        RunMissingGame(program);
        std::printf("%d passed, %d failed\n", checks - failures, failures);
        return failures == 0 ? 0 : 1;
    }
    if (std::wstring(argv[2]) == L"lone-surrogate") {
        RunSaveLoneSurrogate(program);
        std::printf("%d passed, %d failed\n", checks - failures, failures);
        return failures == 0 ? 0 : 1;
    }
    if (launch) {
        std::string game;
        for (const wchar_t* p = argv[3]; *p; ++p)
            game += static_cast<char>(*p);
        if (firstFight)
            RunFirstFight(program, WindowsPath(game.c_str()));
        else if (matches)
            RunMatches(program, WindowsPath(game.c_str()));
        else
            RunLaunch(program, WindowsPath(game.c_str()), batch);
        std::printf("%d passed, %d failed\n", checks - failures, failures);
        return failures == 0 ? 0 : 1;
    }
    const int dpi = brokenSettings ? 96 : _wtoi(argv[2]);
    auto scale = [dpi](int v) { return MulDiv(v, dpi, 96); };

    // A start folder of its own: no "Setting.dat", or an empty one.
    const std::wstring folder = probe::MakeTempFolder(L"vintorel-probe-");
    const std::wstring settings = folder + L"\\Setting.dat";
    if (brokenSettings)
        CloseHandle(
            CreateFileW(settings.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));

    PROCESS_INFORMATION process{};
    if (!probe::Start(program, folder, process)) {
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
        Check(FindWindowOf(process.dwProcessId, L"TForm1") == nullptr,
              "the window is not shown before the box is answered");
        Answer(box);
    }

    HWND form =
        brokenSettings ? nullptr : WaitForWindow(process.dwProcessId, L"TForm1", process.hProcess);
    Check(brokenSettings || form != nullptr, "the window shows");
    if (form) {
        Check(Text(form) == Wide(FormTitle), "caption, got \"" + Narrow(Text(form)) + "\"");
        RECT client;
        GetClientRect(form, &client);
        Check(client.right == scale(FormClientWidth) && client.bottom == scale(FormClientHeight),
              "client area " + std::to_string(client.right) + "x" + std::to_string(client.bottom));

        // The controls in the order of their windows, which is the order
        // Tab follows.
        std::vector<HWND> children;
        for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            children.push_back(c);
        std::vector<TExpected> expected;
        for (const TControlDesign& design : FormControls)
            expected.push_back(Expected(design));
        std::vector<bool> used(children.size());
        // Each child's place in the design, in the order of the windows.
        std::vector<std::optional<std::size_t>> designOf(children.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const TExpected& e = expected[k];
            const TControlDesign& d = *e.Design;
            const std::string name(d.Name);
            std::size_t at = children.size();
            for (std::size_t i = 0; i < children.size(); ++i) {
                if (!used[i] && Matches(e, children[i])) {
                    at = i;
                    break;
                }
            }
            if (at == children.size()) {
                Check(false, name + ": no " + Narrow(e.Class) + " control with its text");
                continue;
            }
            used[at] = true;
            designOf[at] = k;
            HWND c = children[at];
            const RECT r = probe::PlaceIn(form, c);
            const int w = r.right - r.left, h = r.bottom - r.top;
            const TDesignRect& p = d.Place;
            // Those that size to their text are at least the designed size.
            const bool sizeOk = d.SizesToText ? w >= scale(p.Width) && h >= scale(p.Height)
                                              : w == scale(p.Width) && h == scale(p.Height);
            Check(r.left == scale(p.Left) && r.top == scale(p.Top) && sizeOk,
                  name + " at " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                      std::to_string(w) + "x" + std::to_string(h));
            const LONG style = GetWindowLongW(c, GWL_STYLE);
            Check(((style & WS_TABSTOP) != 0) == d.TabStop, name + ": tab stop");
            Check((style & WS_VISIBLE) != 0, name + ": visible");
            if (d.Kind == TControlKind::Memo)
                Check((style & (ES_READONLY | WS_VSCROLL | WS_HSCROLL | WS_BORDER)) == 0 &&
                          (style & ES_MULTILINE) != 0,
                      name + ": multi-line, editable, no border and no scroll bars");
            if (d.Kind == TControlKind::ListBox)
                Check(SendMessageW(c, LB_GETITEMHEIGHT, 0, 0) == scale(ListRowHeight),
                      name + ": row height");
            if (d.Kind == TControlKind::Bevel)
                Check((style & SS_TYPEMASK) == SS_ETCHEDHORZ, name + ": an etched line");
            if (d.Kind == TControlKind::SpinEdit) {
                HWND buttons = GetWindow(c, GW_CHILD);
                Check(buttons && ClassOf(buttons) == L"msctls_updown32",
                      name + ": step buttons inside");
            }
            if (d.Kind == TControlKind::LinkLabel)
                Check(Text(c).find(Wide(d.Caption)) != std::wstring::npos,
                      name + ": \"" + std::string(d.Caption) + "\", got \"" + Narrow(Text(c)) +
                          "\"");
        }
        // Tab order: the tab stops stand in the design's order among the
        // windows.
        std::string seen;
        std::size_t stops = 0;
        bool ascending = true;
        std::optional<std::size_t> last;
        for (const std::optional<std::size_t>& k : designOf) {
            if (!k || !FormControls[*k].TabStop)
                continue;
            ++stops;
            seen += std::string(FormControls[*k].Name) + " ";
            ascending = ascending && (!last || *k > *last);
            last = k;
        }
        const auto designedStops = std::count_if(std::begin(FormControls), std::end(FormControls),
                                                 [](const TControlDesign& d) { return d.TabStop; });
        Check(ascending && stops == static_cast<std::size_t>(designedStops),
              "tab order, got " + seen);

        const std::wstring memoText = MemoText();
        const std::wstring saveText = Caption("Button3");
        HWND spin = FindSpin(form), save = nullptr, memo = nullptr;
        for (HWND c : children) {
            if (ClassOf(c) == L"Edit" && Text(c) == memoText)
                memo = c;
            if (ClassOf(c) == L"Button" && Text(c) == saveText)
                save = c;
        }

        // In the note, Tab goes on to the next control and Esc does nothing.
        const DWORD thread = GetWindowThreadProcessId(form, nullptr);
        auto waitForFocus = [thread](HWND control) { return probe::WaitForFocus(thread, control); };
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
            Check(stays && Text(memo) == memoText, "Esc in the note changes nothing");
        }

        // The interval box steps by the arrow key and by its buttons.
        if (spin && save) {
            const int step = IntervalRules.Increment;
            press(spin, VK_UP);
            Check(WaitForText(spin, std::to_wstring(DefaultInterval + step)),
                  "the Up key steps the interval, got " + Narrow(Text(spin)));
            HWND buttons = GetWindow(spin, GW_CHILD);
            RECT r;
            GetClientRect(buttons, &r);
            click(buttons, r.right / 2, r.bottom / 4);
            const int stepped = DefaultInterval + 2 * step;
            Check(WaitForText(spin, std::to_wstring(stepped)),
                  "the up button steps the interval, got " + Narrow(Text(spin)));

            // "&Save" writes the interval's text and says so in a plain box.
            PostMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(save), BN_CLICKED),
                         reinterpret_cast<LPARAM>(save));
            HWND saved = WaitForWindow(process.dwProcessId, L"#32770", process.hProcess);
            Check(saved && ReadBox(saved).Text == L"Settings saved." && !ReadBox(saved).Icon,
                  "\"&Save\" says so in a plain box");
            if (saved)
                Answer(saved);
            const std::string written = ReadText(settings);
            Check(written.find("\r\n" + std::to_string(stepped) + "\r\n") != std::string::npos,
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
