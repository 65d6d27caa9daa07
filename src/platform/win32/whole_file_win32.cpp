#include "platform/test_seams.h"
#include "platform/whole_file.h"

#include "platform/win32/handle.h"
#include "platform/win32/held_folder.h"

#include <random>
#include <windows.h>

namespace {

// The new content beside the file it will replace, under a temporary name
// of its own that no one else picks; removed again unless it was put in
// place.
class TNewContent {
  public:
    explicit TNewContent(const std::wstring& target) : target_(target) {}
    ~TNewContent() { Discard(); }
    TNewContent(const TNewContent&) = delete;
    TNewContent& operator=(const TNewContent&) = delete;

    const std::wstring& Path() const { return path_; }
    HANDLE Handle() const { return file_ ? file_->Get() : INVALID_HANDLE_VALUE; }

    TSysError Create() {
        static constexpr wchar_t letters[] =
            L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        thread_local std::mt19937 engine{std::random_device{}()};
        const auto slash = target_.find_last_of(L"\\/");
        const std::wstring folder =
            slash == std::wstring::npos ? L"" : target_.substr(0, slash + 1);
        const std::wstring name = slash == std::wstring::npos ? target_ : target_.substr(slash + 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::wstring path = folder + name.substr(0, 200) + L".";
            for (int i = 0; i < 8; ++i)
                path += letters[engine() % (sizeof letters / sizeof letters[0] - 1)];
            path += L".tmp";
            file_ =
                std::make_unique<THandle>(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file_->Valid()) {
                path_ = std::move(path);
                return {};
            }
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
                return LastError();
        }
        return {ERROR_FILE_EXISTS};
    }

    // Returns an error code, 0 when all of it reached the disk.
    TSysError Write(std::string_view bytes) {
        while (!bytes.empty()) {
            const DWORD chunk =
                bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
            DWORD written = 0;
            if (!WriteFile(Handle(), bytes.data(), chunk, &written, nullptr))
                return LastError();
            if (written == 0)
                return {ERROR_DISK_FULL};
            bytes.remove_prefix(written);
        }
        // "Saved" is reported only for bytes that reached the disk.
        if (!FlushFileBuffers(Handle()))
            return LastError();
        if (!file_->Close())
            return LastError();
        return {};
    }

    // It now bears the file's own name: nothing to remove.
    void Placed() { path_.clear(); }

    void Discard() {
        file_.reset();
        if (!path_.empty())
            DeleteFileW(path_.c_str());
        path_.clear();
    }

  private:
    std::wstring target_;
    std::wstring path_;
    std::unique_ptr<THandle> file_;
};

TSysError Failure(TSysError::TWhat what, TSysError error) {
    error.What = what;
    return error;
}

} // namespace

TSysError FileTooLarge() {
    return {ERROR_FILE_TOO_LARGE};
}

TResult<std::string> ReadWholeFile(const TFileLocation& file, std::int64_t maxSize) {
    // Others may read it meanwhile, but not write it.
    THandle handle(CreateFileW(WidePath(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.Valid())
        return Failure(TSysError::Open, LastError());
    // A device or pipe could block or never end.
    if (GetFileType(handle.Get()) != FILE_TYPE_DISK)
        return Failure(TSysError::NotRegular, {ERROR_INVALID_FUNCTION});
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle.Get(), &size))
        return Failure(TSysError::Open, LastError());
    if (size.QuadPart > maxSize)
        return Failure(TSysError::TooLarge, FileTooLarge());

    std::string read_bytes;
    read_bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char chunk[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(handle.Get(), chunk, sizeof chunk, &n, nullptr))
            return Failure(TSysError::Read, LastError());
        if (n == 0)
            break;
        if (static_cast<std::int64_t>(read_bytes.size()) + n > maxSize) // grew while being read
            return Failure(TSysError::TooLarge, FileTooLarge());
        read_bytes.append(chunk, n);
    }
    return read_bytes;
}

TSysError ReplaceFileContentForTests(const TFileLocation& file, std::string_view bytes, TNewFile) {
    return ReplaceFileContent(file, bytes);
}

TSysError ReplaceFileContent(const TFileLocation& file, std::string_view bytes) {
    const std::wstring target = WidePath(file);
    // May the file be written at all, and is another process writing it?
    // Asked before anything is made beside it.
    bool exists = false;
    {
        THandle old(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!old.Valid() && GetLastError() != ERROR_FILE_NOT_FOUND)
            return Failure(TSysError::Create, LastError());
        exists = old.Valid();
        if (exists && GetFileType(old.Get()) != FILE_TYPE_DISK)
            return Failure(TSysError::Create, {ERROR_INVALID_FUNCTION});
    }

    TNewContent content(target);
    if (const TSysError error = content.Create())
        return Failure(TSysError::Create, error);
    if (const TSysError error = content.Write(bytes))
        return Failure(TSysError::Write, error);
    // ReplaceFileW keeps the old file's identity, attributes and
    // permissions; a move with write-through stands in where there is none.
    const BOOL placed = exists ? ReplaceFileW(target.c_str(), content.Path().c_str(), nullptr,
                                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                               : MoveFileExW(content.Path().c_str(), target.c_str(),
                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!placed)
        return Failure(TSysError::Replace, LastError());
    content.Placed();
    return {};
}
