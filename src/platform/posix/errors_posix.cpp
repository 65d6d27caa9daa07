#include "platform/errors.h"

#include <cerrno>
#include <cstring>

std::string SystemErrorText(int error) {
    char buffer[256];
    // The GNU form: returns the text, which need not be in buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

bool IsHeldError(TSysError error) {
    return error.What == TSysError::Lock || error.What == TSysError::InUse ||
           error.Code == EWOULDBLOCK || error.Code == EAGAIN;
}

int OutOfMemoryCode() {
    return ENOMEM;
}
