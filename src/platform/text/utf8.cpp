#include "platform/text/utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace text {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';
// The lone surrogates that stand for the bytes 80..FF of an ill-formed sequence.
constexpr char16_t kEscapeFirst = 0xDC80;
constexpr char16_t kEscapeLast = 0xDCFF;

char16_t escape(unsigned char byte) {
  return static_cast<char16_t>(0xDC00 + byte);
}
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Valid second-byte range for each lead byte; the later bytes are always 80..BF.
struct LeadInfo {
  int length;  // total bytes of the sequence, 0 for a byte that cannot lead
  unsigned char second_low;
  unsigned char second_high;
};

LeadInfo lead_info(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};  // below A0 would be overlong
  if (lead == 0xED) return {3, 0x80, 0x9F};  // above 9F would encode a surrogate
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};  // below 90 would be overlong
  if (lead == 0xF4) return {4, 0x80, 0x8F};  // above 8F would pass U+10FFFF
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Where decoding stands: the next byte to read, and how many units are made.
struct Position {
  std::size_t in = 0;
  std::size_t units = 0;
};

// Writes unit as the next unit, when writing.
template <bool kWrite>
[[gnu::always_inline]] inline void emit(char16_t* out, const Position& at, char16_t unit) {
  if constexpr (kWrite) out[at.units] = unit;
}

#if defined(__SSE2__)
// Takes 16 bytes at a time while none has its high bit set, then the ASCII start of the block
// that has one.
template <bool kWrite>
[[gnu::always_inline]] inline void take_ascii_blocks(const unsigned char* in, std::size_t length,
                                                     char16_t* out, Position* at) {
  while (length - at->in >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at->in));
    const int high = _mm_movemask_epi8(bytes);
    if (high != 0) {
      const auto ascii = static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
      if constexpr (kWrite) {
        for (std::size_t k = 0; k < ascii; ++k) out[at->units + k] = in[at->in + k];
      }
      at->in += ascii;
      at->units += ascii;
      return;
    }
    if constexpr (kWrite) {
      const __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at->units), _mm_unpacklo_epi8(bytes, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at->units + 8),
                       _mm_unpackhi_epi8(bytes, zero));
    }
    at->in += 16;
    at->units += 16;
  }
}
#endif

// Lists are mostly ASCII paths: takes whole blocks while none has its high bit set, and the
// ASCII start of a block that has one.
template <bool kWrite>
[[gnu::always_inline]] inline void take_ascii(const unsigned char* in, std::size_t length,
                                              char16_t* out, Position* at) {
#if defined(__SSE2__)
  take_ascii_blocks<kWrite>(in, length, out, at);
#endif
  while (length - at->in >= 8) {
    std::uint64_t word;
    std::memcpy(&word, in + at->in, sizeof word);
    if (word & kHighBits) break;
    if constexpr (kWrite) {
      for (std::size_t k = 0; k < 8; ++k) out[at->units + k] = in[at->in + k];
    }
    at->in += 8;
    at->units += 8;
  }
}

// The common well-formed forms first: one byte, then two and three (accented Latin, Cyrillic,
// CJK). False, having taken nothing, for any other lead or an ill-formed sequence.
template <bool kWrite>
[[gnu::always_inline]] inline bool take_common_form(const unsigned char* in, std::size_t length,
                                                    char16_t* out, Position* at) {
  const std::size_t i = at->in;
  const unsigned char lead = in[i];
  if (lead < 0x80) {
    emit<kWrite>(out, *at, lead);
    at->units += 1;
    at->in += 1;
    return true;
  }
  if (lead >= 0xC2 && lead <= 0xDF && length - i >= 2 && is_continuation(in[i + 1])) {
    emit<kWrite>(out, *at, static_cast<char16_t>(((lead & 0x1Fu) << 6) | (in[i + 1] & 0x3Fu)));
    at->units += 1;
    at->in += 2;
    return true;
  }
  if ((lead & 0xF0) != 0xE0 || length - i < 3 || !is_continuation(in[i + 1]) ||
      !is_continuation(in[i + 2])) {
    return false;
  }
  const std::uint32_t cp =
      ((lead & 0x0Fu) << 12) | ((in[i + 1] & 0x3Fu) << 6) | (in[i + 2] & 0x3Fu);
  if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  emit<kWrite>(out, *at, static_cast<char16_t>(cp));
  at->units += 1;
  at->in += 3;
  return true;
}

