// The folder list's context menu: "Restore former names" for the selected
// folder, and the kind of music the selected entry shuffles.
#include "commands/stage_check.h"
#include "commands/stage_dialog.h"
#include "platform/win32/wide.h"
#include "win32/Main.h"
#include "win32/form_parts.h"
#include "win32/kind_menu.h"

#include <windowsx.h>

// A right click selects the folder under the pointer, as the menu is about
// that folder; the menu key keeps the selection and opens the menu at it.
void TForm1::OnContextMenu(HWND list, LPARAM at) {
    POINT screen{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    if (at == -1) {
        const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
        RECT row{};
        if (selected == LB_ERR || SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(selected),
                                               reinterpret_cast<LPARAM>(&row)) == LB_ERR)
            row = RECT{};
        screen = POINT{row.left, row.bottom};
        ClientToScreen(list, &screen);
    } else {
        POINT client = screen;
        ScreenToClient(list, &client);
        const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(client.x, client.y));
        if (HIWORD(hit) == 0)
            SendMessageW(list, LB_SETCURSEL, LOWORD(hit), 0);
    }
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    // The menu as designed; the items about the selected folder greyed while
    // none is.
    const bool selected = SendMessageW(list, LB_GETCURSEL, 0, 0) != LB_ERR;
    for (std::size_t row = 0; row < std::size(PopupMenuItems); ++row) {
        const TMenuItemDesign& design = PopupMenuItems[row];
        const bool on = selected || !design.NeedsSelection;
        switch (design.Kind) {
        case TMenuItemKind::Command:
            AppendMenuW(menu, MF_STRING | (on ? MF_ENABLED : MF_GRAYED),
                        static_cast<UINT_PTR>(MenuItemId(row)), ToWide(design.Caption).c_str());
            break;
        case TMenuItemKind::Separator:
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            break;
        case TMenuItemKind::Kinds:
            AppendKindItems(menu, IdMp3Files1,
                            selected ? std::optional(Folder(*SelectedFolder())) : std::nullopt,
                            PlayedKinds(GamePath()));
            break;
        }
    }
    const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0,
                                      hwnd_, nullptr);
    DestroyMenu(menu);
    const auto row = static_cast<std::size_t>(chosen - FirstMenuItemId);
    if (chosen >= FirstMenuItemId && row < std::size(PopupMenuItems)) {
        if (const auto handler = TFormClicks<TForm1>::For(PopupMenuItems[row].Name))
            Guarded([this, handler] { (this->*handler)(); });
    } else if (const auto kind = ChosenKind(IdMp3Files1, chosen)) {
        Guarded([this, kind] { FilesKindClick(*kind); });
    }
}

void TForm1::RestoreFormerNames1Click() {
    commands_->Restore();
}

void TForm1::FilesKindClick(TMusicKind kind) {
    if (const auto selected = SelectedFolder()) {
        SetEntryKind(Control<"ListBox1">(), *selected, Folder(*selected), kind);
        FitListToEntries(Control<"ListBox1">());
    }
}
