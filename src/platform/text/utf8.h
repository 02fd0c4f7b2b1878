// UTF-8 <-> UTF-16 conversion written for the POSIX services and the test fake (Windows has its
// own). Plain computation, no OS calls.
#pragma once

#include <cstddef>

namespace text {

// What becomes of a maximal ill-formed subpart (a stray continuation byte, a truncated
// sequence, an overlong form, an encoded surrogate, a value above U+10FFFF, a byte F5..FF).
enum class IllFormed {
  // One U+FFFD for the whole subpart, as the Unicode standard recommends and Windows does.
  kReplace,
  // Each of its bytes (always 80..FF) becomes the lone surrogate U+DC80..U+DCFF, U+DC00 plus the
  // byte, which utf16_to_utf8 turns back into that byte. Well-formed UTF-8 never decodes to a
  // lone surrogate, so any byte string round-trips: on POSIX a file name is its bytes, and a
  // name that is not UTF-8 must still name that file and no other.
  kEscape,
};

// Decodes length bytes of UTF-8 and returns the number of UTF-16 units they make; writes them
// to out unless out is null. Never rejects input: ill-formed subparts are decoded as mode says.
// out, when given, must hold the measured count.
std::size_t utf8_to_utf16(const char* bytes, std::size_t length, char16_t* out,
                          IllFormed mode = IllFormed::kReplace);

// Encodes length UTF-16 units as UTF-8 into out, which must hold 3 * length bytes; a lone
// U+DC80..U+DCFF becomes the byte it escapes. Returns the number of bytes written, or -1 when
// the text holds any other unpaired surrogate, which no UTF-8 name can carry faithfully.
long utf16_to_utf8(const char16_t* units, std::size_t length, char* out);

}  // namespace text
