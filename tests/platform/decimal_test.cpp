#include "platform/text/decimal.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/label_name.h"

#include <string>

namespace {

struct ParseCase {
  const char* label;
  std::u16string text;
  std::uint64_t value;
  std::size_t consumed;  // how far *end moves
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ParsesLikeTheRuntimeLibraryInBase10) {
  const ParseCase& c = GetParam();
  char16_t* end = nullptr;
  EXPECT_EQ(text::parse_decimal(c.text.c_str(), &end), c.value);
  EXPECT_EQ(static_cast<std::size_t>(end - c.text.c_str()), c.consumed);
  EXPECT_EQ(text::parse_decimal(c.text.c_str(), nullptr), c.value);
  // The POSIX runtime's _wcstoui64 is this parser in base 10.
  end = nullptr;
  EXPECT_EQ(platform::_wcstoui64(c.text.c_str(), &end, 10), c.value);
  EXPECT_EQ(static_cast<std::size_t>(end - c.text.c_str()), c.consumed);
}

INSTANTIATE_TEST_SUITE_P(
    Base10, ParseTest,
    ::testing::Values(
        ParseCase{"plain", u"3083562", 3083562, 7}, ParseCase{"zero", u"0", 0, 1},
        ParseCase{"empty", u"", 0, 0}, ParseCase{"no_digits", u"abc", 0, 0},
        ParseCase{"sign_only", u"-", 0, 0}, ParseCase{"space_after_sign", u"- 5", 0, 0},
        ParseCase{"white_space_only", u"  ", 0, 0},
        ParseCase{"digits_then_text", u"123abc", 123, 3},
        ParseCase{"digits_then_space", u"12 34", 12, 2},
        ParseCase{"leading_white_space", u" \t\n\v\f\r42", 42, 8}, ParseCase{"plus", u"+7", 7, 2},
        ParseCase{"white_space_then_minus", u" -5", UINT64_MAX - 4, 3},
        ParseCase{"minus_zero", u"-0", 0, 2}, ParseCase{"minus_wraps", u"-1", UINT64_MAX, 2},
        ParseCase{"leading_zero_is_decimal", u"010", 10, 3},
        ParseCase{"hex_prefix_is_not_a_number_in_base_10", u"0x10", 0, 1},
        ParseCase{"largest", u"18446744073709551615", UINT64_MAX, 20},
        ParseCase{"one_past_largest", u"18446744073709551616", UINT64_MAX, 20},
        ParseCase{"far_above", u"999999999999999999999999x", UINT64_MAX, 24},
        // The runtime saturates first and negates afterwards.
        ParseCase{"minus_largest", u"-18446744073709551615", 1, 21},
        ParseCase{"minus_one_past_largest", u"-18446744073709551616", 1, 21},
        ParseCase{"minus_overflow_saturates_then_negates", u"-99999999999999999999", 1, 21},
        // Only ASCII digits and white space count here (see decimal.h).
        ParseCase{"full_width_digit_is_not_a_digit", u"\uFF11", 0, 0},
        ParseCase{"no_break_space_is_not_skipped", u"\u00A05", 0, 0}),
    LabelName());

// The core only ever asks for base 10; any other base is answered as "no number" rather than
// parsed, so a caller that drifted to another base cannot pass unnoticed.
TEST(PosixRuntimeTest, AnswersOtherBasesAsNoNumber) {
  const std::u16string text = u"0x10";
  for (const int base : {0, 2, 8, 16, 36, 1, -1, 37}) {
    char16_t* end = nullptr;
    EXPECT_EQ(platform::_wcstoui64(text.c_str(), &end, base), 0u) << "base " << base;
    EXPECT_EQ(end, text.c_str()) << "base " << base;
  }
}

}  // namespace
