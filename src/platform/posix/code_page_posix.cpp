/*
 * Converts text between UTF-8 and Windows code pages through iconv, and between UTF-8 and UTF-16
 * by hand or through the UTF-8 helpers. Decoding is lenient and puts a replacement character where
 * input is bad, while encoding is strict and returns nothing if any part can't be converted. The
 * UTF-8 code page never reaches iconv.
 */
#include "platform/code_page.h"

#include "platform/utf8.h"

#include <cerrno>
#include <iconv.h>

namespace {

// The system's converter for a Windows code page, for the rules that only
// Windows uses by itself (Linux's own code page is UTF-8).
class TConverter {
  public:
    TConverter(const std::string& to, const std::string& from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~TConverter() {
        if (Valid())
            iconv_close(cd_);
    }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;
    // iconv_open reports failure as -1 cast to its handle type, not as null, so that value must be
    // neither used nor closed.
    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts in; stops at the first byte it can't take and says how many
    // were taken. Returns false on such a byte.
    bool Convert(std::string_view in, std::string& out, std::size_t& taken) {
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buffer[4096];
        for (;;) {
            char* dst = buffer;
            std::size_t room = sizeof buffer;
            // iconv moves src and left past what it took, so the next round continues there with
            // an emptied buffer.
            const std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            taken = in.size() - left;
            if (r != static_cast<std::size_t>(-1))
                return true;
            // E2BIG only means that the buffer is full; any other error, such as an invalid or
            // cut-off sequence, ends the conversion with left at the offending byte.
            if (errno != E2BIG)
                return false;
        }
    }

  private:
    iconv_t cd_;
};

std::string CodePageName(unsigned codePage) {
    return "CP" + std::to_string(codePage);
}

} // namespace

unsigned AnsiCodePage() {
    return Utf8CodePage;
}

std::string DecodeCodePage(std::string_view bytes, unsigned codePage) {
    if (codePage == Utf8CodePage)
        return DecodeUtf8Text(bytes);
    TConverter converter("UTF-8", CodePageName(codePage));
    // Without a converter for this code page the bytes are read as UTF-8 text.
    if (!converter.Valid())
        return DecodeUtf8Text(bytes);
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t taken = 0;
        if (converter.Convert(bytes, text, taken))
            break;
        // A byte the code page does not define.
        text.append("\xEF\xBF\xBD");
        // On failure at least one byte is left, so skipping taken + 1 stays within the input and
        // the loop always advances: with 3 of 10 bytes taken, 6 remain.
        bytes.remove_prefix(taken + 1);
    }
    return text;
}

std::optional<std::string> EncodeCodePage(std::string_view text, unsigned codePage) {
    if (codePage == Utf8CodePage)
        return EncodeUtf8Text(text);
    TConverter converter(CodePageName(codePage), "UTF-8");
    if (!converter.Valid())
        return std::nullopt;
    std::string bytes;
    std::size_t taken = 0;
    if (!converter.Convert(text, bytes, taken))
        return std::nullopt;
    return bytes;
}

std::string TextFromUtf16(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            AppendUtf8(0x10000 + ((char32_t{u} - 0xD800) << 10) + (units[i + 1] - 0xDC00), text);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form and becomes U+FFFD.
            AppendUtf8(0xFFFD, text);
        } else {
            AppendUtf8(u, text);
        }
    }
    return text;
}

std::optional<std::u16string> Utf16FromText(std::string_view text) {
    if (!IsValidUtf8(text))
        return std::nullopt;
    return Wtf8ToUtf16(text);
}
