/*
 * Tests the UTF-8 to UTF-16 decoder and the UTF-16 to UTF-8 encoder. decode runs the decoder
 * twice, first to count the units and then to fill them, in either the replacing mode or the
 * escaping mode. encode gives the encoder three bytes per unit. The parameterized cases check each
 * kind of well-formed and ill-formed input in both modes. Every escaped decoding must encode back
 * to the exact input bytes. The encoder turns a lone U+DC80..U+DCFF back into its byte and returns
 * -1 for any other unpaired surrogate.
 */
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include "support/label_name.h"

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// out is filled with '?' so any unit the second pass fails to write stays visible. That pass must
// return the same count as the first.
std::u16string decode(const std::string& bytes, text::IllFormed mode = text::IllFormed::kReplace) {
  std::u16string out(text::utf8_to_utf16(bytes.data(), bytes.size(), nullptr, mode), u'?');
  EXPECT_EQ(text::utf8_to_utf16(bytes.data(), bytes.size(), out.data(), mode), out.size());
  return out;
}

std::string encode(const std::u16string& units) {
  // Three bytes per unit always suffices: a BMP unit needs at most 3, a surrogate pair 4 for its 2
  // units, and an escape 1.
  std::string bytes(3 * units.size(), '\0');
  const long n = text::utf16_to_utf8(units.data(), units.size(), bytes.data());
  EXPECT_GE(n, 0);
  // A refusal returns -1, which also fails the check above. Resizing to 0 then avoids a huge
  // size_t. Otherwise the unused tail is trimmed.
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return bytes;
}

struct DecodeCase {
  const char* label;
  std::string bytes;
  std::u16string units;          // each ill-formed subpart replaced
  std::u16string escaped = u"";  // each byte of an ill-formed subpart escaped; else units
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesTheExactUnits) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(decode(c.bytes), c.units);
  EXPECT_EQ(decode(c.bytes, text::IllFormed::kEscape), c.escaped.empty() ? c.units : c.escaped);
}

TEST_P(DecodeTest, EscapedFormEncodesToTheSameBytes) {
  // Escaping loses no byte, so every case in both suites, well-formed ones included, must encode
  // back to its input.
  EXPECT_EQ(encode(decode(GetParam().bytes, text::IllFormed::kEscape)), GetParam().bytes);
}

// The well-formed cases sit at the edges of each encoded length: U+0080 and U+07FF for two bytes,
// U+0800..U+FFFF around the surrogate gap for three, and U+10000..U+10FFFF for four.
INSTANTIATE_TEST_SUITE_P(
    WellFormed, DecodeTest,
    ::testing::Values(DecodeCase{"empty", "", u""},
                      DecodeCase{"ascii_longer_than_a_word", "/home/user/some file.txt",
                                 u"/home/user/some file.txt"},
                      DecodeCase{"zero_byte", "a\0b"s, u"a\0b"s},
                      DecodeCase{"two_byte", "\xC2\x80\xDF\xBF", u"\u0080\u07FF"},
                      DecodeCase{"three_byte", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
                                 u"\u0800\uD7FF\uE000\uFFFF"},
                      DecodeCase{"four_byte", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
                                 u"\U00010000\U0010FFFF"},
                      DecodeCase{"ascii_after_multibyte_crosses_word",
                                 "\xC3\xA9"
                                 "abcdefghij\xC3\xA9",
                                 u"\u00E9abcdefghij\u00E9"}),
    LabelName());

