#pragma once
// The program's error family: every error that reaches the user travels as
// one of these and is shown in the error box. Messages are UTF-8.
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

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

// A system call's failure as a value: this system's error code, 0 for none.
struct TSysError {
    int Code = 0;
    explicit operator bool() const { return Code != 0; }
    std::string Text() const { return SystemErrorText(Code); }
};

// The pattern with %1 .. %9 replaced by the arguments, in one pass (an
// argument's own "%2" stays as it is). A number with no argument stays.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args);

// What the user is shown for an exception caught anywhere: the message of
// our own family, the system's text for memory running out, and an empty
// text for anything else (the error box then shows no text).
std::string ErrorMessage(std::exception_ptr error);
