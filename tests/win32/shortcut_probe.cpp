// Reads a shortcut (.lnk) through the shell's own IShellLinkW and prints
// what it starts, one "name=value" line each: target, workdir, arguments,
// icon. The installer's test checks the working folder with it, since that
// is where the program reads and saves "Setting.dat".
//
// usage: shortcut_probe FILE.lnk
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

void Print(const char* name, const wchar_t* value) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, value, -1, text.data(), n, nullptr, nullptr);
    std::printf("%s=%s\n", name, text.c_str());
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: shortcut_probe FILE.lnk\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    int status = 1;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(argv[1], STGM_READ))) {
        wchar_t text[MAX_PATH * 2] = L"";
        int icon = 0;
        link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH);
        Print("target", text);
        text[0] = L'\0';
        link->GetWorkingDirectory(text, MAX_PATH * 2);
        Print("workdir", text);
        text[0] = L'\0';
        link->GetArguments(text, MAX_PATH * 2);
        Print("arguments", text);
        text[0] = L'\0';
        link->GetIconLocation(text, MAX_PATH * 2, &icon);
        Print("icon", (std::wstring(text) + L"," + std::to_wstring(icon)).c_str());
        status = 0;
    } else {
        std::fprintf(stderr, "shortcut_probe: cannot read the shortcut\n");
    }
    if (file)
        file->Release();
    if (link)
        link->Release();
    CoUninitialize();
    return status;
}
