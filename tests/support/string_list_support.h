#pragma once
// Small helpers of the settings tests. Standard C++ and GoogleTest only, so
// that the tests which run on both systems can use them.
#include "platform/errors.h"
#include "settings/string_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace test {

// A string list holding these lines.
inline TStringList ListOf(const std::vector<std::string>& lines) {
    TStringList list;
    for (const auto& line : lines)
        list.Add(line);
    return list;
}

// The message of the error of type E that fn raises; a test failure when it
// raises none or another of ours.
template <typename E> std::string MessageOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const E& e) {
        return e.Message();
    } catch (const Exception& e) {
        ADD_FAILURE() << "another error: " << e.what();
        return {};
    }
    ADD_FAILURE() << "no error";
    return {};
}

} // namespace test
