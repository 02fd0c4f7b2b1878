#include "platform/text/decimal.h"

namespace text {
namespace {

bool is_space(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool is_digit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

}  // namespace

std::uint64_t parse_decimal(const char16_t* text, char16_t** end) {
  const char16_t* p = text;
  while (is_space(*p)) ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  if (!is_digit(*p)) {
    if (end) *end = const_cast<char16_t*>(text);
    return 0;
  }
  std::uint64_t value = 0;
  for (; is_digit(*p); ++p) {
    const auto digit = static_cast<std::uint64_t>(*p - u'0');
    // Saturated: the digits still belong to the number, but the value stays at its ceiling.
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
  }
  if (end) *end = const_cast<char16_t*>(p);
  // The sign applies to the saturated value too, as it does in the Windows runtime.
  return negative ? ~value + 1 : value;
}

}  // namespace text
