// What a failed call or a finding means on the way to a trash, for each purpose, at each place.
#include "platform/posix/trash/errno_policy.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/label_name.h"

namespace {

using namespace trash;

constexpr int kPass = 0;  // no trash of the user's there: passed over quietly

struct PolicyCase {
  const char* label;
  Place place;
  Cause cause;
  int when_trashing;  // kPass, or the errno reported
  int when_emptying;
};

class ErrnoPolicyTest : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(ErrnoPolicyTest, AnswersForEachPurpose) {
  const PolicyCase& c = GetParam();
  EXPECT_EQ(errno_to_report(Purpose::kTrashing, c.place, c.cause), c.when_trashing);
  EXPECT_EQ(errno_to_report(Purpose::kEmptying, c.place, c.cause), c.when_emptying);
}

constexpr Place kDataHome = Place::kDataHome;
constexpr Place kMountTop = Place::kMountTop;
constexpr Place kTrashFolder = Place::kTrashFolder;
constexpr Place kTrashPart = Place::kTrashPart;
constexpr Place kHeldFolder = Place::kHeldFolder;
constexpr Place kLookup = Place::kHomeTrashLookup;
constexpr Place kLinked = Place::kLinkedTrash;

INSTANTIATE_TEST_SUITE_P(
    Table, ErrnoPolicyTest,
    ::testing::Values(
        // The data home: out of the user's reach is reported only when emptying.
        PolicyCase{"data_home_absent", kDataHome, ENOENT, kPass, kPass},
        PolicyCase{"data_home_not_a_folder", kDataHome, ENOTDIR, kPass, kPass},
        PolicyCase{"data_home_a_link", kDataHome, ELOOP, kPass, kPass},
        PolicyCase{"data_home_refused", kDataHome, EACCES, kPass, EACCES},
        PolicyCase{"data_home_not_permitted", kDataHome, EPERM, kPass, EPERM},
        PolicyCase{"data_home_someone_elses", kDataHome, Finding::kNotOurs, kPass, kPass},
        PolicyCase{"data_home_name_too_long", kDataHome, ENAMETOOLONG, ENAMETOOLONG, ENAMETOOLONG},
        PolicyCase{"data_home_read_only", kDataHome, EROFS, EROFS, EROFS},
        // A mount point or shared .Trash out of reach is someone else's, for either purpose.
        PolicyCase{"top_absent", kMountTop, ENOENT, kPass, kPass},
        PolicyCase{"top_not_a_folder", kMountTop, ENOTDIR, kPass, kPass},
        PolicyCase{"top_a_link", kMountTop, ELOOP, kPass, kPass},
        PolicyCase{"top_refused", kMountTop, EACCES, kPass, kPass},
        PolicyCase{"top_not_permitted", kMountTop, EPERM, kPass, kPass},
        PolicyCase{"shared_trash_not_sticky", kMountTop, Finding::kNotSticky, kPass, kPass},
        PolicyCase{"top_io_error", kMountTop, EIO, EIO, EIO},
        PolicyCase{"top_name_too_long", kMountTop, ENAMETOOLONG, ENAMETOOLONG, ENAMETOOLONG},
        // The trash folder: passed over unless the user's and open to others, while emptying.
        PolicyCase{"trash_absent", kTrashFolder, ENOENT, kPass, kPass},
        PolicyCase{"trash_a_file", kTrashFolder, ENOTDIR, kPass, kPass},
        PolicyCase{"trash_a_link", kTrashFolder, ELOOP, kPass, kPass},
        PolicyCase{"trash_refused", kTrashFolder, EACCES, kPass, kPass},
        PolicyCase{"trash_not_permitted", kTrashFolder, EPERM, kPass, kPass},
        PolicyCase{"trash_someone_elses", kTrashFolder, Finding::kNotOurs, kPass, kPass},
        PolicyCase{"trash_writable_by_others", kTrashFolder, Finding::kWritableByOthers, kPass,
                   EACCES},
        PolicyCase{"trash_read_only", kTrashFolder, EROFS, EROFS, EROFS},
        PolicyCase{"trash_disk_full", kTrashFolder, ENOSPC, ENOSPC, ENOSPC},
        // files/ and info/: a broken part of the user's trash is reported when emptying; a
        // missing one holds nothing.
        PolicyCase{"part_absent", kTrashPart, ENOENT, kPass, kPass},
        PolicyCase{"part_a_file", kTrashPart, ENOTDIR, kPass, EACCES},
        PolicyCase{"part_a_link", kTrashPart, ELOOP, kPass, EACCES},
        PolicyCase{"part_refused", kTrashPart, EACCES, kPass, EACCES},
        PolicyCase{"part_not_permitted", kTrashPart, EPERM, kPass, EACCES},
        PolicyCase{"part_someone_elses", kTrashPart, Finding::kNotOurs, kPass, EACCES},
        PolicyCase{"part_another_mount", kTrashPart, Finding::kOnAnotherMount, kPass, EXDEV},
        PolicyCase{"part_io_error", kTrashPart, EIO, EIO, EIO},
        PolicyCase{"part_cross_device", kTrashPart, EXDEV, EXDEV, EXDEV},
        // A folder already open, or the user's own that refused to open: always a failure.
        PolicyCase{"held_refused", kHeldFolder, EACCES, EACCES, EACCES},
        PolicyCase{"held_not_permitted", kHeldFolder, EPERM, EPERM, EPERM},
        PolicyCase{"held_gone", kHeldFolder, ENOENT, ENOENT, ENOENT},
        PolicyCase{"held_io_error", kHeldFolder, EIO, EIO, EIO},
        // Looking for where the home trash is walks up past a name too long, but not past EPERM.
        PolicyCase{"lookup_absent", kLookup, ENOENT, kPass, kPass},
        PolicyCase{"lookup_not_a_folder", kLookup, ENOTDIR, kPass, kPass},
        PolicyCase{"lookup_a_link", kLookup, ELOOP, kPass, kPass},
        PolicyCase{"lookup_refused", kLookup, EACCES, kPass, kPass},
        PolicyCase{"lookup_name_too_long", kLookup, ENAMETOOLONG, kPass, kPass},
        PolicyCase{"lookup_not_permitted", kLookup, EPERM, EPERM, EPERM},
        PolicyCase{"lookup_io_error", kLookup, EIO, EIO, EIO},
        // A home trash that is a link and cannot be used: reported when emptying.
        PolicyCase{"linked_leads_nowhere", kLinked, ENOENT, kPass, EACCES},
        PolicyCase{"linked_to_a_file", kLinked, ENOTDIR, kPass, EACCES},
        PolicyCase{"linked_in_a_loop", kLinked, ELOOP, kPass, EACCES},
        PolicyCase{"linked_refused", kLinked, EACCES, kPass, EACCES},
        PolicyCase{"linked_not_permitted", kLinked, EPERM, kPass, EACCES},
        PolicyCase{"linked_someone_elses", kLinked, Finding::kNotOurs, kPass, EACCES},
        PolicyCase{"linked_writable_by_others", kLinked, Finding::kWritableByOthers, kPass, EACCES},
        PolicyCase{"linked_io_error", kLinked, EIO, EIO, EIO}),
    LabelName());

}  // namespace
