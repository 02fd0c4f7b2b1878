/*
 * Builds the parts of a .trashinfo record: the record's file name from an item name and back
 * again, the percent-escaped Path value, the local DeletionDate and the whole record text. The
 * functions share no state; trash_info expects a path already passed through escape_record_path
 * and a date from deletion_date.
 */
#include "platform/posix/trash/trash_record.h"

namespace trash {
namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string escape_record_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // A guess that a quarter of the bytes need escaping; each escaped byte takes three, so more than
  // that only reallocates.
  out.reserve(path.size() + path.size() / 4);
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      // High nibble first, then low: a space, byte 0x20, becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string deletion_date(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return std::string(text, n);
}

std::string record_name(std::string_view item_name) {
  std::string name;
  name.reserve(item_name.size() + kRecordSuffix.size());
  name += item_name;
  name += kRecordSuffix;
  return name;
}

bool item_of_record(std::string_view record, std::string_view* item) {
  // Requiring more than the suffix rejects ".trashinfo" alone, which would name an empty item.
  if (record.size() <= kRecordSuffix.size() || !record.ends_with(kRecordSuffix)) return false;
  *item = record.substr(0, record.size() - kRecordSuffix.size());
  // "." and ".." name no entry of files/: such a file is no record of ours.
  return *item != "." && *item != "..";
}

std::string trash_info(std::string_view escaped_path, std::string_view date) {
  std::string record;
  record.reserve(escaped_path.size() + date.size() + 40);
  record += "[Trash Info]\nPath=";
  record += escaped_path;
  record += "\nDeletionDate=";
  record += date;
  record += '\n';
  return record;
}

}  // namespace trash
