#include "platform/errors.h"

#include <new>

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size() + 64);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (n < args.size()) {
                out.append(*(args.begin() + n));
                // With the loop's own step this passes both "%" and digit.
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

std::string CurrentErrorMessage() {
    try {
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return SystemErrorText(OutOfMemoryCode());
    } catch (...) {
        return {};
    }
}
