// A whole file's bytes, for the host's readers of pictures, layouts and the rate file.
#pragma once

#include <string>

namespace zendrel {

// The file's bytes, or "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace zendrel
