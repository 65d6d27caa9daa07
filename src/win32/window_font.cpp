#include "win32/window_font.h"

#include "commands/form_design.h"
#include "platform/errors.h"
#include "platform/win32/wide.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr wchar_t Tahoma[] = L"Tahoma";

// The labels' designed height, which one line of text keeps to.
constexpr int RowHeight = FormControls[0].Place.Height;
// The edit's margins, left and right, inside the note's box.
constexpr int MemoMargins = 8;

// Whether text fits width (96-DPI pixels) in the font selected into dc.
bool FitsWidth(HDC dc, UINT dpi, std::string_view text, int width) {
    const std::wstring wide = ToWide(text);
    SIZE extent{};
    return !GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent) ||
           extent.cx <= MulDiv(width, static_cast<int>(dpi), 96);
}

HFONT Create(const wchar_t* face, int pixels, BYTE precision) {
    LOGFONTW logFont{};
    logFont.lfHeight = -pixels;
    logFont.lfWeight = FW_NORMAL;
    logFont.lfCharSet = DEFAULT_CHARSET;
    logFont.lfOutPrecision = precision;
    logFont.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(logFont.lfFaceName, face, LF_FACESIZE);
    HFONT font = CreateFontIndirectW(&logFont);
    if (!font)
        throw Exception(SystemErrorText(static_cast<int>(GetLastError())));
    return font;
}

// Whether the font selected into dc is Tahoma. GDI reports a substituted
// face under the name asked for; an outline font's own family name tells.
bool IsTahoma(HDC dc) {
    wchar_t face[LF_FACESIZE] = {};
    if (!GetTextFaceW(dc, LF_FACESIZE, face) || lstrcmpiW(face, Tahoma) != 0)
        return false;
    const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr);
    if (size < sizeof(OUTLINETEXTMETRICW))
        return true;
    std::vector<char> buffer(size);
    auto* metrics = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
    if (!GetOutlineTextMetricsW(dc, size, metrics))
        return true;
    const auto offset = reinterpret_cast<UINT_PTR>(metrics->otmpFamilyName);
    if (offset == 0 || offset >= size)
        return true;
    return lstrcmpiW(reinterpret_cast<const wchar_t*>(buffer.data() + offset), Tahoma) == 0;
}

// The texts whose width Tahoma fixes in the design keep it: the controls
// that size to their text, and the note's lines within its box (a longer
// line wraps and pushes the last one out of sight).
bool Fits(HDC dc, UINT dpi) {
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(dc, &metrics) &&
        metrics.tmHeight > MulDiv(RowHeight, static_cast<int>(dpi), 96))
        return false;
    for (const TControlDesign& c : FormControls) {
        if (c.SizesToText && !FitsWidth(dc, dpi, c.Caption, c.Place.Width))
            return false;
        if (c.Kind == TControlKind::Memo)
            for (const std::string_view line : MemoLines)
                if (!FitsWidth(dc, dpi, line, c.Place.Width - MemoMargins))
                    return false;
    }
    return true;
}

// A font selected into a DC, for asking GDI about it.
class TMeasured {
  public:
    TMeasured(HDC dc, HFONT font) : dc_(dc), font_(font), previous_(SelectObject(dc, font)) {}
    ~TMeasured() {
        SelectObject(dc_, previous_);
        if (font_)
            DeleteObject(font_);
    }
    TMeasured(const TMeasured&) = delete;
    TMeasured& operator=(const TMeasured&) = delete;

    // Hands the font over: it is no longer deleted here.
    HFONT Release() {
        HFONT font = font_;
        font_ = nullptr;
        return font;
    }

  private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ previous_;
};

class TScreenDc {
  public:
    TScreenDc() : dc_(GetDC(nullptr)) {
        if (!dc_)
            throw Exception(SystemErrorText(static_cast<int>(GetLastError())));
    }
    ~TScreenDc() { ReleaseDC(nullptr, dc_); }
    TScreenDc(const TScreenDc&) = delete;
    TScreenDc& operator=(const TScreenDc&) = delete;
    operator HDC() const { return dc_; }

  private:
    HDC dc_;
};

// Wine's Tahoma, loaded for this process only. Only Wine names a Linux file
// by a Windows path (wine_get_dos_file_name); Windows has no such function.
bool LoadWineTahoma() {
    static const bool loaded = [] {
        using TDosFileName = WCHAR*(CDECL*)(LPCSTR);
        const auto dosFileName = reinterpret_cast<TDosFileName>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
        if (!dosFileName)
            return false;
        WCHAR* path = dosFileName(WineTahomaPath);
        if (!path)
            return false;
        const bool added = GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES &&
                           AddFontResourceExW(path, FR_PRIVATE, nullptr) > 0;
        HeapFree(GetProcessHeap(), 0, path);
        return added;
    }();
    return loaded;
}

std::wstring DialogFace() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) &&
        metrics.lfMessageFont.lfFaceName[0])
        return metrics.lfMessageFont.lfFaceName;
    return L"MS Shell Dlg 2";
}

} // namespace

HFONT MakeWindowFont(UINT dpi) {
    const int designed = MulDiv(8, static_cast<int>(dpi), 72);
    const TScreenDc dc;
    {
        TMeasured font(dc, Create(Tahoma, designed, OUT_DEFAULT_PRECIS));
        if (IsTahoma(dc))
            return font.Release();
    }
    // Wine keeps the font it has realised for a LOGFONT: a stand-in is asked
    // for with another precision, so that a Tahoma loaded now is found.
    std::wstring face = DialogFace();
    if (LoadWineTahoma()) {
        TMeasured font(dc, Create(Tahoma, designed, OUT_TT_PRECIS));
        if (IsTahoma(dc))
            face = Tahoma;
    }
    const int smallest = MulDiv(8, static_cast<int>(dpi), 96);
    for (int pixels = designed;; --pixels) {
        TMeasured font(dc, Create(face.c_str(), pixels, OUT_TT_PRECIS));
        if (pixels <= smallest || Fits(dc, dpi))
            return font.Release();
    }
}
