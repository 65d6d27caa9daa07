// Starts the real Vintorel.exe beside a "Setting.dat" naming a game of the
// probe's own (tests/support/stage_tree_support.h, the tree the Linux suite's
// --check-stages test reads) and its music folders, opens "Check stages..."
// from the folder list's context menu with the keyboard, and reads the
// dialog's list view from outside: every stage with the verdict and reason
// --check-stages gives it, in select.def's order; a click on the verdict's
// header sorts by it; "Play shuffled music" and "Restore the stage's own
// music" on a chosen stage rewrite its file and put it back byte for byte.
// The menu's kind items mark flac and wav, which the game plays none of.
//
// usage: stage_dialog_probe VINTOREL_EXE
#include "commands/stage_dialog.h"
#include "stage_tree_support.h"
#include "win32/stage_dialog.h"
#include "wine_support_win32.h"

#include <commctrl.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
using probe::Check, probe::FindChild, probe::Narrow, probe::Text, probe::checks, probe::failures;

void Key(HWND window, UINT key) {
    PostMessageW(window, WM_KEYDOWN, key, 1);
    PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

std::string Ascii(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text)
        out += static_cast<char>(c);
    return out;
}

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// A list view of another process, read and chosen through memory of that
// process: its messages carry pointers, which Windows passes on as they are.
class TRemoteList {
  public:
    TRemoteList(HANDLE process, HWND list) : process_(process), list_(list) {
        memory_ = static_cast<char*>(
            VirtualAllocEx(process, nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~TRemoteList() {
        if (memory_)
            VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
    }
    TRemoteList(const TRemoteList&) = delete;
    TRemoteList& operator=(const TRemoteList&) = delete;

    bool Ready() const { return memory_ != nullptr; }
    int Rows() const { return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }

    std::string Cell(int row, int column) const {
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = reinterpret_cast<LPWSTR>(memory_ + sizeof item);
        item.cchTextMax = kText;
        WriteProcessMemory(process_, memory_, &item, sizeof item, nullptr);
        const LRESULT length = SendMessageW(list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                            reinterpret_cast<LPARAM>(memory_));
        std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
        ReadProcessMemory(process_, memory_ + sizeof item, text.data(),
                          text.size() * sizeof(wchar_t), nullptr);
        return Ascii(text);
    }

    // Chooses the row alone, as a click on it does.
    void Choose(int row) const {
        SetState(-1, 0);
        SetState(row, LVIS_SELECTED | LVIS_FOCUSED);
    }

  private:
    void SetState(int row, UINT state) const {
        LVITEMW item{};
        item.state = state;
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        WriteProcessMemory(process_, memory_, &item, sizeof item, nullptr);
        SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(memory_));
    }

    static constexpr int kText = 2048;
    static constexpr std::size_t kSize = sizeof(LVITEMW) + kText * sizeof(wchar_t);
    HANDLE process_;
    HWND list_;
    char* memory_ = nullptr;
};

struct TFoundDialog {
    DWORD Pid;
    HWND Window;
};

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM data) {
    auto* found = reinterpret_cast<TFoundDialog*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == found->Pid && IsWindowVisible(hwnd) &&
        Text(hwnd) == Wide(std::string(StageDialogTitle))) {
        found->Window = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Polls for the dialog to show, for at most 30 s.
HWND WaitForDialog(DWORD pid) {
    for (int i = 0; i < 600; ++i) {
        TFoundDialog found{pid, nullptr};
        EnumWindows(&FindDialog, reinterpret_cast<LPARAM>(&found));
        if (found.Window)
            return found.Window;
        Sleep(50);
    }
    return nullptr;
}

// Polls for the window to go, for at most 30 s.
bool WaitForGone(HWND window) {
    for (int i = 0; i < 600 && IsWindow(window); ++i)
        Sleep(50);
    return !IsWindow(window);
}

// Polls for the cell to read text.
bool WaitForCell(const TRemoteList& list, int row, int column, const std::string& text) {
    for (int i = 0; i < 200; ++i) {
        if (list.Cell(row, column) == text)
            return true;
        Sleep(50);
    }
    return false;
}

void Press(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

int RowOf(const TRemoteList& list, const char* stage) {
    for (int r = 0; r < list.Rows(); ++r)
        if (list.Cell(r, StageColumn) == stage)
            return r;
    return -1;
}

void CheckDialog(const PROCESS_INFORMATION& process, HWND dialog, const std::string& game) {
    HWND table = GetDlgItem(dialog, IdStageTable1);
    Check(table != nullptr, "the dialog has its table");
    if (!table)
        return;
    TRemoteList list(process.hProcess, table);
    Check(list.Ready(), "the table can be read from outside");
    if (!list.Ready())
        return;
    const int rows = list.Rows();
    Check(rows == static_cast<int>(std::size(stagetree::kStages)),
          "a row for each stage, got " + std::to_string(rows));
    for (int r = 0; r < rows && r < static_cast<int>(std::size(stagetree::kStages)); ++r) {
        const stagetree::TStage& want = stagetree::kStages[r];
        const std::string stage = list.Cell(r, StageColumn);
        const std::string verdict = list.Cell(r, VerdictColumn);
        const std::string reason = list.Cell(r, ReasonColumn);
        Check(stage == want.Named,
              "row " + std::to_string(r) + " is " + want.Named + ", got " + stage);
        Check(verdict == want.Verdict, stage + ": " + want.Verdict + ", got " + verdict);
        Check(reason.find(want.Reason) != std::string::npos, stage + ": the reason, got " + reason);
    }
    Check(Text(GetDlgItem(dialog, IdSummary1)) ==
              L"19 stages: 4 shuffled, 2 fixed, 11 silent, 2 misbehave.",
          "the summary, got " + Narrow(Text(GetDlgItem(dialog, IdSummary1))));

    // The fixed stage pointed at the shuffle, and back.
    const std::wstring file = Wide(stagetree::Join(game, "Stages/fixed.def"));
    const std::string before = ReadText(file);
    const int fixed = RowOf(list, "stages\\fixed.def");
    Check(fixed >= 0, "the fixed stage has a row");
    if (fixed >= 0) {
        list.Choose(fixed);
        HWND play = GetDlgItem(dialog, IdFirstStageButton + PlayShuffledButton);
        HWND restore = GetDlgItem(dialog, IdFirstStageButton + RestoreOwnButton);
        Check(IsWindowEnabled(play) && !IsWindowEnabled(restore),
              "a fixed stage can be pointed at the shuffle");
        Press(dialog, IdFirstStageButton + PlayShuffledButton);
        Check(WaitForCell(list, fixed, VerdictColumn, "shuffled"), "pointed, it is shuffled");
        Check(list.Cell(fixed, MusicColumn) == "sound/0.mp3",
              "it names sound/0.mp3, got " + list.Cell(fixed, MusicColumn));
        Check(ReadText(file) != before, "its file is rewritten");
        list.Choose(fixed);
        Press(dialog, IdFirstStageButton + RestoreOwnButton);
        Check(WaitForCell(list, fixed, VerdictColumn, "fixed"), "back, it is fixed again");
        Check(ReadText(file) == before, "its file is as it was, byte for byte");
    }

    // A click on the verdict's header sorts by it.
    HWND header = reinterpret_cast<HWND>(SendMessageW(table, LVM_GETHEADER, 0, 0));
    // In the middle of its header: near an edge, a press drags the divider.
    int x = static_cast<int>(SendMessageW(table, LVM_GETCOLUMNWIDTH, VerdictColumn, 0)) / 2;
    for (int c = 0; c < static_cast<int>(VerdictColumn); ++c)
        x += static_cast<int>(SendMessageW(table, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
    // A real click, as the header takes only the mouse's own.
    RECT place{};
    GetWindowRect(header, &place);
    SetForegroundWindow(dialog);
    SetCursorPos(place.left + x, place.top + 5);
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, click, sizeof(INPUT));
    bool sorted = false;
    for (int i = 0; i < 100 && !sorted; ++i) {
        Sleep(50);
        sorted = true;
        for (int r = 1; r < rows && sorted; ++r)
            sorted = list.Cell(r - 1, VerdictColumn) <= list.Cell(r, VerdictColumn);
    }
    std::string order;
    for (int r = 0; r < rows; ++r)
        order += list.Cell(r, VerdictColumn) + " ";
    Check(sorted, "a click on \"Verdict\" sorts the rows by it, got " + order);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::printf("usage: stage_dialog_probe VINTOREL_EXE\n");
        return 2;
    }
    const std::wstring folder = probe::MakeTempFolder(L"vintorel-stages-");
    const std::wstring gameFolder = folder + L"\\game", start = folder + L"\\start";
    CreateDirectoryW(gameFolder.c_str(), nullptr);
    CreateDirectoryW(start.c_str(), nullptr);
    const std::string game = Ascii(gameFolder);
    std::string settings = game + "\\mugen.exe\r\n90\r\n";
    for (const std::string& entry : stagetree::MakeGameTree(game))
        settings += entry + "\r\n";
    WriteText(start + L"\\Setting.dat", settings);

    PROCESS_INFORMATION process{};
    if (!probe::Start(argv[1], start, process)) {
        std::printf("FAIL: can't start the program (error %lu)\n", GetLastError());
        return 1;
    }
    HWND form = probe::WaitForWindow(process.dwProcessId, L"TForm1", process.hProcess);
    Check(form != nullptr, "the window shows");
    HWND list = form ? FindChild(form, L"ListBox", nullptr) : nullptr;
    if (list) {
        for (int i = 0; i < 100 && SendMessageW(list, LB_GETCOUNT, 0, 0) != 3; ++i)
            Sleep(50);
        // The menu key, then the last item, "Check stages...".
        PostMessageW(form, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), -1);
        HWND popup = probe::WaitForWindow(process.dwProcessId, L"#32768", process.hProcess, 30000);
        Check(popup != nullptr, "the menu opens");
        if (popup) {
            // The kind items mark the kinds this game's configuration plays none of.
            const auto menu =
                reinterpret_cast<HMENU>(SendMessageW(popup, 0x01E1 /* MN_GETHMENU */, 0, 0));
            if (menu && GetMenuItemCount(menu) == 8) {
                const wchar_t* const want[] = {L"mp3 files", L"ogg files",
                                               L"flac files (the game plays none)",
                                               L"wav files (the game plays none)"};
                for (int k = 0; k < 4; ++k) {
                    wchar_t caption[64] = {};
                    GetMenuStringW(menu, static_cast<UINT>(2 + k), caption, 63, MF_BYPOSITION);
                    Check(std::wstring(caption) == want[k],
                          "the kind item " + Narrow(want[k]) + ", got " + Narrow(caption));
                }
            } else {
                std::printf("the menu's items can't be read from outside\n");
            }
            Key(popup, VK_UP);
            Key(popup, VK_RETURN);
        }
        HWND dialog = WaitForDialog(process.dwProcessId);
        Check(dialog != nullptr, "\"Check stages...\" opens the dialog");
        if (dialog) {
            CheckDialog(process, dialog, game);
            Press(dialog, IDCANCEL);
            Check(WaitForGone(dialog), "\"Close\" closes it");
        }
    }
    if (form)
        PostMessageW(form, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
        Check(false, "the program ends when its window closes");
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
