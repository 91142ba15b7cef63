#include "common/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zendrel {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = std::string("cannot open the file for writing: ") + std::strerror(errno);
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  int failure = 0;
  for (size_t done = 0; done < size && failure == 0;) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n > 0) done += static_cast<size_t>(n);
    else if (n < 0 && errno == EINTR) continue;
    else failure = n < 0 ? errno : ENOSPC;  // a write of nothing: the disk took no more
  }
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0 && error) *error = std::string("cannot write the file: ") + std::strerror(failure);
  return failure == 0;
}

}  // namespace zendrel
