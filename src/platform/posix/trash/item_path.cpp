/*
 * Splits an item's path into its folder and last name, and turns folders into absolute paths.
 * check_item_path refuses the root and names "." or "..", and split_item_path relies on that check
 * before splitting. path_below then gives an absolute path relative to a top folder.
 */
#include "platform/posix/trash/item_path.h"

#include <string_view>

#include "platform/posix/trash/system_calls.h"

namespace trash {
namespace {

// path without its trailing slashes; "/" stays.
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

bool has_dot_dot(std::string_view path) {
  // The bound is inclusive, so the last component, or an empty one after a final slash, is still
  // checked: "a/../b" finds "..", while "a..b" does not.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Joins base and path, dropping empty and "." components.
std::string clean_join(std::string_view base, std::string_view path) {
  std::string out;
  for (std::string_view part : {base, path}) {
    for (std::size_t start = 0; start <= part.size();) {
      std::size_t end = part.find('/', start);
      if (end == std::string_view::npos) end = part.size();
      const std::string_view component = part.substr(start, end - start);
      if (!component.empty() && component != ".") {
        out += '/';
        out += component;
      }
      start = end + 1;
    }
  }
  // Joining only empty or "." components, such as "" and "./.", gives the root.
  return out.empty() ? "/" : out;
}

}  // namespace

ItemPathVerdict check_item_path(std::string_view path) {
  const std::string_view trimmed = without_trailing_slashes(path);
  if (trimmed == "/") return ItemPathVerdict::kRoot;
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole of "foo" is the name.
  const std::string_view name = trimmed.substr(trimmed.rfind('/') + 1);
  if (name == "." || name == "..") return ItemPathVerdict::kDotName;
  return ItemPathVerdict::kOk;
}

ItemPathVerdict split_item_path(const std::string& path, ItemPath* item) {
  if (const ItemPathVerdict verdict = check_item_path(path); verdict != ItemPathVerdict::kOk) {
    return verdict;
  }
  const std::string_view trimmed = without_trailing_slashes(path);
  // A trailing slash means the item must be a folder: "dir/" gives folder ".", name "dir",
  // must_be_folder true.
  item->must_be_folder = trimmed.size() < path.size();
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) {
    item->folder = ".";
    item->name = trimmed;
  } else {
    // "/a" gives folder "/" and name "a", not an empty folder.
    item->folder = slash == 0 ? "/" : trimmed.substr(0, slash);
    item->name = trimmed.substr(slash + 1);
  }
  return ItemPathVerdict::kOk;
}

int real_folder(const std::string& folder, std::string* real) {
  return resolve_path(folder.c_str(), real);
}

std::string join_path(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

int absolute_folder(const std::string& folder, std::string* absolute) {
  // clean_join keeps ".." components, so a folder holding one is resolved through real_folder
  // instead of being cleaned as text.
  if (has_dot_dot(folder)) return real_folder(folder, absolute);
  if (!folder.empty() && folder[0] == '/') {
    *absolute = clean_join("", folder);
    return 0;
  }
  std::string working;
  if (const int errno_value = working_folder(&working); errno_value != 0) return errno_value;
  *absolute = clean_join(working, folder);
  return 0;
}

bool path_below(const std::string& path, const std::string& top, std::string* relative) {
  if (top == "/") {
    *relative = path.substr(1);
    return true;
  }
  // The size test needs at least one character after the slash, so path equal to top fails, and
  // the '/' test keeps top "/home/a" from matching "/home/ab"; "/home/a/b/c" gives "b/c".
  if (path.size() > top.size() + 1 && path.compare(0, top.size(), top) == 0 &&
      path[top.size()] == '/') {
    *relative = path.substr(top.size() + 1);
    return true;
  }
  return false;
}

}  // namespace trash
