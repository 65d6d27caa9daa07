#pragma once
// The settings window's interval box: seconds between shuffles, with the
// spin edit's value rules (spin_value.h) within the designed range
// (IntervalRules, form_design.h).
#include "commands/form_design.h"
#include "commands/spin_value.h"

#include <cstdint>
#include <string_view>

// The seconds a text of the box (UTF-8, as "Setting.dat" keeps it) stands
// for, read as the box reads it: unclamped, and the minimum when the text
// is no number.
std::int32_t IntervalSeconds(std::string_view text);
