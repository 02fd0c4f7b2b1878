// The POSIX file services on real files: only a regular file is ever read, and nothing hangs.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "platform/platform.h"
#include "platform/text/utf8.h"
#include "support/temp_dir.h"

namespace {

using namespace platform;

// Runs the conversion twice: with a null output it returns the number of UTF-16 units needed, and
// the second call writes exactly that many into the sized string.
std::u16string wide(const std::string& utf8) {
  std::u16string out(text::utf8_to_utf16(utf8.data(), utf8.size(), nullptr), u'\0');
  text::utf8_to_utf16(utf8.data(), utf8.size(), out.data());
  return out;
}

// Opens an existing path for reading only, with others allowed to read, through the Windows-style
// API the platform layer provides. Tests treat INVALID_HANDLE_VALUE as refusal.
HANDLE open_list(const std::string& path) {
  return CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

class PosixFileReadTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(PosixFileReadTest, ReadsARegularFileWhole) {
  // The length is given so the embedded zero byte is kept: 4 bytes "one\n", 1 zero, 3 "two", 2 for
  // the é, 1 newline, 11 in all.
  const std::string content("one\n\0two\xC3\xA9\n", 11);
  ASSERT_TRUE(write_file(dir / "list", content));
  HANDLE file = open_list(dir / "list");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::int64_t size = -1;
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size, 11);
  // The buffer is larger than the file, so a single ReadFile returns the whole content and read
  // holds its true length.
  char buffer[32] = {};
  std::uint32_t read = 0;
  ASSERT_TRUE(ReadFile(file, buffer, 32, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), content);
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(PosixFileReadTest, ZeroByteFileReadsNothing) {
  ASSERT_TRUE(write_file(dir / "empty", ""));
  HANDLE file = open_list(dir / "empty");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::int64_t size = -1;
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size, 0);
  char buffer[1];
  // read starts nonzero so the check proves ReadFile wrote 0 into it rather than leaving it
  // untouched.
  std::uint32_t read = 7;
  ASSERT_TRUE(ReadFile(file, buffer, 0, &read, nullptr));
  EXPECT_EQ(read, 0u);
  CloseHandle(file);
}

TEST_F(PosixFileReadTest, FollowsASymbolicLinkToTheCallersList) {
  ASSERT_TRUE(write_file(dir / "real", "a\n"));
  // The relative target is resolved against the link's own folder, so the link reaches the regular
  // file beside it.
  ASSERT_EQ(::symlink("real", (dir / "link").c_str()), 0);
  HANDLE file = open_list(dir / "link");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
}

TEST_F(PosixFileReadTest, RefusesAnythingButARegularFileAtOnce) {
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
  // Binding the socket creates a socket file at the path, one more kind of non-regular file to
  // refuse.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir / "socket";
  // sun_path has a fixed size, and the copy below includes the terminating zero, so the path must
  // be strictly shorter.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  // Each path is missing or is not a regular file: a FIFO, a folder, a socket, and two character
  // devices.
  for (const std::string& path : {dir / "missing", dir / "fifo", dir / "folder", socket_path,
                                  std::string("/dev/zero"), std::string("/dev/null")}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(open_list(path), INVALID_HANDLE_VALUE) << path;
    // A FIFO with no writer must not block the open; a generous bound keeps this from flaking.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << path;
  }
  ::close(sock);
}

TEST_F(PosixFileReadTest, ConversionFollowsTheWindowsConventions) {
  const char bytes[] = "a\xC3\xA9\xF0\x9F\x97\x91";
  char16_t out[8] = {};
  // 'a' is 1 byte, é is 2 and the last character is 4, 7 bytes in all. They give 1 + 1 + 2 units,
  // since the last becomes a surrogate pair.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes, 7, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes, 7, out, 4), 4);
  EXPECT_EQ(std::u16string(out, 4), u"a\u00E9\U0001F5D1");
  // A length of -1 reads up to and including the zero terminator, so the count is one more than
  // for 7 bytes.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes, -1, nullptr, 0), 5);  // with the terminator
  // Four units are needed, and an output of three fails as a whole with 0 rather than writing part
  // of the text.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes, 7, out, 3), 0);       // too small
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes, 0, nullptr, 0), 0);
  // A code page other than CP_UTF8, here 1252, gives 0.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, bytes, 7, nullptr, 0), 0);
}

TEST_F(PosixFileReadTest, ConversionEscapesBytesThatAreNotUtf8) {
  // Where Windows gives U+FFFD, a POSIX name keeps its bytes: caf\xE9 is not caf\uFFFD.
  const char bytes[] = "caf\xE9\xE2\x82";
  char16_t out[8] = {};
  // "caf" gives 3 units, and the lone 0xE9 and the cut-short 0xE2 0x82 give one unit per byte, so
  // the count is 6. Each escape is 0xDC00 plus the byte: 0xE9 becomes U+DCE9.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes, 6, nullptr, 0), 6);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes, 6, out, 6), 6);
  EXPECT_EQ(std::u16string(out, 6), u"caf\xDCE9\xDCE2\xDC82");
}

}  // namespace
