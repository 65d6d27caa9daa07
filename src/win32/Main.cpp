#include "win32/Main.h"

#include "platform/errors.h"
#include "platform/win32/wide.h"
#include "ui/website.h"
#include "win32/application.h"
#include "win32/window_font.h"

#include <cderr.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

namespace {

constexpr wchar_t WindowClass[] = L"TForm1";
constexpr int DesignWidth = 671, DesignHeight = 357;
constexpr int RowHeight = 13;
constexpr UINT_PTR Timer1Id = 1;
// The launch thread's "nothing could be started", posted to the window.
constexpr UINT WM_LAUNCHFAILED = WM_APP + 1;

// Command identifiers. IDOK and IDCANCEL, which the dialog manager sends for
// Enter and Esc outside a focused button, belong to no control.
enum : int {
    IdListBox1 = 100,
    IdButton1,
    IdButton2,
    IdCSpinEdit1,
    IdSpinButtons,
    IdMemo1,
    IdButton3,
    IdButton4,
    IdEdit1,
    IdButton5,
    IdLinkLabel1,
    IdButton6,
    IdLabel1,
    IdLabel2,
    IdLabel3,
    IdLabel4,
    IdLabel5,
    IdLabel6,
    IdBevel1,
    IdRestoreFormerNames1,
};

// The eleven lines of the note, blanks included.
constexpr const wchar_t* MemoLines[] = {
    L"All mp3 files in left  directories are ",
    L"automatically renamed in \"0.mp3\", \"1.mp3\",... every interval times.",
    L"Setting MUGEN stage-def file's BGMusic to \"0.mp3\" and so, ",
    L"You can virtually randomise stage's music.",
    L"WARNING",
    L"- Once rename function runs, mp3 files completely lost their initial ",
    L"filename and cannot undo. ",
    L"- Music won't be renamed as long as MUGEN plays it",
    L"(including when music loops).",
    L"",
    L"",
};

// One control of the design: its place and size at 96 DPI. Labels grow to
// their text where the font needs more.
struct TPlace {
    HWND TForm1::*Control;
    int Left, Top, Width, Height;
    bool Label;
};
constexpr TPlace Places[] = {
    {&TForm1::Label1, 16, 16, 188, 13, true},       {&TForm1::ListBox1, 8, 35, 241, 235, false},
    {&TForm1::Button1, 120, 276, 65, 25, false},    {&TForm1::Button5, 184, 276, 65, 25, false},
    {&TForm1::Label2, 272, 20, 106, 13, true},      {&TForm1::Edit1, 384, 17, 209, 21, false},
    {&TForm1::Button2, 594, 15, 33, 25, false},     {&TForm1::Label3, 272, 60, 93, 13, true},
    {&TForm1::CSpinEdit1, 384, 57, 105, 22, false}, {&TForm1::Label4, 495, 60, 40, 13, true},
    {&TForm1::Label5, 272, 85, 379, 13, true},      {&TForm1::Memo1, 264, 180, 387, 126, false},
    {&TForm1::Bevel1, 16, 316, 641, 6, false},      {&TForm1::Label6, 20, 330, 129, 13, true},
    {&TForm1::LinkLabel1, 155, 330, 63, 17, true},  {&TForm1::Button6, 368, 324, 105, 25, false},
    {&TForm1::Button3, 495, 324, 75, 25, false},    {&TForm1::Button4, 576, 324, 75, 25, false},
};

// GetDpiForWindow and AdjustWindowRectExForDpi exist from Windows 10 1607
// on; before that the screen's DPI serves the whole desktop. Without a
// window, the system's DPI.
UINT WindowDpi(HWND hwnd) {
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<TGetDpiForWindow>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow) {
        if (const UINT dpi = getDpiForWindow(hwnd))
            return dpi;
    }
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

RECT WindowRectForClient(int width, int height, DWORD style, DWORD exStyle, UINT dpi) {
    using TAdjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = reinterpret_cast<TAdjust>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    RECT rect{0, 0, width, height};
    if (!adjustForDpi || !adjustForDpi(&rect, style, FALSE, exStyle, dpi))
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    return rect;
}

std::wstring WindowText(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::u16string_view View(const std::wstring& text) {
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

std::wstring FromU16(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

// Runs an event handler: an exception leaving it is shown in the error box
// and the message loop goes on.
void Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        ShowException(std::current_exception());
    }
}

// The folder picker opens at the start folder, centred on the monitor of
// its owner.
int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
    if (message != BFFM_INITIALIZED)
        return 0;
    const auto* start = reinterpret_cast<const std::wstring*>(data);
    if (!start->empty())
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start->c_str()));
    HWND owner = GetWindow(dialog, GW_OWNER);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT box;
    if (GetMonitorInfoW(MonitorFromWindow(owner ? owner : dialog, MONITOR_DEFAULTTONEAREST),
                        &monitor) &&
        GetWindowRect(dialog, &box)) {
        const RECT& work = monitor.rcWork;
        const int width = box.right - box.left, height = box.bottom - box.top;
        SetWindowPos(dialog, nullptr, work.left + (work.right - work.left - width) / 2,
                     work.top + (work.bottom - work.top - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
}

// The separator: one etched line along the top edge of its box, the rest
// button face. The static control's own drawing differs between systems
// (two lines, or an unpainted inside).
LRESULT CALLBACK BevelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        RECT box;
        GetClientRect(hwnd, &box);
        FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &box, EDGE_ETCHED, BF_TOP);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(hwnd, &BevelProc, 0);
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// The note is a multi-line edit, which in a window run by the dialog
// manager closes its parent on Esc. Esc presses nothing here.
LRESULT CALLBACK MemoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR) {
    if ((message == WM_KEYDOWN || message == WM_CHAR) && wParam == VK_ESCAPE)
        return 0;
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(hwnd, &MemoProc, 0);
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

} // namespace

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
    const UINT systemDpi = WindowDpi(nullptr);
    RECT frame = WindowRectForClient(MulDiv(DesignWidth, static_cast<int>(systemDpi), 96),
                                     MulDiv(DesignHeight, static_cast<int>(systemDpi), 96), style,
                                     exStyle, systemDpi);
    if (!CreateWindowExW(exStyle, WindowClass, L"Settings - Vintorel", style, CW_USEDEFAULT,
                         CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                         nullptr, instance, this))
        throw Exception(SystemErrorText(static_cast<int>(GetLastError())));
    try {
        // The frame's size for the designed client area at this monitor's DPI.
        dpi_ = WindowDpi(hwnd_);
        if (dpi_ != systemDpi) {
            frame =
                WindowRectForClient(Scale(DesignWidth), Scale(DesignHeight), style, exStyle, dpi_);
            SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        CreateControls();
        LayOut();
        Timer1 = std::make_unique<TTimer>(hwnd_, Timer1Id);
        Timer1->OnTimer = [this] { Timer1Timer(); };

        const HWND window = hwnd_;
        commands_ =
            std::make_unique<TFormCommands>(*this, place, [window](const std::string& message) {
                auto* text = new std::string(message);
                if (!PostMessageW(window, WM_LAUNCHFAILED, 0, reinterpret_cast<LPARAM>(text)))
                    delete text;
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
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    if (font_)
        DeleteObject(font_);
}

int TForm1::Scale(int pixels) const {
    return MulDiv(pixels, static_cast<int>(dpi_), 96);
}

void TForm1::CreateControls() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Each control made at its designed place and size: moving it there
    // afterwards costs start-up time.
    auto make = [&](HWND TForm1::*member, const wchar_t* cls, const wchar_t* text, DWORD style,
                    DWORD exStyle, int id) {
        const auto place = std::find_if(std::begin(Places), std::end(Places),
                                        [&](const TPlace& p) { return p.Control == member; });
        HWND control = CreateWindowExW(
            exStyle, cls, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, Scale(place->Left),
            Scale(place->Top), Scale(place->Width), Scale(place->Height), hwnd_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (!control)
            throw Exception(SystemErrorText(static_cast<int>(GetLastError())));
        this->*member = control;
    };
    auto button = [&](HWND TForm1::*member, const wchar_t* text, int id) {
        make(member, WC_BUTTONW, text, WS_TABSTOP | BS_PUSHBUTTON, 0, id);
    };
    auto label = [&](HWND TForm1::*member, const wchar_t* text, int id) {
        make(member, WC_STATICW, text, SS_LEFT | SS_NOPREFIX, 0, id);
    };

    // Made in tab order: the dialog manager's Tab follows the order of
    // making. Labels and the separator take no focus.
    label(&TForm1::Label1, L"Target Folder(s) to randomise mp3 files", IdLabel1);
    make(&TForm1::ListBox1, WC_LISTBOXW, L"",
         WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE, IdListBox1);
    button(&TForm1::Button1, L"&Add...", IdButton1);
    button(&TForm1::Button2, L"...", IdButton2);
    make(&TForm1::CSpinEdit1, WC_EDITW, L"90", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
         IdCSpinEdit1);
    // The step buttons live inside the box, as the window library's spin
    // edit has them; our rules decide every value (no UDS_SETBUDDYINT).
    SpinButtons = CreateWindowExW(
        0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS, 0, 0, 0, 0, CSpinEdit1,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdSpinButtons)), instance, nullptr);
    if (!SpinButtons)
        throw Exception(SystemErrorText(static_cast<int>(GetLastError())));
    SendMessageW(SpinButtons, UDM_SETRANGE32, 0, 2);
    SendMessageW(SpinButtons, UDM_SETPOS32, 0, 1);
    SendMessageW(SpinButtons, UDM_SETBUDDY, reinterpret_cast<WPARAM>(CSpinEdit1), 0);
    SetWindowSubclass(CSpinEdit1, &TForm1::SpinEditProc, 0, reinterpret_cast<DWORD_PTR>(this));
    make(&TForm1::Memo1, WC_EDITW, L"", WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL,
         0, IdMemo1);
    SetWindowSubclass(Memo1, &MemoProc, 0, 0);
    FocusAtStart(Memo1);
    button(&TForm1::Button3, L"&Save", IdButton3);
    button(&TForm1::Button4, L"&Close", IdButton4);
    make(&TForm1::Edit1, WC_EDITW, L"c:\\mugen\\mugen.exe", WS_TABSTOP | ES_AUTOHSCROLL,
         WS_EX_CLIENTEDGE, IdEdit1);
    button(&TForm1::Button5, L"&Delete", IdButton5);
    const std::wstring link = L"<a href=\"" + ToWide(WebsiteAddress) + L"\">Visit website</a>";
    make(&TForm1::LinkLabel1, WC_LINK, link.c_str(), 0, 0, IdLinkLabel1);
    button(&TForm1::Button6, L"Launch MUGEN", IdButton6);
    label(&TForm1::Label2, L"MUGEN application file", IdLabel2);
    label(&TForm1::Label3, L"Randomise Interval", IdLabel3);
    label(&TForm1::Label4, L"Seconds", IdLabel4);
    label(&TForm1::Label5,
          L"Note : If you use SSD, too short interval may cause shortening your disk's life. ",
          IdLabel5);
    label(&TForm1::Label6, L"\u00a9 Vintorel authors", IdLabel6);
    make(&TForm1::Bevel1, WC_STATICW, L"", SS_ETCHEDHORZ, 0, IdBevel1);
    SetWindowSubclass(Bevel1, &BevelProc, 0, 0);

    // No length limit beyond the control's own largest.
    SendMessageW(Edit1, EM_SETLIMITTEXT, 0, 0);
    std::wstring memo;
    for (std::size_t i = 0; i < std::size(MemoLines); ++i) {
        if (i)
            memo += L"\r\n";
        memo += MemoLines[i];
    }
    SetWindowTextW(Memo1, memo.c_str());
}

// Every control at its designed place in this DPI's pixels, in the font
// made for this DPI.
void TForm1::LayOut() {
    HFONT font = MakeWindowFont(dpi_);

    HDC dc = GetDC(hwnd_);
    const HGDIOBJ previous = SelectObject(dc, font);
    for (const TPlace& place : Places) {
        HWND control = this->*place.Control;
        int width = Scale(place.Width), height = Scale(place.Height);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (control == LinkLabel1) {
            // The link label sizes itself as the labels do (LM_GETIDEALSIZE, the
            // same message, fills the size); the control
            // knows its text without the markup.
            SIZE ideal{};
            SendMessageW(control, LM_GETIDEALHEIGHT, 0x7FFF, reinterpret_cast<LPARAM>(&ideal));
            width = std::max<int>(width, ideal.cx);
            height = std::max<int>(height, ideal.cy);
        } else if (place.Label) {
            const std::wstring text = WindowText(control);
            SIZE extent{};
            if (GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent)) {
                width = std::max<int>(width, extent.cx);
                height = std::max<int>(height, extent.cy);
            }
        }
        RECT now;
        GetWindowRect(control, &now);
        MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&now), 2);
        if (now.left != Scale(place.Left) || now.top != Scale(place.Top) ||
            now.right - now.left != width || now.bottom - now.top != height)
            SetWindowPos(control, nullptr, Scale(place.Left), Scale(place.Top), width, height,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    SelectObject(dc, previous);
    ReleaseDC(hwnd_, dc);

    // The step buttons stand inside the right end of the box's frame; the
    // text keeps clear of them.
    RECT inside;
    GetClientRect(CSpinEdit1, &inside);
    const int buttonWidth = std::max(Scale(12), static_cast<int>(inside.bottom) * 2 / 3);
    SetWindowPos(SpinButtons, nullptr, inside.right - buttonWidth, 0, buttonWidth, inside.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    SendMessageW(CSpinEdit1, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, buttonWidth));
    SendMessageW(ListBox1, LB_SETITEMHEIGHT, 0, Scale(RowHeight));

    if (font_)
        DeleteObject(font_);
    font_ = font;
    // The controls were moved without a redraw each: all drawn once.
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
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
        if (header->hwndFrom == LinkLabel1 &&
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
        break;
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) == ListBox1) {
            OnContextMenu(ListBox1, lParam);
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        // Labels and the note on the button face; the edits keep the
        // window colour.
        if (message == WM_CTLCOLORSTATIC || reinterpret_cast<HWND>(lParam) == Memo1) {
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
    case WM_LAUNCHFAILED: {
        std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
        ShowErrorText(*text);
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd_);
        return 0;
    case WM_DESTROY:
        Timer1.reset();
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
    switch (id) {
    case IdButton1:
    case IdButton2:
    case IdButton3:
    case IdButton4:
    case IdButton5:
    case IdButton6:
        if (code != BN_CLICKED)
            return;
        Guarded([this, id] {
            switch (id) {
            case IdButton1:
                Button1Click();
                break;
            case IdButton2:
                Button2Click();
                break;
            case IdButton3:
                Button3Click();
                break;
            case IdButton4:
                Button4Click();
                break;
            case IdButton5:
                Button5Click();
                break;
            default:
                Button6Click();
                break;
            }
        });
        return;
    case IdCSpinEdit1:
        if (code == EN_KILLFOCUS)
            Guarded([this] { SpinFocusLost(); });
        return;
    default:
        // IDOK and IDCANCEL (Enter and Esc) do nothing: there is no default
        // or cancel button.
        return;
    }
}

// A right click selects the folder under the pointer, as the menu is about
// that folder; the menu key keeps the selection and opens the menu at it.
void TForm1::OnContextMenu(HWND list, LPARAM at) {
    POINT screen{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    if (at == -1) {
        const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
        RECT row{};
        if (selected == LB_ERR || SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(selected),
                                               reinterpret_cast<LPARAM>(&row)) == LB_ERR)
            row = RECT{};
        screen = POINT{row.left, row.bottom};
        ClientToScreen(list, &screen);
    } else {
        POINT client = screen;
        ScreenToClient(list, &client);
        const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(client.x, client.y));
        if (HIWORD(hit) == 0)
            SendMessageW(list, LB_SETCURSEL, LOWORD(hit), 0);
    }
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    const bool selected = SendMessageW(list, LB_GETCURSEL, 0, 0) != LB_ERR;
    AppendMenuW(menu, MF_STRING | (selected ? MF_ENABLED : MF_GRAYED), IdRestoreFormerNames1,
                L"Restore former names");
    const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0,
                                      hwnd_, nullptr);
    DestroyMenu(menu);
    if (chosen == IdRestoreFormerNames1)
        Guarded([this] { RestoreFormerNames1Click(); });
}

