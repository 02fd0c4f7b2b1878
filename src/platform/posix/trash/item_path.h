// Taking apart a path named in a trash request.
#pragma once

#include <string>
#include <string_view>

namespace trash {

struct ItemPath {
  std::string folder;           // where the item is, as given ("." for a bare name)
  std::string name;             // the item's own name
  bool must_be_folder = false;  // named with a trailing slash
};

enum class ItemPathVerdict { kOk, kRoot, kDotName };

// Whether path names an item that can leave its place: "/" (kRoot) and a last component of "."
// or ".." (kDotName) do not. Trailing slashes are dropped first.
ItemPathVerdict check_item_path(std::string_view path);

// Drops trailing slashes first (noting them in must_be_folder), so "link/" names the link
// itself, not what it points to. Refuses what check_item_path refuses.
ItemPathVerdict split_item_path(const std::string& path, ItemPath* item);

// The absolute form of folder. Lexical (no disk access beyond the working directory) unless the
// path holds "..", which only the file system can resolve correctly past symbolic links. 0, or
// the errno that kept the working directory or the resolved path from being learned.
int absolute_folder(const std::string& folder, std::string* absolute);

// The folder's path with every symbolic link resolved: 0 or the errno.
int real_folder(const std::string& folder, std::string* real);

// Joins a folder's absolute path and a name.
std::string join_path(const std::string& folder, const std::string& name);

// relative part of path below top ("/" included), or false when path is not below top.
bool path_below(const std::string& path, const std::string& top, std::string* relative);

}  // namespace trash
