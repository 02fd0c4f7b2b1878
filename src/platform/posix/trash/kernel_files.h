// Reading the files the kernel generates under /proc, whose size says nothing until read.
#pragma once

#include <string>

namespace trash {

// Appends the whole of the file at path to *content: 0, or the errno that kept it from being
// read.
int read_kernel_file(const char* path, std::string* content);

}  // namespace trash
