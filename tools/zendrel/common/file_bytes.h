// A whole file's bytes, for the host's readers of pictures, layouts and the rate file, and the
// writer of the pictures it makes.
#pragma once

#include <cstddef>
#include <string>

namespace zendrel {

// The file's bytes, or "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Creates or truncates the file and writes the bytes, closing it too (a full disk may only show
// there). False with the system's reason in *error ("No space left on device") when it fails.
bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error);

}  // namespace zendrel
