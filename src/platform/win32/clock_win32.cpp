/*
 * Milliseconds since the system started, wrapping to 0 after about 49.7 days.
 */
#include "platform/clock.h"

#include <windows.h>

std::uint32_t TickCount() {
    return ::GetTickCount();
}
