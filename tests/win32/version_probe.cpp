// Reads Vintorel.exe's version block as Windows shows it (Explorer's
// "Details"): the fixed part and the strings, each against the project's
// version given on the command line, which CMake writes into the resources.
//
// usage: version_probe VINTOREL_EXE VERSION (three numbers: 1.0.1)
#include "wine_support_win32.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using probe::Check, probe::Narrow, probe::checks, probe::failures;

// The string value of the block's US English, Western European entry.
std::wstring StringValue(const std::vector<char>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT size = 0;
    // The key is the language and code page in hex: 0409 is US English and 04E4 is 1252, the same
    // pair the Translation check in wmain expects.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
    // On success the value points into the block itself, so the return below copies it out. A
    // missing string comes back as "(none)", which fails the caller's comparison and shows up in
    // its message.
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &size) || !value)
        return L"(none)";
    return static_cast<const wchar_t*>(value);
}

} // namespace

// Exits with 2 on bad arguments, 1 when the block can't be read or a check failed, and 0
// otherwise.
int wmain(int argc, wchar_t** argv) {
    unsigned major = 0, minor = 0, patch = 0;
    if (argc != 3 || std::swscanf(argv[2], L"%u.%u.%u", &major, &minor, &patch) != 3) {
        std::fprintf(stderr, "usage: version_probe VINTOREL_EXE VERSION\n");
        return 2;
    }
    std::string exe;
    for (const wchar_t* p = argv[1]; *p; ++p)
        exe += static_cast<char>(*p);
    const std::wstring program = WindowsPath(exe.c_str());
    // Version strings in the block have four parts: 1.0.1 is looked for as 1.0.1.0.
    const std::wstring text = std::wstring(argv[2]) + L".0";

    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &handle);
    std::vector<char> block(size);
    // The size is tested first, so an empty buffer is never filled and GetLastError still tells
    // why the size call failed.
    if (size == 0 || !GetFileVersionInfoW(program.c_str(), 0, size, block.data())) {
        std::printf("FAIL: no version block in %s (error %lu)\n", exe.c_str(), GetLastError());
        return 1;
    }

    void* value = nullptr;
    UINT length = 0;
    const bool fixed =
        VerQueryValueW(block.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO);
    Check(fixed, "the block has its fixed part");
    if (fixed) {
        const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
        // MAKELONG takes the low word first, so major and patch land in the high words: 1.0.1
        // gives 0x00010000 for both halves, the fourth part being 0.
        const DWORD high = MAKELONG(minor, major), low = MAKELONG(0, patch);
        Check(info->dwFileVersionMS == high && info->dwFileVersionLS == low,
              "the fixed file version is " + Narrow(text));
        Check(info->dwProductVersionMS == high && info->dwProductVersionLS == low,
              "the fixed product version is " + Narrow(text));
        Check(info->dwFileType == VFT_APP, "the file is an application");
    }
    // The value is an array of WORD pairs, language then code page. At least one whole pair must
    // be there before the check below reads it.
    const bool translation =
        VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) &&
        length >= 2 * sizeof(WORD);
    Check(translation && static_cast<const WORD*>(value)[0] == 0x0409 &&
              static_cast<const WORD*>(value)[1] == 1252,
          "the language is US English in code page 1252");
    for (const wchar_t* name : {L"FileVersion", L"ProductVersion"})
        Check(StringValue(block, name) == text,
              Narrow(name) + " is " + Narrow(text) + ", got " + Narrow(StringValue(block, name)));
    for (const wchar_t* name : {L"FileDescription", L"ProductName"})
        Check(StringValue(block, name) == L"Vintorel",
              Narrow(name) + " is Vintorel, got " + Narrow(StringValue(block, name)));

    std::printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
