/*
 * Drives run_trash through the fake platform with the arguments dustpan, trash and list, plus any
 * extra words, then checks the calls the fake recorded. The list file is read first. An unreadable
 * list, a failed allocation or a zero byte prints "error read" and returns 2 before any owner
 * check or shell call. A list with paths leads to exactly one SHFileOperationW call, whose pFrom
 * holds every path, each ended by a zero, with one more zero closing the list. A fourth argument
 * is parsed in base 10 and passed to IsWindow, and it becomes the request's hwnd only when the
 * fake lists it as a window. The shell's result and aborted flag become one status line, with
 * status 0 for a result of 0 and 1 otherwise.
 */
#include "run_trash.h"

#include <string>

#include "fake_test_support.h"
#include "support/label_name.h"

namespace {

using namespace std::string_literals;

class RunTrashTest : public FakePlatformTest {
 protected:
  // The list name is argv[2], so the first extra word lands in argv[3] and is taken as the owner
  // text.
  int trash(std::initializer_list<std::u16string> extra = {}) {
    Arguments args = {u"dustpan", u"trash", u"list"};
    for (const auto& word : extra) args.add(word);
    return dustpan::run_trash(args.argc(), args.argv());
  }
};

TEST_F(RunTrashTest, SendsOneRequestForTheWholeList) {
  fake().files[u"list"] = "C:\\a.txt\r\nC:\\b c\\d\r\n\\\\server\\share\\e\r\n";
  EXPECT_EQ(trash(), 0);
  EXPECT_EQ(fake().output, "ok 0\n");
  ASSERT_EQ(fake().shell_calls.size(), 1u);
  const fake::ShellCall& call = fake().shell_calls[0];
  // The s suffix makes this a whole std::u16string; without it the literal would stop at the first
  // embedded zero and compare only the first path.
  EXPECT_EQ(call.from, u"C:\\a.txt\0C:\\b c\\d\0\\\\server\\share\\e\0\0"s);
  EXPECT_EQ(call.request.hwnd, nullptr);
  EXPECT_EQ(call.request.wFunc, 3u);
  EXPECT_EQ(call.request.pTo, nullptr);
  EXPECT_EQ(call.request.fFlags, 0x4054);
  EXPECT_EQ(call.request.fAnyOperationsAborted, 0);
  EXPECT_EQ(call.request.hNameMappings, nullptr);
  EXPECT_EQ(call.request.lpszProgressTitle, nullptr);
  // With three arguments there is no owner to check.
  EXPECT_EQ(fake().count("_wcstoui64"), 0);
  EXPECT_EQ(fake().count("IsWindow"), 0);
  EXPECT_EQ(fake().live_blocks, 0);
}

struct OwnerCase {
  const char* label;
  std::u16string text;
  std::vector<std::uint64_t> is_checked;  // what IsWindow is asked, in order
  std::uint64_t owner;                    // the request's hwnd
};

class OwnerTest : public RunTrashTest, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(OwnerTest, UsesTheOwnerOnlyWhenItIsAWindow) {
  fake().files[u"list"] = "a\n";
  // 8 and 16 are what "010" and "0x10" would give in any base but 10.
  fake().windows = {123, 0x2F0D2A, UINT64_MAX, 1, 8, 10, 16};
  // In every row the parsed value reaches IsWindow, even 0. The owner is 0 in the rows whose value
  // the fake does not list, because hwnd then stays null.
  EXPECT_EQ(trash({GetParam().text}), 0);
  // The text goes to the runtime unchanged, in base 10 and with no end pointer.
  ASSERT_EQ(fake().numbers.size(), 1u);
  EXPECT_EQ(fake().numbers[0].text, GetParam().text);
  EXPECT_EQ(fake().numbers[0].end, nullptr);
  EXPECT_EQ(fake().numbers[0].base, 10);
  EXPECT_LT(fake().numbers[0].at, fake().first("IsWindow"));
  EXPECT_EQ(fake().window_checks, GetParam().is_checked);
  ASSERT_EQ(fake().shell_calls.size(), 1u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fake().shell_calls[0].request.hwnd), GetParam().owner);
}

// "0x10" reads as 0 because base 10 stops at the x. "-99999999999999999999" saturates to
// UINT64_MAX, and negating that gives 1, which the fake lists as a window.
INSTANTIATE_TEST_SUITE_P(
    OwnerText, OwnerTest,
    ::testing::Values(
        OwnerCase{"zero", u"0", {0}, 0}, OwnerCase{"letters", u"abc", {0}, 0},
        OwnerCase{"empty_text", u"", {0}, 0},
        OwnerCase{"digits_then_letters", u"123abc", {123}, 123},
        OwnerCase{"a_window", u"3083562", {3083562}, 3083562},
        OwnerCase{"not_a_window", u"456", {456}, 0},
        OwnerCase{"leading_spaces", u"  123", {123}, 123},
        OwnerCase{"saturates", u"18446744073709551616", {UINT64_MAX}, UINT64_MAX},
        OwnerCase{"saturates_far_above", u"99999999999999999999999", {UINT64_MAX}, UINT64_MAX},
        OwnerCase{"leading_zero_is_decimal", u"010", {10}, 10},
        OwnerCase{"hex_prefix_is_not_a_number", u"0x10", {0}, 0},
        OwnerCase{"minus_overflow_saturates_then_negates", u"-99999999999999999999", {1}, 1}),
    LabelName());

