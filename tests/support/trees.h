// Folder trees for emptying tests, made and removed without any limit on their depth.
#pragma once

#include <string>

// Makes path/d/d/.../d, depth folders deep below path (which must exist), with a file named
// "leaf" at the bottom. Works through descriptors, so no path grows with the depth.
bool make_deep_tree(const std::string& path, int depth);

// Removes path and everything below it whatever its depth (a failed test may leave a tree too
// deep for the temporary folder's own clean-up).
void remove_tree(const std::string& path);
