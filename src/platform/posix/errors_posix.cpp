#include "platform/errors.h"

#include <cerrno>
#include <cstring>

std::string SystemErrorText(int error) {
    char buffer[256];
    // The GNU form: returns the text, which need not be in buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

int OutOfMemoryCode() {
    return ENOMEM;
}