// How many bytes from i are the start of a well-formed sequence led by a byte with info: 1 when
// the lead cannot lead or its second byte is out of range.
inline std::size_t well_formed_part(const unsigned char* in, std::size_t length, std::size_t i,
                                    const LeadInfo& info) {
  if (info.length == 0 || i + 1 >= length || in[i + 1] < info.second_low ||
      in[i + 1] > info.second_high) {
    return 1;
  }
  std::size_t good = 2;
  while (good < static_cast<std::size_t>(info.length) && i + good < length &&
         is_continuation(in[i + good])) {
    ++good;
  }
  return good;
}

// Takes a maximal ill-formed subpart of `bytes` bytes, decoded as kMode says.
template <bool kWrite, IllFormed kMode>
inline void take_ill_formed(const unsigned char* in, std::size_t bytes, char16_t* out,
                            Position* at) {
  if constexpr (kMode == IllFormed::kEscape) {
    if constexpr (kWrite) {
      for (std::size_t k = 0; k < bytes; ++k) out[at->units + k] = escape(in[at->in + k]);
    }
    at->units += bytes;
  } else {
    emit<kWrite>(out, *at, kReplacement);
    at->units += 1;
  }
  at->in += bytes;
}

// Takes a well-formed sequence of `bytes` bytes: one unit, or a surrogate pair beyond U+FFFF.
template <bool kWrite>
inline void take_sequence(const unsigned char* in, int bytes, char16_t* out, Position* at) {
  std::uint32_t cp = in[at->in] & (0xFFu >> (bytes + 1));
  for (int k = 1; k < bytes; ++k)
    cp = (cp << 6) | (in[at->in + static_cast<std::size_t>(k)] & 0x3Fu);
  at->in += static_cast<std::size_t>(bytes);
  if (cp < 0x10000) {
    emit<kWrite>(out, *at, static_cast<char16_t>(cp));
    at->units += 1;
    return;
  }
  if constexpr (kWrite) {
    cp -= 0x10000;
    out[at->units] = static_cast<char16_t>(0xD800 + (cp >> 10));
    out[at->units + 1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
  at->units += 2;
}

// Any other lead: a four-byte form, or an ill-formed subpart. How much of a well-formed
// sequence is present decides; a shortfall is one ill-formed subpart, taken as a whole.
template <bool kWrite, IllFormed kMode>
inline void take_other_form(const unsigned char* in, std::size_t length, char16_t* out,
                            Position* at) {
  const LeadInfo info = lead_info(in[at->in]);
  const std::size_t good = well_formed_part(in, length, at->in, info);
  if (info.length == 0 || good < static_cast<std::size_t>(info.length)) {
    take_ill_formed<kWrite, kMode>(in, good, out, at);
  } else {
    take_sequence<kWrite>(in, info.length, out, at);
  }
}

template <bool kWrite, IllFormed kMode>
std::size_t decode(const unsigned char* in, std::size_t length, char16_t* out) {
  Position at;
  while (at.in < length) {
    take_ascii<kWrite>(in, length, out, &at);
    if (at.in >= length) break;
    if (!take_common_form<kWrite>(in, length, out, &at)) {
      take_other_form<kWrite, kMode>(in, length, out, &at);
    }
  }
  return at.units;
}

}  // namespace

std::size_t utf8_to_utf16(const char* bytes, std::size_t length, char16_t* out, IllFormed mode) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  if (mode == IllFormed::kEscape) {
    return out ? decode<true, IllFormed::kEscape>(in, length, out)
               : decode<false, IllFormed::kEscape>(in, length, nullptr);
  }
  return out ? decode<true, IllFormed::kReplace>(in, length, out)
             : decode<false, IllFormed::kReplace>(in, length, nullptr);
}

long utf16_to_utf8(const char16_t* units, std::size_t length, char* out) {
  char* const start = out;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t cp = units[i];
    if (cp < 0x80) {
      *out++ = static_cast<char>(cp);
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (cp <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00u);
      } else if (cp >= kEscapeFirst && cp <= kEscapeLast) {
        *out++ = static_cast<char>(cp - 0xDC00);
        continue;
      } else {
        return -1;
      }
    }
    if (cp < 0x800) {
      *out++ = static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (cp >> 12));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
      *out++ = static_cast<char>(0xF0 | (cp >> 18));
      *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return static_cast<long>(out - start);
}

}  // namespace text
