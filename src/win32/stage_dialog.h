#pragma once
// The "Check stages" dialog on Win32: the table of commands/stage_dialog.h in
// a list view in report mode, sorted by a click on a column's header, and
// its buttons. Modal over its owner; the message loop goes on meanwhile.
#include "commands/stage_dialog.h"

#include <windows.h>

// Command identifiers of its controls: the table, the line below it, then
// the buttons in the order of StageButtons (the last, "Close", is IDCANCEL,
// so Esc closes too).
inline constexpr int IdStageTable1 = 300;
inline constexpr int IdSummary1 = 301;
inline constexpr int IdFirstStageButton = 310;

// Shows the dialog over owner at the DPI given, until it is closed.
void ShowStageDialog(HWND owner, UINT dpi, TStageDialogRules rules);
