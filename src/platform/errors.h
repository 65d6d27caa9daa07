#pragma once
// The program's error family: every error that reaches the user travels as
// one of these and is shown in the error box.
#include <QString>
#include <cstring>
#include <exception>
#include <string>

class Exception : public std::exception {
  public:
    explicit Exception(QString message)
        : message_(std::move(message)), utf8_(message_.toStdString()) {}
    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

  private:
    QString message_;
    std::string utf8_;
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

// The system's text for an errno value; safe on any thread.
inline QString SystemErrorText(int error) {
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

// What the user is shown for an exception caught anywhere: the message of
// our own family, the system's text for memory running out, and an empty
// text for anything else (the error box then shows no text).
QString ErrorMessage(std::exception_ptr error);