LRESULT CALLBACK TForm1::SpinEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR data) {
    auto* form = reinterpret_cast<TForm1*>(data);
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == form->SpinButtons && header->code == UDN_DELTAPOS) {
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

void TForm1::SpinStep(int direction) {
    const std::wstring text = WindowText(CSpinEdit1);
    SetWindowTextW(CSpinEdit1,
                   FromU16(IntegerText(spinRules_.Stepped(View(text), direction))).c_str());
}

void TForm1::SpinFocusLost() {
    const std::wstring text = WindowText(CSpinEdit1);
    if (const auto value = spinRules_.OnFocusLost(View(text)))
        SetWindowTextW(CSpinEdit1, FromU16(IntegerText(*value)).c_str());
}

// TFormControls

std::string TForm1::GamePath() const {
    return FromWide(WindowText(Edit1));
}

void TForm1::SetGamePath(const std::string& path) {
    SetWindowTextW(Edit1, ToWide(path).c_str());
}

std::string TForm1::IntervalText() const {
    return FromWide(WindowText(CSpinEdit1));
}

void TForm1::SetIntervalText(const std::string& text) {
    SetWindowTextW(CSpinEdit1, ToWide(text).c_str());
}

std::int32_t TForm1::IntervalValue() {
    const std::wstring text = WindowText(CSpinEdit1);
    const TSpinRules::TRead read = spinRules_.Read(View(text));
    if (read.FallBack)
        SetWindowTextW(CSpinEdit1, FromU16(IntegerText(read.Value)).c_str());
    return read.Value;
}

std::size_t TForm1::FolderCount() const {
    const LRESULT count = SendMessageW(ListBox1, LB_GETCOUNT, 0, 0);
    return count == LB_ERR ? 0 : static_cast<std::size_t>(count);
}

std::string TForm1::Folder(std::size_t index) const {
    const LRESULT length = SendMessageW(ListBox1, LB_GETTEXTLEN, index, 0);
    if (length == LB_ERR)
        throw EStringListError(Format("List index out of bounds (%1)", {std::to_string(index)}));
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got =
        SendMessageW(ListBox1, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(got == LB_ERR ? 0 : static_cast<std::size_t>(got));
    return FromWide(text);
}

void TForm1::AddFolder(const std::string& folder) {
    const LRESULT added =
        SendMessageW(ListBox1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToWide(folder).c_str()));
    if (added == LB_ERR || added == LB_ERRSPACE)
        throw Exception(SystemErrorText(OutOfMemoryCode()));
}

std::optional<std::size_t> TForm1::SelectedFolder() const {
    const LRESULT selected = SendMessageW(ListBox1, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR)
        return std::nullopt;
    return static_cast<std::size_t>(selected);
}

void TForm1::DeleteFolder(std::size_t index) {
    SendMessageW(ListBox1, LB_DELETESTRING, index, 0);
    SendMessageW(ListBox1, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void TForm1::SetTimerInterval(std::uint32_t milliseconds) {
    Timer1->SetInterval(milliseconds);
}

void TForm1::SetTimerEnabled(bool on) {
    Timer1->SetEnabled(on);
}

std::uintptr_t TForm1::NativeHandle() const {
    return reinterpret_cast<std::uintptr_t>(hwnd_);
}

void TForm1::ShowMessage(const std::string& text) {
    ShowPlainMessage(text);
}

bool TForm1::AskYesNo(const std::string& question) {
    return AskQuestion(question);
}

// The shell's folder browser rather than the newer file dialog in folder
// mode: only it has the instruction line above a folder tree rooted at the
// desktop, with an edit box and a "Make New Folder" button.
std::optional<std::string> TForm1::PickFolder(const std::string& instruction,
                                              const std::string& start) {
    const std::wstring title = ToWide(instruction);
    const std::wstring startFolder = ToWide(start);
    BROWSEINFOW info{};
    info.hwndOwner = hwnd_;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    info.lpfn = &BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(&startFolder);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen)
        return std::nullopt;
    std::vector<wchar_t> path(32768);
    const BOOL ok =
        SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
    CoTaskMemFree(chosen);
    if (!ok)
        return std::nullopt;
    return FromWide(path.data());
}

std::optional<std::string> TForm1::PickGameFile(const std::string& current) {
    static constexpr wchar_t Filter[] = L"MUGEN.exe\0*.exe\0batch file (*.bat)\0*.bat\0";
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring initial = ToWide(current);
    std::copy_n(initial.begin(), std::min(initial.size(), file.size() - 1), file.begin());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd_;
    dialog.lpstrFilter = Filter;
    dialog.nFilterIndex = filterIndex_;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrDefExt = L"exe";
    dialog.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    BOOL ok = GetOpenFileNameW(&dialog);
    if (!ok && CommDlgExtendedError() == FNERR_INVALIDFILENAME) {
        // A text that is no file name at all would keep the dialog from
        // opening: open it with an empty name instead.
        std::fill(file.begin(), file.end(), L'\0');
        ok = GetOpenFileNameW(&dialog);
    }
    if (!ok)
        return std::nullopt;
    filterIndex_ = dialog.nFilterIndex;
    return FromWide(file.data());
}

// The event handlers: thin, each the command of its name.

void TForm1::Button1Click() {
    commands_->Add();
}

void TForm1::Button2Click() {
    commands_->Browse();
}

void TForm1::Button3Click() {
    commands_->Save();
}

void TForm1::Button4Click() {
    SendMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void TForm1::Button5Click() {
    commands_->Delete();
}

void TForm1::Button6Click() {
    commands_->Launch();
}

void TForm1::LinkLabel1LinkClick(const std::wstring& link) {
    ShellExecuteW(hwnd_, L"open", link.c_str(), nullptr, nullptr, SW_SHOW);
}

void TForm1::RestoreFormerNames1Click() {
    commands_->Restore();
}

void TForm1::Timer1Timer() {
    tickErrors_.Run([this] { commands_->Tick(); },
                    [](std::exception_ptr error) { ShowException(error); });
}
