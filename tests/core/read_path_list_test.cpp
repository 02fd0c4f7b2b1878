#include "pathlist/read_path_list.h"

#include <string>

#include "fake_test_support.h"
#include "support/label_name.h"

namespace {

using namespace std::string_literals;

// The whole PathList buffer as a string: the paths, their terminators and the closing one.
std::u16string whole_buffer(const dustpan::PathList& list) {
  std::size_t i = 0;
  const char16_t* p = list.buffer.get();
  while (!(p[i] == u'\0' && (i == 0 || p[i - 1] == u'\0'))) ++i;
  return std::u16string(p, i + 1);
}

struct SplitCase {
  const char* label;
  std::string file;
  std::u16string buffer;  // expected, terminators included
  std::size_t count;
};

class SplitTest : public FakePlatformTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitTest, GivesTheExactBuffer) {
  const SplitCase& c = GetParam();
  fake().files[u"list"] = c.file;
  dustpan::PathList list;
  ASSERT_TRUE(dustpan::read_path_list(u"list", &list));
  EXPECT_EQ(list.count, c.count);
  EXPECT_EQ(whole_buffer(list), c.buffer);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SplitTest,
    ::testing::Values(
        SplitCase{"empty_file", "", u"\0"s, 0}, SplitCase{"lf", "a\nb", u"a\0b\0\0"s, 2},
        SplitCase{"crlf", "a\r\nb\r\n", u"a\0b\0\0"s, 2},
        SplitCase{"blank_lines_first", "\n\na", u"a\0\0"s, 1},
        SplitCase{"cr_at_end_of_file", "a\r", u"a\0\0"s, 1}, SplitCase{"only_cr", "\r", u"\0"s, 0},
        SplitCase{"only_crlf", "\r\n", u"\0"s, 0},
        SplitCase{"only_blank_lines", "\n\r\n\n", u"\0"s, 0},
        SplitCase{"cr_inside", "a\rb\n", u"a\rb\0\0"s, 1},
        SplitCase{"one_cr_dropped", "a\r\r\n", u"a\r\0\0"s, 1},
        SplitCase{"spaces_kept", " a \n", u" a \0\0"s, 1},
        SplitCase{"tabs_and_quotes_kept", "\t\"a b\"\t\n", u"\t\"a b\"\t\0\0"s, 1},
        SplitCase{"byte_order_mark_kept",
                  "\xEF\xBB\xBF"
                  "a",
                  u"\uFEFFa\0\0"s, 1},
        SplitCase{"non_ascii", "C:\\d\xC3\xA9j\xC3\xA0\n\xE6\x97\xA5",
                  u"C:\\d\u00E9j\u00E0\0\u65E5\0\0"s, 2},
        SplitCase{"above_bmp", "\xF0\x9F\x97\x91.txt", u"\U0001F5D1.txt\0\0"s, 1},
        SplitCase{"ill_formed_kept_as_replacement", "a\xFF\n", u"a\uFFFD\0\0"s, 1},
        SplitCase{"duplicates_and_relative_kept", "x\n..\\y\nx", u"x\0..\\y\0x\0\0"s, 3}),
    LabelName());

// A successful read, seen through the fake. Each row scripts the file and says what the reader
// must see: s the size, b the bytes actually read, n the UTF-16 units they decode to.
struct ReadCase {
  const char* label;
  std::string file;
  void (*script)(fake::State&);
  std::uint32_t size;  // s
  std::uint32_t read;  // b
  int units;           // n
};

class ReadCallsTest : public FakePlatformTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadCallsTest, FollowsThePlatformTables) {
  const ReadCase& c = GetParam();
  fake().files[u"C:\\lists\\a.txt"] = c.file;
  c.script(fake());
  dustpan::PathList list;
  ASSERT_TRUE(dustpan::read_path_list(u"C:\\lists\\a.txt", &list));
  const fake::State& f = fake();
  const std::size_t returned = f.calls.size();

  // One open for shared reading, and every file call on the handle it gave.
  ASSERT_EQ(f.creates.size(), 1u);
  const fake::CreateFileCall& open = f.creates[0];
  EXPECT_EQ(open.name, u"C:\\lists\\a.txt");
  EXPECT_EQ(open.access, 0x80000000u);
  EXPECT_EQ(open.share, 1u);
  EXPECT_EQ(open.security, nullptr);
  EXPECT_EQ(open.disposition, 3u);
  EXPECT_EQ(open.flags, 0u);
  EXPECT_EQ(open.template_file, nullptr);
  ASSERT_EQ(f.sizes.size(), 1u);
  EXPECT_EQ(f.sizes[0].file, open.result);
  EXPECT_FALSE(f.sizes[0].size_null);

