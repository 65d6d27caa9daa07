#pragma once
// What the files of the Win32 TForm1 share: the command identifiers, taken
// from the design's table, a control's text, and the guard around every
// event handler.
#include "commands/form_design.h"
#include "win32/Main.h"
#include "win32/application.h"

#include <windows.h>

#include <functional>
#include <iterator>
#include <string>
#include <string_view>

// Command identifiers: the controls' from FirstControlId on, in the
// design's order (ControlId), the spin edit's step buttons, the context
// menu's items in the design's order (MenuItemId), then its kind items.
// IDOK and IDCANCEL, which the dialog manager sends for Enter and Esc outside
// a focused button, belong to no control.
inline constexpr int FirstControlId = 100;
inline constexpr int IdSpinButtons = FirstControlId + static_cast<int>(std::size(FormControls));
inline constexpr int FirstMenuItemId = IdSpinButtons + 1;
inline constexpr int IdMp3Files1 = FirstMenuItemId + static_cast<int>(std::size(PopupMenuItems));

// A designed control's command identifier.
constexpr int ControlId(TControlName name) {
    return FirstControlId + static_cast<int>(name.Index);
}

// The command identifier of the menu item in that row of the design.
constexpr int MenuItemId(std::size_t row) {
    return FirstMenuItemId + static_cast<int>(row);
}

// The timer's identifier, and the message that wakes the window for the
// launch thread's reports.
inline constexpr UINT_PTR Timer1Id = 1;
inline constexpr UINT_PTR ReleaseTimerId = 2;
inline constexpr UINT WM_LAUNCHFAILED = WM_APP + 1;

std::wstring WindowText(HWND hwnd);

// The frame's size for the designed client area at the DPI of window (the
// system's without one).
SIZE DesignedFrame(HWND window, DWORD style, DWORD exStyle);

// The folder list's horizontal scroll range, so that a long entry can be
// scrolled into view: widened for one new entry, or fitted to them all
// (after a removal, a rewrite or a new font).
void WidenListFor(HWND list, const std::wstring& entry);
void FitListToEntries(HWND list);

inline std::u16string_view View(const std::wstring& text) {
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

inline std::wstring FromU16(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}
