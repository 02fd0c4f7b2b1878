// The .trashinfo record's text.
#include "platform/posix/trash/trash_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace trash;

// Only letters, digits, "-._~" and "/" pass through; any other byte, control bytes and each byte
// of a multibyte character included, becomes "%" and two uppercase hex digits, as space becomes
// %20.
TEST(RecordTest, EscapesEverythingButUnreservedBytes) {
  EXPECT_EQ(escape_record_path("/home/u/A-Za-z0-9-._~/x"), "/home/u/A-Za-z0-9-._~/x");
  EXPECT_EQ(escape_record_path("/a b+c%d&e=f?g#h"), "/a%20b%2Bc%25d%26e%3Df%3Fg%23h");
  EXPECT_EQ(escape_record_path("cr\rlf\nnul"), "cr%0Dlf%0Anul");
  EXPECT_EQ(escape_record_path("d\xC3\xA9j\xF0\x9F\x97\x91"), "d%C3%A9j%F0%9F%97%91");
}

TEST(RecordTest, HasExactlyTheThreeLines) {
  EXPECT_EQ(trash_info("/a%20b", "2026-12-11T15:04:05"),
            "[Trash Info]\nPath=/a%20b\nDeletionDate=2026-12-11T15:04:05\n");
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // TZ is pinned to UTC so that time 0 formats as the epoch, whatever the machine's zone.
  EXPECT_EQ(deletion_date(0), "1970-01-01T00:00:00");
}

}  // namespace
