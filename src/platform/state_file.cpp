/*
 * Moving hands the handle over and leaves the source at kClosed, so one object owns it.
 */
#include "platform/state_file.h"

#include <utility>

TStateFile::TStateFile(TStateFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)) {}

TStateFile& TStateFile::operator=(TStateFile&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kClosed);
    }
    return *this;
}
