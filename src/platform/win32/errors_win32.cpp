#include "platform/errors.h"
#include "platform/win32/wide.h"

#include <windows.h>

std::string SystemErrorText(int error) {
    // A file refused for its size has the text the Linux build gives it:
    // Wine has none, and Windows' own speaks of a save.
    if (error == ERROR_FILE_TOO_LARGE)
        return "File too large";
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || !text)
        return "Error " + std::to_string(error);
    std::wstring message(text, length);
    LocalFree(text);
    // The system ends its texts with CR LF; the full stop before stays.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    return FromWide(message);
}

bool IsHeldError(TSysError error) {
    return error.What == TSysError::InUse || error.Code == ERROR_SHARING_VIOLATION ||
           error.Code == ERROR_LOCK_VIOLATION;
}

int OutOfMemoryCode() {
    return ERROR_NOT_ENOUGH_MEMORY;
}
