/*
 * Shows the program's message boxes under a title worked out once from the executable's file name
 * and kept for later calls. The boxes share one owner, stored by SetMessageBoxOwner and looked at
 * again each time a box opens. Guarded joins the event handlers to them by passing ShowException
 * on as the way to report an error.
 */
#include "win32/application.h"

#include "commands/front.h"
#include "platform/errors.h"
#include "platform/win32/wide.h"

#include <vector>

namespace {
HWND boxOwner = nullptr;

HWND Owner() {
    // A hidden or already destroyed window counts as no owner, so the box then stands alone.
    return boxOwner && IsWindowVisible(boxOwner) ? boxOwner : nullptr;
}
} // namespace

const std::wstring& ApplicationTitle() {
    static const std::wstring title = [] {
        std::vector<wchar_t> path(MAX_PATH);
        for (;;) {
            const DWORD n =
                GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (n == 0)
                return std::wstring();
            // A cut-off path returns the whole buffer size, so only a smaller n is complete: n =
            // 260 in 260 characters tries again with 520.
            if (n < path.size())
                return ToWide(TitleFromExecutableName(FromWide({path.data(), n})));
            path.resize(path.size() * 2);
        }
    }();
    return title;
}

void SetMessageBoxOwner(HWND owner) {
    boxOwner = owner;
}

void ShowException(const std::string& message) {
    MessageBoxW(Owner(), ToWide(ErrorBoxText(message)).c_str(), ApplicationTitle().c_str(),
                MB_ICONSTOP | MB_OK);
}

void ShowMessage(const std::string& text) {
    MessageBoxW(Owner(), ToWide(text).c_str(), ApplicationTitle().c_str(), MB_OK);
}

bool AskYesNo(const std::string& text) {
    return MessageBoxW(Owner(), ToWide(text).c_str(), ApplicationTitle().c_str(),
                       MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void ShowNotice(const std::string& text) {
    OutputDebugStringW((ApplicationTitle() + L": " + ToWide(text) + L"\n").c_str());
}

void Guarded(const std::function<void()>& handler) {
    RunGuarded(handler, ShowException);
}
