// Fuzzes the UTF-8 decoder against the plain reference decoder, in both of its modes (ill-formed
// sequences replaced or escaped) and both of its uses (measuring and converting), and the
// encoder: valid text comes back byte for byte, and any bytes at all through the escaped form.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text/utf8.h"
#include "reference_utf8.h"

namespace {

std::u16string decode_checked(const std::string& bytes, text::IllFormed mode,
                              const std::u16string& expected) {
  const std::size_t measured = text::utf8_to_utf16(bytes.data(), bytes.size(), nullptr, mode);
  if (measured != expected.size()) std::abort();
  std::u16string decoded(measured, u'\0');
  if (text::utf8_to_utf16(bytes.data(), bytes.size(), decoded.data(), mode) != measured) {
    std::abort();
  }
  if (decoded != expected) std::abort();
  return decoded;
}

std::string encode_checked(const std::u16string& units) {
  std::string encoded(units.size() * 3, '\0');
  const long written = text::utf16_to_utf8(units.data(), units.size(), encoded.data());
  if (written < 0) std::abort();  // decoding never yields a surrogate the encoder refuses
  encoded.resize(static_cast<std::size_t>(written));
  return encoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bool valid = false;
  const std::u16string replaced =
      decode_checked(bytes, text::IllFormed::kReplace, reference_utf8::decode(bytes, &valid));
  const std::string encoded = encode_checked(replaced);
  if (valid && encoded != bytes) std::abort();

  const std::u16string escaped =
      decode_checked(bytes, text::IllFormed::kEscape, reference_utf8::decode_escaped(bytes));
  if (valid && escaped != replaced) std::abort();
  if (encode_checked(escaped) != bytes) std::abort();
  return 0;
}
