/*
 * Widens the text to UTF-16 for the spin rules; "3" stays 3 here, though the range starts at 5.
 */
#include "commands/interval_box.h"

#include "platform/utf8.h"

std::int32_t IntervalSeconds(std::string_view text) {
    return IntervalRules.Read(Wtf8ToUtf16(text)).Value;
}
