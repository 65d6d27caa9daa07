// The window's life and its message routing: every message to the window
// goes to the handler or command of its control.
#include "win32/Main.h"

#include "platform/errors.h"
#include "platform/win32/wide.h"
#include "win32/application.h"
#include "win32/form_parts.h"

#include <commctrl.h>

#include <string>
#include <string_view>

namespace {

constexpr wchar_t WindowClass[] = L"TForm1";

} // namespace

std::wstring WindowText(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

TForm1::TForm1(TSettingsPlace place) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &TForm1::WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = WindowClass;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw Exception(SystemErrorText(static_cast<int>(GetLastError())));

    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_CONTROLPARENT;
    // Made at the frame's size for the designed client area at the system's
    // DPI, which is the monitor's but on a desktop of several DPIs: each
    // resize of a shown window costs start-up time.
    const SIZE frame = DesignedFrame(nullptr, style, exStyle);
    if (!CreateWindowExW(exStyle, WindowClass, ToWide(FormTitle).c_str(), style, CW_USEDEFAULT,
                         CW_USEDEFAULT, frame.cx, frame.cy, nullptr, nullptr, instance, this))
        throw Exception(SystemErrorText(static_cast<int>(GetLastError())));
    try {
        FitFrameToDesign();
        CreateControls();
        LayOut();
        Timer1 = std::make_unique<TTimer>(hwnd_, Timer1Id);
        Timer1->OnTimer = [this] { Timer1Timer(); };
        releaseTimer_ = std::make_unique<TTimer>(hwnd_, ReleaseTimerId);
        releaseTimer_->OnTimer = [this] {
            tickErrors_.Run([this] { commands_->Released(); }, ShowException);
        };

        // The launch thread's report waits in the queue; the message only
        // wakes the window, which may be gone by then.
        const HWND window = hwnd_;
        commands_ = std::make_unique<TFormCommands>(*this, place,
                                                    [this, window](const std::string& message) {
                                                        reports_.Post(message);
                                                        PostMessageW(window, WM_LAUNCHFAILED, 0, 0);
                                                    });
    } catch (...) {
        // The error box that follows runs a message loop: the half-made
        // window must not reach this object any more.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
        if (font_)
            DeleteObject(font_);
        throw;
    }
}

TForm1::~TForm1() {
    // First: from here on no worker may post to the window.
    commands_.reset();
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    if (font_)
        DeleteObject(font_);
}

LRESULT CALLBACK TForm1::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return form->Handle(message, wParam, lParam);
}

LRESULT TForm1::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // Tab (a multi-line edit passes it on as it would to a dialog) and the
    // focus kept while the window is left.
    if (const auto handled = focus_.Handle(hwnd_, message, wParam, lParam))
        return *handled;
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == Control<"LinkLabel1">() &&
            (header->code == NM_CLICK || header->code == NM_RETURN)) {
            const std::wstring link = reinterpret_cast<const NMLINK*>(lParam)->item.szUrl;
            Guarded([&] { LinkLabel1LinkClick(link); });
            return 0;
        }
        break;
    }
    case WM_TIMER:
        if (Timer1 && Timer1->HandleTimerMessage(wParam))
            return 0;
        if (releaseTimer_ && releaseTimer_->HandleTimerMessage(wParam))
            return 0;
        break;
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) == Control<"ListBox1">()) {
            OnContextMenu(Control<"ListBox1">(), lParam);
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        // Labels and the note on the button face; the edits keep the
        // window colour.
        if (message == WM_CTLCOLORSTATIC || reinterpret_cast<HWND>(lParam) == Control<"Memo1">()) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    case WM_DPICHANGED: {
        dpi_ = HIWORD(wParam);
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        Guarded([this] { LayOut(); });
        return 0;
    }
    case WM_LAUNCHFAILED:
        for (const std::string& report : reports_.Take())
            ShowException(report);
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd_);
        return 0;
    case WM_DESTROY:
        Timer1.reset();
        releaseTimer_.reset();
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        hwnd_ = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void TForm1::OnCommand(int id, int code) {
    // A press of a button runs the handler the design gives it.
    const auto row = static_cast<std::size_t>(id - FirstControlId);
    if (code == BN_CLICKED && id >= FirstControlId && row < std::size(FormControls)) {
        if (const auto handler = TFormClicks<TForm1>::For(FormControls[row].Name)) {
            Guarded([this, handler] { (this->*handler)(); });
            return;
        }
    }
    if (id == ControlId("CSpinEdit1") && code == EN_KILLFOCUS)
        Guarded([this] { SpinFocusLost(); });
    // IDOK and IDCANCEL (Enter and Esc) do nothing: there is no default or
    // cancel button.
}

LRESULT CALLBACK TForm1::SpinEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR data) {
    auto* form = reinterpret_cast<TForm1*>(data);
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == form->spinButtons_ && header->code == UDN_DELTAPOS) {
            const int delta = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta;
            if (delta != 0)
                Guarded([form, delta] { form->SpinStep(delta > 0 ? +1 : -1); });
            // The buttons' own position never moves: the text is the value.
            return TRUE;
        }
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, &TForm1::SpinEditProc, 0);
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}