  // One read of s bytes into a buffer of s + 1, and the handle closed at once after it.
  ASSERT_EQ(f.reads.size(), 1u);
  const fake::ReadFileCall& read = f.reads[0];
  EXPECT_EQ(read.file, open.result);
  EXPECT_EQ(read.to_read, c.size);
  EXPECT_FALSE(read.read_null);
  EXPECT_EQ(read.overlapped, nullptr);
  EXPECT_EQ(read.bytes_read, c.read);
  const fake::Allocation* bytes = f.block_at(read.buffer, read.at);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes->bytes(), std::size_t{c.size} + 1);
  ASSERT_EQ(f.closes.size(), 1u);
  EXPECT_EQ(f.closes[0].handle, open.result);
  EXPECT_EQ(f.closes[0].at, read.at + 1);

  // Measure, then convert into exactly the measured room: both from the bytes read, with code
  // page 65001, flags 0 and the count read, after the handle is closed. Nothing read, nothing
  // measured: the measuring call is skipped, and a measure of 0 leaves nothing to convert.
  const std::size_t conversions = c.read == 0 ? 0 : c.units == 0 ? 1 : 2;
  ASSERT_EQ(f.converts.size(), conversions);
  for (const fake::ConvertCall& convert : f.converts) {
    EXPECT_EQ(convert.code_page, 65001u);
    EXPECT_EQ(convert.flags, 0u);
    EXPECT_EQ(convert.bytes, read.buffer);
    EXPECT_EQ(convert.byte_count, static_cast<int>(c.read));
    EXPECT_GT(convert.at, f.closes[0].at);
  }
  if (conversions >= 1) {
    EXPECT_EQ(f.converts[0].out, nullptr);
    EXPECT_EQ(f.converts[0].out_count, 0);
    EXPECT_EQ(f.converts[0].result, c.units);
  }

  // Three blocks: the bytes, the decoded text and the PathList, the last two zero-filled with
  // n + 2 units. The bytes go before the PathList arrives, the text before the reader returns.
  const std::size_t units_bytes = (static_cast<std::size_t>(c.units) + 2) * sizeof(char16_t);
  const fake::Allocation* paths = f.block_at(list.buffer.get(), returned);
  ASSERT_NE(paths, nullptr);
  EXPECT_TRUE(paths->zeroed);
  EXPECT_EQ(paths->bytes(), units_bytes);
  EXPECT_GT(paths->at, bytes->freed_at);
  ASSERT_EQ(f.allocations.size(), 3u);
  for (const fake::Allocation& text : f.allocations) {
    if (&text == bytes || &text == paths) continue;
    EXPECT_TRUE(text.zeroed);
    EXPECT_EQ(text.bytes(), units_bytes);
    EXPECT_LT(text.freed_at, returned);
    if (conversions == 2) {
      EXPECT_EQ(f.converts[1].out, text.block);
      EXPECT_EQ(f.converts[1].out_count, c.units);
    }
  }
  EXPECT_EQ(f.live_blocks, 1);
  list.buffer.reset();
  EXPECT_EQ(f.live_blocks, 0);
  EXPECT_EQ(f.bad_frees, 0);
}

void as_is(fake::State&) {}

INSTANTIATE_TEST_SUITE_P(
    Reads, ReadCallsTest,
    ::testing::Values(
        ReadCase{"ascii", "one\ntwo\n", as_is, 8, 8, 8},
        // é and à take two bytes and one unit each, U+1F5D1 four bytes and two units.
        ReadCase{"fewer_units_than_bytes", "d\xC3\xA9j\xC3\xA0\n\xF0\x9F\x97\x91", as_is, 11, 11,
                 7},
        ReadCase{"short_read", "alpha\nbeta\ngamma\n", [](fake::State& s) { s.read_limit = 8; }, 17,
                 8, 8},
        // The largest list taken; the fake reports its size but holds 4 bytes.
        ReadCase{"largest_list", "a\nb\n", [](fake::State& s) { s.reported_size = INT32_MAX; },
                 INT32_MAX, 4, 4},
        ReadCase{"empty_file", "", as_is, 0, 0, 0},
        ReadCase{"nothing_read", "abc", [](fake::State& s) { s.read_limit = 0; }, 3, 0, 0},
        ReadCase{"conversion_fails", "abc\n", [](fake::State& s) { s.fail_convert = true; }, 4, 4,
                 0}),
    LabelName());

class ReadPathListTest : public FakePlatformTest {};

