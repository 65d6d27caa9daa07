#include "win32/application.h"

#include "platform/errors.h"
#include "platform/win32/wide.h"

#include <vector>

namespace {
HWND boxOwner = nullptr;

HWND Owner() {
    return boxOwner && IsWindowVisible(boxOwner) ? boxOwner : nullptr;
}
} // namespace

std::wstring TitleFromExecutableName(std::wstring_view fileName) {
    const std::size_t slash = fileName.find_last_of(L"\\/:");
    if (slash != std::wstring_view::npos)
        fileName.remove_prefix(slash + 1);
    std::wstring title(fileName.substr(0, fileName.find(L'.')));
    if (title.size() > 1)
        CharLowerBuffW(title.data() + 1, static_cast<DWORD>(title.size() - 1));
    return title;
}

const std::wstring& ApplicationTitle() {
    static const std::wstring title = [] {
        std::vector<wchar_t> path(MAX_PATH);
        for (;;) {
            const DWORD n =
                GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (n == 0)
                return std::wstring();
            if (n < path.size())
                return TitleFromExecutableName(std::wstring_view(path.data(), n));
            path.resize(path.size() * 2);
        }
    }();
    return title;
}

std::wstring ErrorBoxText(std::wstring_view message) {
    std::wstring text(message);
    if (!text.empty() && text.back() > L'.')
        text += L'.';
    return text;
}

void SetBoxOwner(HWND owner) {
    boxOwner = owner;
}

void ShowErrorText(const std::string& message) {
    MessageBoxW(Owner(), ErrorBoxText(ToWide(message)).c_str(), ApplicationTitle().c_str(),
                MB_ICONSTOP | MB_OK);
}

void ShowException(std::exception_ptr error) {
    ShowErrorText(ErrorMessage(error));
}

void ShowPlainMessage(const std::string& text) {
    MessageBoxW(Owner(), ToWide(text).c_str(), ApplicationTitle().c_str(), MB_OK);
}

bool AskQuestion(const std::string& text) {
    return MessageBoxW(Owner(), ToWide(text).c_str(), ApplicationTitle().c_str(),
                       MB_YESNO | MB_ICONQUESTION) == IDYES;
}
