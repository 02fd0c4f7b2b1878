// Writes the list of the shell's numbers, src/platform/posix/windows_codes.inc, as JSON for the
// Python and Node.js wrappers: an array of {"kind", "value", "name", "message"} in the list's
// order. It reads the list through the preprocessor, as the C++ code does, so every line the
// C++ constants take reaches the wrappers, whatever the message's escapes or the value's notation.
// It runs on the build machine only, while a package is built.
#include <cstdint>
#include <cstdio>

namespace {

struct Row {
  const char* kind;
  std::int32_t value;  // as the status line prints it: a signed 32-bit decimal
  const char* name;
  const char* message;
};

constexpr Row kRows[] = {
#define WINDOWS_CODE(value, name, message) \
  {"WINDOWS_CODE", static_cast<std::int32_t>(value), #name, message},
#define SHELL_RESULT(value, name, message) \
  {"SHELL_RESULT", static_cast<std::int32_t>(value), #name, message},
#include "platform/posix/windows_codes.inc"
#undef SHELL_RESULT
#undef WINDOWS_CODE
};

// A JSON string: quotes, backslashes and control characters escaped; every other byte, UTF-8
// included, as it is.
void write_string(std::FILE* out, const char* text) {
  std::fputc('"', out);
  for (const char* c = text; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte == '"' || byte == '\\') {
      std::fputc('\\', out);
      std::fputc(byte, out);
    } else if (byte < 0x20) {
      std::fprintf(out, "\\u%04x", byte);
    } else {
      std::fputc(byte, out);
    }
  }
  std::fputc('"', out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: windows_codes_json OUTPUT.json\n", stderr);
    return 64;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fputs("[\n", out);
  bool first = true;
  for (const Row& row : kRows) {
    std::fputs(first ? "  {" : ",\n  {", out);
    first = false;
    std::fprintf(out, "\"kind\": \"%s\", \"value\": %ld, \"name\": ", row.kind,
                 static_cast<long>(row.value));
    write_string(out, row.name);
    std::fputs(", \"message\": ", out);
    write_string(out, row.message);
    std::fputc('}', out);
  }
  std::fputs("\n]\n", out);
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