// Each maximal ill-formed subpart becomes exactly one U+FFFD, or one escape per byte; the bytes
// after it decode anew.
INSTANTIATE_TEST_SUITE_P(
    IllFormed, DecodeTest,
    ::testing::Values(
        DecodeCase{"stray_continuation",
                   "a\x80"
                   "b",
                   u"a\uFFFDb",
                   u"a\xDC80"
                   "b"},
        DecodeCase{"two_stray_continuations", "\x80\xBF", u"\uFFFD\uFFFD", u"\xDC80\xDCBF"},
        DecodeCase{"latin_1", "caf\xE9", u"caf\uFFFD", u"caf\xDCE9"},
        DecodeCase{"lead_never_valid", "\xC0\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD",
                   u"\xDCC0\xDCC1\xDCF5\xDCFF"},
        DecodeCase{"overlong_two_byte", "\xC0\xAF", u"\uFFFD\uFFFD", u"\xDCC0\xDCAF"},
        DecodeCase{"overlong_three_byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD",
                   u"\xDCE0\xDC80\xDCAF"},
        DecodeCase{"overlong_four_byte", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD",
                   u"\xDCF0\xDC8F\xDCBF\xDCBF"},
        // Escapes are lone surrogates; encoded ones must not decode to them.
        DecodeCase{"encoded_surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD",
                   u"\xDCED\xDCA0\xDC80"},
        DecodeCase{"encoded_escape", "\xED\xB2\x80", u"\uFFFD\uFFFD\uFFFD", u"\xDCED\xDCB2\xDC80"},
        DecodeCase{"above_10ffff", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD",
                   u"\xDCF4\xDC90\xDC80\xDC80"},
        DecodeCase{"truncated_three_byte",
                   "\xE2\x82"
                   "a",
                   u"\uFFFD"
                   "a",
                   u"\xDCE2\xDC82"
                   "a"},
        DecodeCase{"truncated_four_byte_at_end", "a\xF0\x9F\x97", u"a\uFFFD",
                   u"a\xDCF0\xDC9F\xDC97"},
        DecodeCase{"truncated_then_lead", "\xF0\x9F\xC3\xA9", u"\uFFFD\u00E9",
                   u"\xDCF0\xDC9F\u00E9"},
        DecodeCase{"lone_lead_at_end", "ab\xC3", u"ab\uFFFD", u"ab\xDCC3"},
        DecodeCase{"after_a_four_byte_character", "\xF0\x9F\x97\x91\x80", u"\U0001F5D1\uFFFD",
                   u"\U0001F5D1\xDC80"},
        DecodeCase{"ill_formed_inside_ascii_blocks",
                   "0123456789abcdef0123456789\xFF"
                   "abcdef0123456789abcdef",
                   u"0123456789abcdef0123456789\uFFFD"
                   "abcdef0123456789abcdef",
                   u"0123456789abcdef0123456789\xDCFF"
                   "abcdef0123456789abcdef"},
        // The example the Unicode standard gives for its recommended practice.
        DecodeCase{"unicode_table_3_8", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                   u"\u0061\uFFFD\uFFFD\uFFFD\u0062\uFFFD\u0063\uFFFD\uFFFD\u0064",
                   u"\u0061\xDCF1\xDC80\xDC80\xDCE1\xDC80\xDCC2\u0062\xDC80\u0063\xDC80\xDCBF"
                   u"\u0064"}),
    LabelName());

// One character of each encoded length, up to U+10FFFF, the highest code point, which is F4 8F BF
// BF.
TEST(EncodeTest, RoundTripsEveryPlane) {
  const std::u16string units = u"a\u00E9\u65E5\U0001F5D1\U0010FFFF";
  const std::string bytes = encode(units);
  EXPECT_EQ(bytes, "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x97\x91\xF4\x8F\xBF\xBF");
  EXPECT_EQ(decode(bytes), units);
}

TEST(EncodeTest, EveryByteStringRoundTripsThroughItsEscapedForm) {
  // Every one- and two-byte string, and each byte after a cut-short three-byte lead.
  std::vector<std::string> all;
  // 256 one-byte strings, 256 that follow the cut-short lead, and 65536 two-byte strings: 66048
  // inputs.
  for (int a = 0; a < 256; ++a) {
    all.push_back(std::string(1, static_cast<char>(a)));
    // E2 82 is a three-byte lead with one continuation. The third byte either completes it or
    // leaves a truncated prefix to escape byte by byte.
    all.push_back("\xE2\x82" + std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) all.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  for (const std::string& bytes : all) {
    // ASSERT stops at the first failing string instead of reporting thousands.
    ASSERT_EQ(encode(decode(bytes, text::IllFormed::kEscape)), bytes)
        << testing::PrintToString(bytes);
  }
}

TEST(EncodeTest, ALoneEscapeIsItsByte) {
  // A lone U+DC80..U+DCFF encodes to its low byte: U+DC80 gives 0x80.
  EXPECT_EQ(encode(u"\xDC80"), "\x80");
  EXPECT_EQ(encode(u"caf\xDCE9"), "caf\xE9");
  EXPECT_EQ(encode(u"\xDCFF\xDCFE"), "\xFF\xFE");
  // Paired, a low surrogate in the escape range is part of a character, not a byte.
  EXPECT_EQ(encode(u"\xD83D\xDC80"), "\xF0\x9F\x92\x80");
}

TEST(EncodeTest, RefusesOtherUnpairedSurrogates) {
  char out[16];
  // These are a high surrogate with no low after it, and a lone low outside U+DC80..U+DCFF. The
  // last input is refused even though its second high surrogate pairs with U+DC80, because the
  // first high stays unpaired.
  for (const std::u16string& bad : {u"\xD800"s, u"a\xDC00"s, u"\xD800z"s, u"\xDBFF\xD800"s,
                                    u"\xDC7F"s, u"\xDD00"s, u"\xDFFF"s, u"\xD800\xD800\xDC80"s}) {
    EXPECT_EQ(text::utf16_to_utf8(bad.data(), bad.size(), out), -1) << testing::PrintToString(bad);
  }
}

}  // namespace
