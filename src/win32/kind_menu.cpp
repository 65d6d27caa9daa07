/*
 * Builds the radio items in the order of kKindItems, turns a chosen id back into a kind by that
 * same order, and rewrites the list entry to match. AppendKindItems and ChosenKind agree only
 * while both get the same firstId.
 */
#include "win32/kind_menu.h"

#include "commands/folder_kind.h"
#include "commands/stage_check.h"
#include "platform/errors.h"
#include "platform/win32/wide.h"

#include <iterator>

void AppendKindItems(HMENU menu, UINT firstId, const std::optional<std::string>& entry,
                     const std::optional<std::set<std::string>>& played) {
    const std::optional<TMusicKind> kind = entry ? EntryKind(*entry) : std::nullopt;
    UINT id = firstId;
    for (const TKindItem& item : kKindItems) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
        info.fType = MFT_STRING | MFT_RADIOCHECK;
        info.fState =
            (entry ? MFS_ENABLED : MFS_GRAYED) | (kind == item.Kind ? MFS_CHECKED : MFS_UNCHECKED);
        info.wID = id++;
        std::wstring caption = ToWide(KindCaption(item, played));
        info.dwTypeData = caption.data();
        InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &info);
    }
}

std::optional<TMusicKind> ChosenKind(UINT firstId, int chosen) {
    // The index is used only after the range test, as an id below firstId makes this subtraction
    // wrap. With firstId 200, id 202 gives index 2; 0, a menu closed without a choice, gives
    // nothing.
    const auto at = static_cast<std::size_t>(chosen) - firstId;
    if (chosen <= 0 || static_cast<UINT>(chosen) < firstId || at >= std::size(kKindItems))
        return std::nullopt;
    return kKindItems[at].Kind;
}

void SetEntryKind(HWND list, std::size_t index, const std::string& entry, TMusicKind kind) {
    const std::wstring text = ToWide(EntryOfKind(entry, kind));
    // The new text goes in before the old one goes: a list that can't take
    // it keeps the entry.
    const LRESULT put =
        SendMessageW(list, LB_INSERTSTRING, index, reinterpret_cast<LPARAM>(text.c_str()));
    if (put == LB_ERR || put == LB_ERRSPACE)
        throw Exception(SystemErrorText(OutOfMemoryCode()));
    // The insertion pushed the old entry down by one: with index 3 it now stands at 4.
    SendMessageW(list, LB_DELETESTRING, index + 1, 0);
    SendMessageW(list, LB_SETCURSEL, index, 0);
}
