#pragma once
// What every front's application object shares: its title, the error box's
// text, and the guard that shows an exception leaving an event handler
// instead of letting it cross the window library's frames. Texts are UTF-8
// (a path is the system's bytes).
#include "platform/errors.h"

#include <string>
#include <string_view>

// The executable's file name without its folder and without everything
// from its first "."; every character after the first in lower case.
std::string TitleFromExecutableName(std::string_view path);

// The error box text: a full stop is appended when the message is not
// empty and its last character's code is above that of ".".
std::string ErrorBoxText(std::string_view message);

// Runs fn; the message of an exception leaving it (CurrentErrorMessage)
// goes to show (the front's error box), and the exception no further.
template <typename Fn, typename Show> void RunGuarded(Fn&& fn, Show&& show) {
    try {
        fn();
    } catch (...) {
        show(CurrentErrorMessage());
    }
}
