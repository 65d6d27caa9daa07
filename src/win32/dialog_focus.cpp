/*
 * Keeps the keyboard focus on a window's controls as the window is left, entered again and tabbed
 * through. TDialogFocus remembers the focused control in kept_ on deactivation, and Restore gives
 * the focus back to it. The subclass set by FocusAtStart works alongside: it changes how one edit
 * answers WM_GETDLGCODE, which the Tab handling here asks before selecting text.
 */
#include "win32/dialog_focus.h"

#include <commctrl.h>

namespace {

LRESULT CALLBACK FocusAtStartProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR) {
    switch (message) {
    case WM_GETDLGCODE:
        // Without the flag the dialog manager leaves the selection alone
        // when Tab comes in.
        return DefSubclassProc(hwnd, message, wParam, lParam) & ~DLGC_HASSETSEL;
    case WM_SETFOCUS: {
        // The edit handles the focus first, so that the caret set below is the last word.
        const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
        // From another control of the window, and not by a click (which
        // puts the caret where it points, in the text as it is shown now).
        const auto from = reinterpret_cast<HWND>(wParam);
        // On a return to the window, wParam names no sibling control, so the caret stays. A
        // negative key state means the button is down.
        if (from && from != hwnd && IsChild(GetParent(hwnd), from) &&
            GetKeyState(VK_LBUTTON) >= 0) {
            SendMessageW(hwnd, EM_SETSEL, 0, 0);
            SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
        }
        return result;
    }
    case WM_NCDESTROY:
        // The procedure and the id 0 must match those given to SetWindowSubclass, or nothing is
        // removed.
        RemoveWindowSubclass(hwnd, &FocusAtStartProc, 0);
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

} // namespace

void FocusAtStart(HWND edit) {
    SetWindowSubclass(edit, &FocusAtStartProc, 0, 0);
}

std::optional<LRESULT> TDialogFocus::Handle(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            // Focus outside the window's children leaves the earlier kept_ in place.
            if (focus && IsChild(window, focus))
                kept_ = focus;
        } else if (!HIWORD(wParam)) {
            // A nonzero high word means the window is minimized: the focus then waits for a later
            // activation.
            Restore(window);
        }
        return 0;
    case WM_SETFOCUS:
        Restore(window);
        return 0;
    case WM_NEXTDLGCTL: {
        // With a zero low word in lParam, wParam is a direction: nonzero goes back, zero forward.
        // Otherwise wParam is the control itself.
        HWND next = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                   : GetNextDlgTabItem(window, GetFocus(), wParam != 0);
        if (next) {
            SetFocus(next);
            if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
                SendMessageW(next, EM_SETSEL, 0, -1);
        }
        return 0;
    }
    default:
        return std::nullopt;
    }
}

void TDialogFocus::Restore(HWND window) {
    HWND to = kept_;
    // The kept control may since have been destroyed, hidden or disabled; the first tab stop then
    // takes its place.
    if (!to || !IsWindow(to) || !IsChild(window, to) || !IsWindowVisible(to) ||
        !IsWindowEnabled(to))
        to = GetNextDlgTabItem(window, nullptr, FALSE);
    if (to)
        SetFocus(to);
}
