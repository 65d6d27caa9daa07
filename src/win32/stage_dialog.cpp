/*
 * Runs a modal dialog whose rows, cell texts and button states come from TStageDialogRules, while
 * TStageDialog keeps the windows and the sorting. ShowStageDialog hands the object's address to
 * Proc, which has the controls built on WM_INITDIALOG and passes later messages to Handle. An
 * action button takes the selected rows, runs a rule on them and refills the table. Each list item
 * carries its row number in the rules, so sorting can reorder the view without losing the link to
 * the data.
 */
#include "win32/stage_dialog.h"

#include "platform/win32/wide.h"
#include "win32/Main.h"
#include "win32/application.h"
#include "win32/form_parts.h"
#include "win32/window_font.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

class TStageDialog {
  public:
    TStageDialog(UINT dpi, TStageDialogRules rules) : dpi_(dpi), rules_(std::move(rules)) {}
    // Controls don't own a font set by WM_SETFONT, so it is deleted here, after the modal call has
    // ended and its windows are gone.
    ~TStageDialog() {
        if (font_)
            DeleteObject(font_);
    }
    // A copy would delete the same font a second time.
    TStageDialog(const TStageDialog&) = delete;
    TStageDialog& operator=(const TStageDialog&) = delete;

    // Messages that come before WM_INITDIALOG find no pointer in DWLP_USER and are left to the
    // dialog manager. The pointer and hwnd_ are set before Create, which makes its controls as
    // children of hwnd_ and gets notifications from them.
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
            auto* dialog = reinterpret_cast<TStageDialog*>(lParam);
            dialog->hwnd_ = hwnd;
            Guarded([dialog] { dialog->Create(); });
            return TRUE;
        }
        auto* dialog = reinterpret_cast<TStageDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
        return dialog ? dialog->Handle(message, wParam, lParam) : FALSE;
    }

  private:
    // From design pixels at 96 DPI, rounded to the nearest: at 120 DPI 16 becomes 20, and 15
    // becomes 19.
    int Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }

    // Takes place and size in design pixels and scales them itself, so callers must not. font_ has
    // to be made before the first call.
    HWND Make(const wchar_t* cls, const std::wstring& text, DWORD style, int id, int left, int top,
              int width, int height, DWORD exStyle = 0) {
        HWND control = CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                                       Scale(left), Scale(top), Scale(width), Scale(height), hwnd_,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                       GetModuleHandleW(nullptr), nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return control;
    }

    // The order matters: the font comes before the controls, and all the buttons before Fill,
    // whose last step switches two of them on or off.
    void Create() {
        SetWindowTextW(hwnd_, ToWide(StageDialogTitle).c_str());
        font_ = MakeWindowFont(dpi_);
        // The designed client area, centred on the owner.
        RECT frame{0, 0, Scale(StageDialogWidth), Scale(StageDialogHeight)};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
        const HWND ownerWindow = GetWindow(hwnd_, GW_OWNER);
        RECT owner{};
        GetWindowRect(ownerWindow, &owner);
        const int width = frame.right - frame.left, height = frame.bottom - frame.top;
        // With an owner from 100 to 500 and a width of 300, the left edge lands at (600 - 300) / 2
        // = 150.
        int frameLeft = (owner.left + owner.right - width) / 2;
        int frameTop = (owner.top + owner.bottom - height) / 2;
        // Wider than the window: kept on its monitor.
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromWindow(ownerWindow, MONITOR_DEFAULTTONEAREST), &monitor)) {
            const RECT& work = monitor.rcWork;
            // The work area's left edge is applied last, so it wins when the dialog is wider than
            // the whole area: the left side stays in sight and the right side runs over. The top
            // is treated alike.
            frameLeft = std::max(static_cast<int>(work.left),
                                 std::min(frameLeft, static_cast<int>(work.right) - width));
            frameTop = std::max(static_cast<int>(work.top),
                                std::min(frameTop, static_cast<int>(work.bottom) - height));
        }
        SetWindowPos(hwnd_, nullptr, frameLeft, frameTop, width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);

        const int m = StageDialogMargin;
        const int bottom = StageDialogHeight - m - StageButtonHeight;
        // The table ends where the summary line begins. With a margin of 8 and the buttons at 300,
        // it is 268 high and runs from 8 to 276; the summary takes 276 to 292, and a margin is
        // left above the buttons.
        table_ = Make(WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, IdStageTable1,
                      m, m, StageDialogWidth - 2 * m, bottom - 2 * m - 16, WS_EX_CLIENTEDGE);
        ListView_SetExtendedListViewStyle(table_, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
        for (std::size_t c = 0; c < std::size(StageColumns); ++c) {
            std::wstring title = ToWide(StageColumns[c].Title);
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
            column.pszText = title.data();
            column.cx = Scale(StageColumns[c].Width);
            column.iSubItem = static_cast<int>(c);
            SendMessageW(table_, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
        }
        summary_ = Make(L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, IdSummary1, m,
                        bottom - m - 16, StageDialogWidth - 2 * m, 16);
        // Buttons run from the left, a margin apart, but the last stands at the right edge. With a
        // margin of 8 and widths of 100, the first two start at 8 and 116; in a dialog 600 wide
        // the last starts at 492.
        int left = m;
        for (std::size_t i = 0; i < std::size(StageButtons); ++i) {
            const TStageButton& design = StageButtons[i];
            const bool last = i + 1 == std::size(StageButtons);
            const int x = last ? StageDialogWidth - m - design.Width : left;
            buttons_.push_back(Make(L"BUTTON", ToWide(design.Caption), WS_TABSTOP | BS_PUSHBUTTON,
                                    last ? IDCANCEL : IdFirstStageButton + static_cast<int>(i), x,
                                    bottom, design.Width, StageButtonHeight));
            left += design.Width + m;
        }
        rules_.Check();
        Fill();
        SetFocus(table_);
    }

    // Rebuilds all items from the rules' present state, with drawing off meanwhile. The items are
    // new, so the chosen sorting is applied again and, as the selection went with the old ones,
    // the buttons are judged anew.
    void Fill() {
        SendMessageW(table_, WM_SETREDRAW, FALSE, 0);
        ListView_DeleteAllItems(table_);
        for (std::size_t r = 0; r < rules_.RowCount(); ++r) {
            std::wstring first = ToWide(rules_.Cell(r, 0));
            LVITEMW item{};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = static_cast<int>(r);
            item.pszText = first.data();
            // The row in the rules, which stays with the item wherever sorting moves it; Compare
            // and ChosenRows read it back.
            item.lParam = static_cast<LPARAM>(r);
            const int at = static_cast<int>(
                SendMessageW(table_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
            for (std::size_t c = 1; c < std::size(StageColumns); ++c) {
                std::wstring text = ToWide(rules_.Cell(r, c));
                LVITEMW sub{};
                sub.iSubItem = static_cast<int>(c);
                sub.pszText = text.data();
                SendMessageW(table_, LVM_SETITEMTEXTW, static_cast<WPARAM>(at),
                             reinterpret_cast<LPARAM>(&sub));
            }
        }
        if (sortColumn_ >= 0)
            Sort();
        SendMessageW(table_, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(table_, nullptr, TRUE);
        SetWindowTextW(summary_, ToWide(rules_.Summary()).c_str());
        ShowChoice();
    }

    // Returns row numbers of the rules, not places in the view, in the order shown. If sorting put
    // row 5 on top and it is selected, 5 comes first.
    std::vector<std::size_t> ChosenRows() const {
        std::vector<std::size_t> rows;
        for (int i = ListView_GetNextItem(table_, -1, LVNI_SELECTED); i >= 0;
             i = ListView_GetNextItem(table_, i, LVNI_SELECTED)) {
            LVITEMW item{};
            item.mask = LVIF_PARAM;
            item.iItem = i;
            if (SendMessageW(table_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
                rows.push_back(static_cast<std::size_t>(item.lParam));
        }
        return rows;
    }

    void ShowChoice() {
        const std::vector<std::size_t> rows = ChosenRows();
        EnableWindow(buttons_[PlayShuffledButton], rules_.CanPlayShuffled(rows));
        EnableWindow(buttons_[RestoreOwnButton], rules_.CanRestoreOwn(rows));
    }

    // The list view passes the items' lParam values, so a and b are rows of the rules.
    // CompareStringW answers 1, 2 or 3, and taking off CSTR_EQUAL, which is 2, makes that -1, 0 or
    // 1. Descending order turns only unequal results round; ties stay in row order both ways.
    static int CALLBACK Compare(LPARAM a, LPARAM b, LPARAM self) {
        const auto* dialog = reinterpret_cast<const TStageDialog*>(self);
        const auto column = static_cast<std::size_t>(dialog->sortColumn_);
        const std::wstring x = ToWide(dialog->rules_.Cell(static_cast<std::size_t>(a), column));
        const std::wstring y = ToWide(dialog->rules_.Cell(static_cast<std::size_t>(b), column));
        int order =
            CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, x.c_str(), -1, y.c_str(), -1) -
            CSTR_EQUAL;
        // Rows alike in the column keep select.def's order.
        if (order == 0)
            order = a < b ? -1 : a > b ? 1 : 0;
        else if (!dialog->ascending_)
            order = -order;
        return order;
    }

    void Sort() {
        ListView_SortItems(table_, &TStageDialog::Compare, reinterpret_cast<LPARAM>(this));
    }

    // The selection is read before Fill, which throws it away. The table is refilled even when the
    // action reports a failure, and before the message box opens, so the rows behind the box are
    // already the new ones.
    void Act(std::string (TStageDialogRules::*action)(const std::vector<std::size_t>&)) {
        const std::string failed = (rules_.*action)(ChosenRows());
        Fill();
        if (!failed.empty())
            ShowMessage(failed);
    }

    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            // Comes from the last button, from Esc and from the title bar's close box alike.
            if (id == IDCANCEL) {
                EndDialog(hwnd_, 0);
            } else if (id == IdFirstStageButton + static_cast<int>(PlayShuffledButton)) {
                Guarded([this] { Act(&TStageDialogRules::PlayShuffled); });
            } else if (id == IdFirstStageButton + static_cast<int>(RestoreOwnButton)) {
                Guarded([this] { Act(&TStageDialogRules::RestoreOwn); });
            } else if (id == IdFirstStageButton + static_cast<int>(RecheckButton)) {
                Guarded([this] {
                    rules_.Check();
                    Fill();
                });
            } else {
                return FALSE;
            }
            return TRUE;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->hwndFrom != table_)
                return FALSE;
            if (header->code == LVN_COLUMNCLICK) {
                const int column = reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem;
                // A second click on the same column turns the order round; another column starts
                // ascending. From the start, clicks on columns 2, 2 and 0 give ascending,
                // descending, ascending.
                ascending_ = column == sortColumn_ ? !ascending_ : true;
                sortColumn_ = column;
                Guarded([this] { Sort(); });
            } else if (header->code == LVN_ITEMCHANGED) {
                // Sent for each item whose state changes, so a selection of many rows runs this
                // many times.
                Guarded([this] { ShowChoice(); });
            }
            return FALSE;
        }
        default:
            return FALSE;
        }
    }

    UINT dpi_;
    TStageDialogRules rules_;
    HWND hwnd_ = nullptr, table_ = nullptr, summary_ = nullptr;
    // In the order of StageButtons, so a button's constant is its index here and, but for the
    // last, its offset from IdFirstStageButton.
    std::vector<HWND> buttons_;
    HFONT font_ = nullptr;
    int sortColumn_ = -1; // select.def's order until a header is clicked
    bool ascending_ = true;
};

} // namespace

void ShowStageDialog(HWND owner, UINT dpi, TStageDialogRules rules) {
    // An empty template: the controls are made at their designed places.
    alignas(4) WORD form[32] = {};
    auto* header = reinterpret_cast<DLGTEMPLATE*>(form);
    // The zeros after this header stand for no menu, the standard dialog class and an empty title;
    // Create sets the title. WS_VISIBLE isn't needed, as a modal dialog is shown once
    // WM_INITDIALOG is done, already at its final size and place.
    header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    header->dwExtendedStyle = WS_EX_CONTROLPARENT;
    TStageDialog dialog(dpi, std::move(rules));
    // Returns only after EndDialog, so the dialog object on this stack outlives its window.
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), header, owner, &TStageDialog::Proc,
                            reinterpret_cast<LPARAM>(&dialog));
}

// The folders are copied once, on opening; a recheck works on that copy and doesn't read the list
// box again.
void TForm1::CheckStages1Click() {
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < FolderCount(); ++i)
        folders.push_back(Folder(i));
    ShowStageDialog(hwnd_, dpi_, TStageDialogRules(GamePath(), std::move(folders)));
}
