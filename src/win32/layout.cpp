// The window as designed: every control made from the design's table and
// placed at its designed place, scaled by the monitor's DPI, in the designed
// font made for that DPI.
#include "commands/form_design.h"
#include "platform/errors.h"
#include "platform/win32/wide.h"
#include "win32/Main.h"
#include "win32/form_parts.h"
#include "win32/window_font.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// Static text goes under the other controls: made last, so that a label
// grown past its box by a wider font never covers what stands beside it.
constexpr bool IsStatic(TControlKind kind) {
    return kind == TControlKind::Label || kind == TControlKind::Bevel;
}

// GetDpiForWindow and AdjustWindowRectExForDpi exist from Windows 10 1607
// on; before that the screen's DPI serves the whole desktop.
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

SIZE DesignedFrame(HWND window, DWORD style, DWORD exStyle) {
    const UINT dpi = WindowDpi(window);
    const RECT frame = WindowRectForClient(MulDiv(FormClientWidth, static_cast<int>(dpi), 96),
                                           MulDiv(FormClientHeight, static_cast<int>(dpi), 96),
                                           style, exStyle, dpi);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The frame's size for the designed client area at this monitor's DPI; the
// window was made at the system's, which is the same but on a desktop of
// several DPIs.
void TForm1::FitFrameToDesign() {
    dpi_ = WindowDpi(hwnd_);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
    const SIZE frame = DesignedFrame(hwnd_, style, exStyle);
    RECT now{};
    GetWindowRect(hwnd_, &now);
    if (now.right - now.left != frame.cx || now.bottom - now.top != frame.cy)
        SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx, frame.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TForm1::Scale(int pixels) const {
    return MulDiv(pixels, static_cast<int>(dpi_), 96);
}

void TForm1::CreateControls() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Each control made at its designed place and size: moving it there
    // afterwards costs start-up time.
    const TDesignRect* place = nullptr;
    auto make = [&](const wchar_t* cls, const std::wstring& text, DWORD style, DWORD exStyle,
                    int id) {
        HWND control = CreateWindowExW(
            exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
            Scale(place->Left), Scale(place->Top), Scale(place->Width), Scale(place->Height), hwnd_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (!control)
            throw Exception(SystemErrorText(static_cast<int>(GetLastError())));
        return control;
    };

    // The dialog manager's Tab follows the order of making: the design's
    // order, static text last.
    for (const bool statics : {false, true}) {
        for (std::size_t i = 0; i < std::size(FormControls); ++i) {
            const TControlDesign& design = FormControls[i];
            if (IsStatic(design.Kind) != statics)
                continue;
            place = &design.Place;
            const int id = FirstControlId + static_cast<int>(i);
            const DWORD tabStop = design.TabStop ? WS_TABSTOP : 0;
            const std::wstring caption = ToWide(design.Caption);
            HWND& control = controls_[i];
            switch (design.Kind) {
            case TControlKind::Label:
                control = make(WC_STATICW, caption, tabStop | SS_LEFT | SS_NOPREFIX, 0, id);
                break;
            case TControlKind::ListBox:
                control =
                    make(WC_LISTBOXW, caption,
                         tabStop | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                         WS_EX_CLIENTEDGE, id);
                break;
            case TControlKind::Button:
                control = make(WC_BUTTONW, caption, tabStop | BS_PUSHBUTTON, 0, id);
                break;
            case TControlKind::Edit:
                control = make(WC_EDITW, caption, tabStop | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, id);
                // No length limit beyond the control's own largest.
                SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
                break;
            case TControlKind::SpinEdit:
                control = make(WC_EDITW, FromU16(IntegerText(DefaultInterval)),
                               tabStop | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, id);
                MakeSpinButtons(control);
                break;
            case TControlKind::Memo: {
                std::wstring memo;
                for (std::size_t line = 0; line < std::size(MemoLines); ++line) {
                    if (line)
                        memo += L"\r\n";
                    memo += ToWide(MemoLines[line]);
                }
                control = make(WC_EDITW, memo,
                               tabStop | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 0, id);
                SetWindowSubclass(control, &MemoProc, 0, 0);
                FocusAtStart(control);
                break;
            }
            case TControlKind::Bevel:
                control = make(WC_STATICW, caption, tabStop | SS_ETCHEDHORZ, 0, id);
                SetWindowSubclass(control, &BevelProc, 0, 0);
                break;
            case TControlKind::LinkLabel:
                control = make(WC_LINK,
                               L"<a href=\"" + ToWide(WebsiteAddress) + L"\">" + caption + L"</a>",
                               tabStop, 0, id);
                break;
            }
        }
    }
}

// The step buttons live inside the box, as the window library's spin edit
// has them; our rules decide every value (no UDS_SETBUDDYINT).
void TForm1::MakeSpinButtons(HWND box) {
    spinButtons_ =
        CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS, 0, 0, 0, 0,
                        box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdSpinButtons)),
                        GetModuleHandleW(nullptr), nullptr);
    if (!spinButtons_)
        throw Exception(SystemErrorText(static_cast<int>(GetLastError())));
    SendMessageW(spinButtons_, UDM_SETRANGE32, 0, 2);
    SendMessageW(spinButtons_, UDM_SETPOS32, 0, 1);
    SendMessageW(spinButtons_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(box), 0);
    SetWindowSubclass(box, &TForm1::SpinEditProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

// Every control at its designed place in this DPI's pixels, in the font
// made for this DPI.
void TForm1::LayOut() {
    HFONT font = MakeWindowFont(dpi_);

    HDC dc = GetDC(hwnd_);
    const HGDIOBJ previous = SelectObject(dc, font);
    for (std::size_t i = 0; i < std::size(FormControls); ++i) {
        const TControlDesign& design = FormControls[i];
        HWND control = controls_[i];
        const TDesignRect& place = design.Place;
        int width = Scale(place.Width), height = Scale(place.Height);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (design.SizesToText) {
            SIZE fit{};
            if (design.Kind == TControlKind::LinkLabel) {
                // The link label knows its text without the markup
                // (LM_GETIDEALSIZE, the same message, fills the size).
                SendMessageW(control, LM_GETIDEALHEIGHT, 0x7FFF, reinterpret_cast<LPARAM>(&fit));
            } else {
                const std::wstring text = WindowText(control);
                GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &fit);
            }
            width = std::max<int>(width, fit.cx);
            height = std::max<int>(height, fit.cy);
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
    GetClientRect(Control<"CSpinEdit1">(), &inside);
    const int buttonWidth = std::max(Scale(12), static_cast<int>(inside.bottom) * 2 / 3);
    SetWindowPos(spinButtons_, nullptr, inside.right - buttonWidth, 0, buttonWidth, inside.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    SendMessageW(Control<"CSpinEdit1">(), EM_SETMARGINS, EC_RIGHTMARGIN,
                 MAKELPARAM(0, buttonWidth));
    SendMessageW(Control<"ListBox1">(), LB_SETITEMHEIGHT, 0, Scale(ListRowHeight));
    FitListToEntries(Control<"ListBox1">());

    if (font_)
        DeleteObject(font_);
    font_ = font;
    // The controls were moved without a redraw each: all drawn once.
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

namespace {
// The widest of the entries in the list's font, with the room the list
// leaves at either side of a row's text.
int EntriesWidth(HWND list, const std::wstring* only) {
    HDC dc = GetDC(list);
    if (!dc)
        return 0;
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
    int widest = 0;
    const auto measure = [&](const std::wstring& text) {
        SIZE size{};
        if (GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size))
            widest = std::max<int>(widest, size.cx);
    };
    if (only) {
        measure(*only);
    } else {
        const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
        std::wstring text;
        for (LRESULT i = 0; i < count; ++i) {
            const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, i, 0);
            if (length <= 0)
                continue;
            text.assign(static_cast<std::size_t>(length) + 1, L'\0');
            text.resize(static_cast<std::size_t>(std::max<LRESULT>(
                SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data())), 0)));
            measure(text);
        }
    }
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(list, dc);
    return widest > 0 ? widest + 2 * std::max<int>(metrics.tmAveCharWidth / 2, 2) : 0;
}
} // namespace

void WidenListFor(HWND list, const std::wstring& entry) {
    const int width = EntriesWidth(list, &entry);
    if (width > SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0))
        SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(width), 0);
}

void FitListToEntries(HWND list) {
    SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(EntriesWidth(list, nullptr)), 0);
}
