#pragma once
// The application's title and boxes on Win32: the error box, the plain box
// and the yes/no question, each owned by the main window once it shows.
#include <windows.h>

#include <functional>
#include <string>

// This executable's title (commands/front.h).
const std::wstring& ApplicationTitle();

// The window that owns the boxes: null until the main window shows.
void SetMessageBoxOwner(HWND owner);

// The error box: stop icon, OK, caption the application title, the text as
// ErrorBoxText (commands/front.h) gives it.
void ShowException(const std::string& message);
// The plain box: no icon, OK.
void ShowMessage(const std::string& text);
// "Yes" (the default) or "No".
bool AskYesNo(const std::string& text);
// A remark that needs no answer, as "title: text" to the debugger's output
// (OutputDebugString): a window program has no standard error, and a box is
// for what needs the player.
void ShowNotice(const std::string& text);

// Runs an event handler: an exception leaving it is shown in the error box
// and the message loop goes on.
void Guarded(const std::function<void()>& handler);
