#include "common/file_bytes.h"

#include <fstream>
#include <sstream>

namespace zendrel {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace zendrel
