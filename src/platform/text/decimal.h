// The runtime library's unsigned 64-bit decimal parsing, for the POSIX services and the fake.
#pragma once

#include <cstdint>

namespace text {

// Parses the decimal number that begins text the way the Windows runtime's _wcstoui64 does in
// base 10: leading white space, an optional sign, then the digits 0-9 as far as they go. On
// overflow the value saturates at 2^64-1 and the remaining digits are still consumed. A minus
// sign negates the value modulo 2^64, after saturation, so "-1" gives 2^64-1 and
// "-99999999999999999999" gives 1. When no digit follows the white space and sign, returns 0 and
// sets *end to text; otherwise *end points just past the last digit. end may be null.
//
// Differences from the Windows runtime that remain, none of which the owner-window text of a
// well-behaved caller can reach:
// - The runtime also takes the decimal digits of other scripts (for example the full-width
//   U+FF10..U+FF19 or the Arabic-Indic U+0660..U+0669) as digits; here only 0-9 are.
// - The runtime skips every character it classes as white space, such as U+00A0 or U+3000;
//   here only the space and \t, \n, \v, \f and \r are skipped.
// - The runtime sets errno to ERANGE on overflow; this parser leaves errno alone.
std::uint64_t parse_decimal(const char16_t* text, char16_t** end);

}  // namespace text
