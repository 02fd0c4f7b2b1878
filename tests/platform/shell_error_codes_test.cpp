// The errno translation the POSIX shell answers with, and the man page's list of it.
#include "platform/posix/shell_error_codes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

using namespace platform::posix;

// Spot checks a few fixed mappings. It then requires every translation row to have a distinct
// errno and a Windows code that has a name, and the function to agree with the row.
TEST(ShellErrorCodesTest, TranslatesEveryListedErrnoAndNothingElse) {
  EXPECT_EQ(windows_code_of_errno(0), 0);
  EXPECT_EQ(windows_code_of_errno(ENOENT), 2);
  EXPECT_EQ(windows_code_of_errno(EPERM), 5);
  EXPECT_EQ(windows_code_of_errno(EDQUOT), 112);
  EXPECT_EQ(windows_code_of_errno(ESTALE), ERROR_FUNCTION_FAILED);  // not in the table
  // Collects every Windows code that has a name, so each row's target can be checked against it.
  std::set<int> named;
  for (const WindowsCodeName& code : windows_code_names()) named.insert(code.windows_code);
  std::set<int> seen;
  for (const ErrnoTranslation& row : errno_translations()) {
    // set::insert reports false in .second when the value is already there, which flags an errno
    // listed twice.
    EXPECT_TRUE(seen.insert(row.errno_value).second) << row.errno_name << " is listed twice";
    EXPECT_EQ(named.count(row.windows_code), 1u) << row.errno_name << " maps to an unnamed code";
    EXPECT_EQ(windows_code_of_errno(row.errno_value), row.windows_code) << row.errno_name;
  }
}

// The shell results that the list holds besides the Windows codes are the ones the shell answers.
TEST(ShellErrorCodesTest, TheListedShellResultsAreTheShells) {
  std::map<std::string, std::int32_t> results;
// The .inc file expands each entry through one of these two macros. Defining WINDOWS_CODE as
// nothing drops the Windows codes, and SHELL_RESULT records each shell result under its stringized
// name.
#define WINDOWS_CODE(value, name, message)
#define SHELL_RESULT(value, name, message) results[#name] = value;
#include "platform/posix/windows_codes.inc"
#undef SHELL_RESULT
#undef WINDOWS_CODE
  EXPECT_EQ(results,
            (std::map<std::string, std::int32_t>{{"E_UNEXPECTED", platform::E_UNEXPECTED}}));
}

// A nonzero code is combined with 0x80070000, which read as a signed 32-bit value is -2147024896.
// So code 5 gives -2147024891, and 0 stays 0.
TEST(ShellErrorCodesTest, HresultCarriesTheCodeInItsLowBits) {
  EXPECT_EQ(hresult_from_windows_code(0), 0);
  EXPECT_EQ(hresult_from_windows_code(5), -2147024891);     // 0x80070005
  EXPECT_EQ(hresult_from_windows_code(17), -2147024879);    // 0x80070011
  EXPECT_EQ(hresult_from_windows_code(1627), -2147023269);  // 0x8007065B
}

// The man page lists each code as ".TP", ".B CODE", then "NAME (ERRNO, ...): what it means".
TEST(ShellErrorCodesTest, TheManPageListsExactlyTheTable) {
  // An empty page fails here, naming the path, before any entry is compared.
  const std::string page = read_file(DUSTPAN_MAN_PAGE);
  ASSERT_FALSE(page.empty()) << DUSTPAN_MAN_PAGE;
  struct Listed {
    std::string name;
    std::set<std::string> errnos;
  };
  std::map<int, Listed> listed;
  // Group 1 is the numeric code and group 2 the ERROR_ name. Group 3 is the optional parenthesized
  // list of errno names, which may be absent.
  static const std::regex kEntry(R"(\.TP\n\.B (\d+)\n(ERROR_[A-Z_]+)(?: \(([A-Z, ]+)\))?:)");
  for (std::sregex_iterator it(page.begin(), page.end(), kEntry), end; it != end; ++it) {
    Listed entry{(*it)[2].str(), {}};
    // An absent group 3 yields an empty string, so an entry without parentheses gets an empty
    // errno set.
    const std::string errnos = (*it)[3].str();
    static const std::regex kName("[A-Z]+");
    // The default-constructed end from the outer loop has the same type, so it also serves as this
    // loop's end.
    for (std::sregex_iterator e(errnos.begin(), errnos.end(), kName); e != end; ++e) {
      entry.errnos.insert(e->str());
    }
    // emplace fails when the page lists a code twice, and the code is reported.
    EXPECT_TRUE(listed.emplace(std::stoi((*it)[1].str()), entry).second) << (*it)[1].str();
  }

  // Builds the same shape from the code: the name from the name list and the errno names from the
  // translations, keyed by Windows code. A named code with no errno gets an empty set, matching an
  // entry without parentheses.
  std::map<int, Listed> table;
  for (const WindowsCodeName& code : windows_code_names()) {
    table[code.windows_code].name = code.name;
  }
  for (const ErrnoTranslation& row : errno_translations()) {
    table[row.windows_code].errnos.insert(row.errno_name);
  }
  // Equal sizes plus every table code being found means both sides list exactly the same codes.
  ASSERT_EQ(listed.size(), table.size());
  for (const auto& [code, entry] : table) {
    const auto found = listed.find(code);
    ASSERT_NE(found, listed.end()) << "the man page does not list " << code;
    EXPECT_EQ(found->second.name, entry.name) << code;
    EXPECT_EQ(found->second.errnos, entry.errnos) << code;
  }
}

}  // namespace