// Fails allocation k = 1, 2, ... until the read gets through, so every allocation the reader
// makes, now or in future, is failed once.
TEST_F(ReadPathListTest, EachFailedAllocationIsAReadFailureThatCleansUp) {
  for (const std::string file : {"alpha\nbeta\n", ""}) {
    int failures = 0;
    bool succeeded = false;
    while (!succeeded && failures < 20) {
      SCOPED_TRACE("file \"" + file + "\", allocation " + std::to_string(failures + 1) + " fails");
      fake::reset();
      fake().files[u"list"] = file;
      fake().fail_allocation = failures + 1;
      {
        dustpan::PathList list;
        succeeded = dustpan::read_path_list(u"list", &list);
        if (!succeeded) {
          ++failures;
          EXPECT_EQ(list.buffer, nullptr);
          EXPECT_EQ(list.count, 0u);
          // The reader stops at the failed allocation: after it only frees and the close.
          ASSERT_EQ(fake().allocations.size(), static_cast<std::size_t>(failures));
          EXPECT_EQ(fake().allocations.back().block, nullptr);
          for (std::size_t i = fake().allocations.back().at + 1; i < fake().calls.size(); ++i) {
            EXPECT_TRUE(fake().calls[i] == "free" || fake().calls[i] == "CloseHandle")
                << fake().calls[i];
          }
        }
      }
      EXPECT_EQ(fake().live_blocks, 0);
      EXPECT_EQ(fake().bad_frees, 0);
      EXPECT_EQ(fake().closes.size(), 1u);
      EXPECT_EQ(fake().open_handles, 0);
    }
    EXPECT_TRUE(succeeded) << file;
    // At least the byte buffer, the decoded text and the PathList were each failed once.
    EXPECT_GE(failures, 3) << file;
  }
}

// A fault is injected at one step; each case says how far the read gets and whether it
// survives.
struct FaultCase {
  const char* label;
  void (*inject)(fake::State&);
  bool opened;      // the handle was opened, so it must be closed exactly once
  bool read_tried;  // the file was read (after a good size)
  bool succeeds;
  std::size_t count;  // paths when it succeeds
};

class ReadFaultTest : public FakePlatformTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ReadFaultTest, CleansUpOnEveryPath) {
  const FaultCase& c = GetParam();
  fake().files[u"list"] = "alpha\nbeta\ngamma\n";
  c.inject(fake());
  {
    dustpan::PathList list;
    EXPECT_EQ(dustpan::read_path_list(u"list", &list), c.succeeds);
    if (c.succeeds) {
      EXPECT_EQ(list.count, c.count);
    } else {
      EXPECT_EQ(list.buffer, nullptr);
    }
  }
  const fake::State& f = fake();
  ASSERT_EQ(f.closes.size(), c.opened ? 1u : 0u);
  EXPECT_EQ(f.open_handles, 0);
  ASSERT_EQ(f.reads.size(), c.read_tried ? 1u : 0u);
  if (c.opened) {
    EXPECT_EQ(f.closes[0].handle, f.creates.at(0).result);
    // Closed right after the read, whether it failed or not, and before any block is freed.
    if (c.read_tried) {
      EXPECT_EQ(f.closes[0].at, f.reads[0].at + 1);
    }
    for (const fake::FreeCall& freed : f.frees) EXPECT_GT(freed.at, f.closes[0].at);
  }
  EXPECT_EQ(f.live_blocks, 0);
  EXPECT_EQ(f.bad_frees, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReadFaultTest,
    ::testing::Values(
        FaultCase{"open_fails", [](fake::State& s) { s.fail_create = true; }, false, false, false,
                  0},
        FaultCase{"missing_file", [](fake::State& s) { s.files.clear(); }, false, false, false, 0},
        FaultCase{"size_fails", [](fake::State& s) { s.fail_size = true; }, true, false, false, 0},
        // 4 GiB + 6 bytes: its low 32 bits say 6, and a cut-short list would be trashed.
        FaultCase{"size_4_gib_and_more", [](fake::State& s) { s.reported_size = (1ll << 32) + 6; },
                  true, false, false, 0},
        // One byte more than the largest list taken.
        FaultCase{"size_2_gib", [](fake::State& s) { s.reported_size = 1ll << 31; }, true, false,
                  false, 0},
        FaultCase{"read_fails", [](fake::State& s) { s.fail_read = true; }, true, true, false, 0},
        // Fewer bytes than the size said: only what was read counts ("alpha\nbe").
        FaultCase{"short_read", [](fake::State& s) { s.read_limit = 8; }, true, true, true, 2},
        FaultCase{"conversion_fails", [](fake::State& s) { s.fail_convert = true; }, true, true,
                  true, 0},
        // A zero byte would end the shell's path early ("C:\work\project" would go) or end the
        // whole list at that line.
        FaultCase{
            "zero_byte_inside_a_path",
            [](fake::State& s) { s.files[u"list"] = std::string("C:\\work\\project\0.bak\n", 21); },
            true, true, false, 0},
        FaultCase{"zero_byte_starting_a_line",
                  [](fake::State& s) { s.files[u"list"] = std::string("a\n\0b\nc\n", 7); }, true,
                  true, false, 0}),
    LabelName());

}  // namespace