// Only the fourth argument is owner text: 456 and "more" are not passed to IsWindow, so the only
// check recorded is for 123.
TEST_F(RunTrashTest, IgnoresArgumentsAfterTheOwner) {
  fake().files[u"list"] = "a\n";
  fake().windows = {123};
  EXPECT_EQ(trash({u"123", u"456", u"more"}), 0);
  EXPECT_EQ(fake().window_checks, std::vector<std::uint64_t>{123});
}

struct ResultCase {
  const char* label;
  int result;
  bool aborted;
  const char* line;
  int status;
};

class ResultTest : public RunTrashTest, public ::testing::WithParamInterface<ResultCase> {};

// Any nonzero shell result gives status 1, aborted or not. The aborted flag only adds a word to
// the line, and 0x7C prints as 124.
TEST_P(ResultTest, ReportsTheShellResult) {
  fake().files[u"list"] = "a\nb\n";
  fake().shell_result = GetParam().result;
  fake().shell_aborts = GetParam().aborted;
  EXPECT_EQ(trash(), GetParam().status);
  EXPECT_EQ(fake().output, GetParam().line);
  // The PathList lives through the shell call and the line, and is freed once, after both.
  ASSERT_EQ(fake().shell_calls.size(), 1u);
  const fake::ShellCall& call = fake().shell_calls[0];
  // This is the block pFrom pointed into when the shell was called, which is the PathList read
  // from the list.
  const fake::Allocation* paths = fake().block_at(call.request.pFrom, call.at);
  ASSERT_NE(paths, nullptr);
  EXPECT_NE(paths->freed_at, fake::kNever);
  EXPECT_LT(fake().first("write_status_line"), paths->freed_at);
  EXPECT_EQ(fake().live_blocks, 0);
  EXPECT_EQ(fake().bad_frees, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Results, ResultTest,
    ::testing::Values(ResultCase{"ok", 0, false, "ok 0\n", 0},
                      ResultCase{"ok_aborted", 0, true, "ok 0 aborted\n", 0},
                      ResultCase{"error", 2, false, "error 2\n", 1},
                      ResultCase{"error_aborted", 0x7C, true, "error 124 aborted\n", 1},
                      ResultCase{"negative", -2147467259, false, "error -2147467259\n", 1},
                      ResultCase{"most_negative", INT32_MIN, false, "error -2147483648\n", 1}),
    LabelName());

// Blank lines, whether CRLF or LF, give no paths. The command then reports "ok 0" without parsing
// the owner text, so neither IsWindow nor the shell is asked anything.
TEST_F(RunTrashTest, ListWithNoPathCallsNeitherOwnerCheckNorShell) {
  fake().files[u"list"] = "\r\n\n\r\n";
  fake().windows = {123};
  EXPECT_EQ(trash({u"123"}), 0);
  EXPECT_EQ(fake().output, "ok 0\n");
  EXPECT_EQ(fake().count("_wcstoui64"), 0);
  EXPECT_EQ(fake().count("IsWindow"), 0);
  EXPECT_EQ(fake().count("SHFileOperationW"), 0);
  EXPECT_EQ(fake().live_blocks, 0);
}

// No file is scripted under "list", so the read fails. The owner 123 is a listed window, yet
// IsWindow is not called, because the read comes first.
TEST_F(RunTrashTest, UnreadableListIsAReadErrorBeforeAnythingElse) {
  fake().windows = {123};
  EXPECT_EQ(trash({u"123"}), 2);
  EXPECT_EQ(fake().output, "error read\n");
  EXPECT_EQ(fake().count("IsWindow"), 0);
  EXPECT_EQ(fake().count("SHFileOperationW"), 0);
}

// Fails allocation k = 1, 2, ... until the command gets through: each failure is a read error
// that leaves nothing behind and trashes nothing.
TEST_F(RunTrashTest, EachFailedAllocationIsAReadErrorThatTrashesNothing) {
  int failures = 0;
  int status = -1;
  // The loop stops at the first run that returns 0. The cap of 20 ends the loop if the command
  // never succeeds.
  while (status != 0 && failures < 20) {
    SCOPED_TRACE("allocation " + std::to_string(failures + 1) + " fails");
    // reset clears the records and settings left by the previous turn, so the file, the windows
    // and the allocation to fail are scripted again after it.
    fake::reset();
    fake().files[u"list"] = "C:\\a\r\nC:\\b\r\n";
    fake().windows = {123};
    fake().fail_allocation = failures + 1;
    status = trash({u"123"});
    if (status != 0) {
      ++failures;
      EXPECT_EQ(status, 2);
      EXPECT_EQ(fake().output, "error read\n");
      EXPECT_EQ(fake().count("IsWindow"), 0);
      EXPECT_EQ(fake().count("SHFileOperationW"), 0);
    }
    EXPECT_EQ(fake().live_blocks, 0);
    EXPECT_EQ(fake().bad_frees, 0);
    EXPECT_EQ(fake().open_handles, 0);
  }
  EXPECT_EQ(fake().output, "ok 0\n");
  EXPECT_EQ(fake().count("SHFileOperationW"), 1);
  EXPECT_GE(failures, 3);
}

// The length 21 keeps the embedded zero inside the std::string. Because the list holds a zero
// byte, the whole read fails and not even the part before the zero is trashed.
TEST_F(RunTrashTest, ListWithAZeroByteIsAReadErrorAndTrashesNothing) {
  fake().files[u"list"] = std::string("C:\\work\\project\0.bak\n", 21);
  EXPECT_EQ(trash(), 2);
  EXPECT_EQ(fake().output, "error read\n");
  EXPECT_EQ(fake().count("SHFileOperationW"), 0);
  EXPECT_EQ(fake().live_blocks, 0);
}

}  // namespace
