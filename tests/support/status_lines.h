// Status lines the tests expect, under names that say what they mean.
#pragma once

#include <string>
#include <string_view>

// What "empty" answers when every trash was already empty: the shell's E_UNEXPECTED,
// 0x8000FFFF, as a signed decimal.
inline constexpr std::string_view kAlreadyEmptyCode = "-2147418113";
inline const std::string kAlreadyEmptyLine = "ok " + std::string(kAlreadyEmptyCode) + "\n";
