#pragma once
// The keyboard focus of a top-level window that the dialog manager runs
// (IsDialogMessage) but that is no dialog: what a dialog's own window
// procedure does for it, which DefWindowProc does not.
#include <windows.h>

#include <optional>

class TDialogFocus {
  public:
    // Handles the messages that move the focus in window:
    // - WM_ACTIVATE: leaving the window keeps the control that had the focus,
    //   and coming back gives it to that control again (DefWindowProc would
    //   give it to the window itself); the first time, to the first control
    //   in tab order;
    // - WM_SETFOCUS on the window itself: passed on to that control alike;
    // - WM_NEXTDLGCTL (a multi-line edit passing Tab on): the next control
    //   takes the focus, an edit with all its text selected, as in a dialog
    //   (but see FocusAtStart).
    // Gives the message's result where it handled it, nothing otherwise.
    std::optional<LRESULT> Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  private:
    void Restore(HWND window);

    HWND kept_ = nullptr;
};

// The multi-line edit takes the focus from another control of its window (Tab,
// Shift+Tab) with the caret at its start, nothing selected and its first line
// shown: the dialog manager would select all its text, scrolled to the end,
// and a key typed would replace it. A click still puts the caret where it
// points, and coming back to the window keeps the caret where it was.
void FocusAtStart(HWND edit);
