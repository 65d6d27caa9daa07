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
    const bool selected = SendMessageW(list, LB_GETCURSEL, 0, 0) != LB_ERR;
    AppendMenuW(menu, MF_STRING | (selected ? MF_ENABLED : MF_GRAYED), IdRestoreFormerNames1,
                L"Restore former names");
    AppendKindItems(menu, IdMp3Files1,
                    selected ? std::optional(Folder(*SelectedFolder())) : std::nullopt,
                    PlayedKinds(GamePath()));
    // About the game's stages, not the selected folder: last, on its own.
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IdCheckStages1, ToWide(CheckStagesCaption).c_str());
    const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0,
                                      hwnd_, nullptr);
    DestroyMenu(menu);
    if (chosen == IdRestoreFormerNames1)
        Guarded([this] { RestoreFormerNames1Click(); });
    else if (chosen == IdCheckStages1)
        Guarded([this] { CheckStages1Click(); });
    else if (const auto kind = ChosenKind(IdMp3Files1, chosen))
        Guarded([this, kind] { FilesKindClick(*kind); });
}

void TForm1::RestoreFormerNames1Click() {
    commands_->Restore();
}

void TForm1::FilesKindClick(TMusicKind kind) {
    if (const auto selected = SelectedFolder()) {
        SetEntryKind(ListBox1, *selected, Folder(*selected), kind);
        FitListToEntries(ListBox1);
    }
}
