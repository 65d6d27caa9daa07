#pragma once
// The program's error family: every error that reaches the user travels as
// one of these and is shown in the error box. Messages are UTF-8.
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

// A string list asked for a line it does not have.
class EStringListError : public Exception {
    using Exception::Exception;
};
// A file that exists could not be opened for reading.
class EFOpenError : public Exception {
    using Exception::Exception;
};
// A file could not be created or emptied for writing.
class EFCreateError : public Exception {
    using Exception::Exception;
};
// Writing stopped short (disk full, I/O error).
class EWriteError : public Exception {
    using Exception::Exception;
};
// A folder could not be entered or listed.
class EInOutError : public Exception {
    using Exception::Exception;
};

// The system's text for an error code of this system (errno on Linux,
// GetLastError's code on Windows), as UTF-8; safe on any thread.
std::string SystemErrorText(int error);
// This system's code for memory running out.
int OutOfMemoryCode();

// A system call's failure as a value: this system's error code (0 for
// none) and, where a caller words the cases apart, what failed. A call of
// one step leaves What at Call.
struct [[nodiscard]] TSysError {
    enum TWhat : std::uint8_t {
        Call,       // the call itself; Code says why
        Open,       // opening a file, or telling its size
        Lock,       // another process's lock on the file refused it (Linux)
        InUse,      // another process has the file open (or mapped)
        Exists,     // the target name is taken (ERROR_ALREADY_EXISTS, 183)
        NotRegular, // a folder, device or FIFO where a file was asked for
        TooLarge,   // larger than the caller allows
        Read,       // reading stopped short
        Create,     // a new file could not be made, or the old one is not ours to replace
        Write,      // writing or flushing stopped short
        Replace,    // the new file could not be put in the old one's place
    };
    int Code = 0;
    TWhat What = Call;
    explicit operator bool() const { return Code != 0; }
    std::string Text() const { return SystemErrorText(Code); }
};

// Whether another program holding the file refused a read, a write or a
// rename: a lock or a lease on Linux, a sharing or lock violation on Windows.
bool IsHeldError(TSysError error);

// A value from the system, or the error that kept it from one. As
// std::expected (and unlike TSysError), true when it holds the value.
template <typename T> class [[nodiscard]] TResult {
  public:
    TResult(T value) : value_(std::move(value)) {}
    // error must be set: a result holds one or the other.
    TResult(TSysError error) : error_(error) {}

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    // Code 0 when it holds the value.
    TSysError Error() const { return error_; }
    // As std::optional's: equal values, or neither holds one.
    friend bool operator==(const TResult& a, const TResult& b) {
        return a && b ? *a == *b : !a && !b;
    }

  private:
    std::optional<T> value_;
    TSysError error_;
};

// The pattern with %1 .. %9 replaced by the arguments, in one pass (an
// argument's own "%2" stays as it is). A number with no argument stays.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args);

// What the user is shown for the exception being handled (in a catch
// block): the message of our own family, the system's text for memory
// running out, and an empty text for anything else (the error box then
// shows no text).
std::string CurrentErrorMessage();
