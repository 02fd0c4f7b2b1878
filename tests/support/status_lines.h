// Status lines the tests expect, under names that say what they mean.
#pragma once

#include <string>
#include <string_view>

// What "empty" answers when every trash was already empty: the shell's E_UNEXPECTED,
// 0x8000FFFF, as a signed decimal.
inline constexpr std::string_view kAlreadyEmptyCode = "-2147418113";
inline const std::string kAlreadyEmptyLine = "ok " + std::string(kAlreadyEmptyCode) + "\n";

// What "empty" answers when a trash of the user's is broken or not the user's to use
// (HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), and when another file system is mounted inside one
// (HRESULT_FROM_WIN32(ERROR_NOT_SAME_DEVICE)).
inline const std::string kEmptyAccessDeniedLine = "error -2147024891\n";
inline const std::string kEmptyNotSameDeviceLine = "error -2147024879\n";
