#pragma once
// The application's title and boxes on Win32: the error box, the plain box
// and the yes/no question, each owned by the main window once it shows.
#include <windows.h>

#include <exception>
#include <string>
#include <string_view>

// The executable's file name without folder and without everything from
// its first "."; every character after the first in lower case.
std::wstring TitleFromExecutableName(std::wstring_view fileName);
// This executable's title.
const std::wstring& ApplicationTitle();

// The error box text: a full stop is appended when the message is not
// empty and its last character's code is above that of ".".
std::wstring ErrorBoxText(std::wstring_view message);

// The window that owns the boxes: null until the main window shows.
void SetBoxOwner(HWND owner);

// The error box: stop icon, OK, caption the application title.
void ShowException(std::exception_ptr error);
void ShowErrorText(const std::string& message);
// The plain box: no icon, OK.
void ShowPlainMessage(const std::string& text);
// "Yes" (the default) or "No".
bool AskQuestion(const std::string& text);
