// POSIX entry point: the arguments arrive as bytes, taken to be UTF-8, and are handed to the
// same dispatch as on Windows in UTF-16. Bytes that are not UTF-8 are escaped, not replaced, so
// that a list file whose name is in a legacy encoding is the file opened.
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "dispatch.h"
#include "platform/text/utf8.h"

int main(int argc, char** argv) {
  // A caller that has stopped reading (its end of the pipe closed) would otherwise turn a finished
  // run into a death by SIGPIPE (exit status 141): the line is lost, the exit status the
  // contract gives is not. (On Windows a write to a closed pipe just fails.)
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::u16string> wide(static_cast<std::size_t>(argc));
  std::vector<const char16_t*> pointers(static_cast<std::size_t>(argc) + 1, nullptr);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const std::size_t length = std::strlen(argv[i]);
    wide[i].resize(text::utf8_to_utf16(argv[i], length, nullptr, text::IllFormed::kEscape));
    text::utf8_to_utf16(argv[i], length, wide[i].data(), text::IllFormed::kEscape);
    pointers[i] = wide[i].c_str();
  }
  return dustpan::dispatch(argc, pointers.data());
}
