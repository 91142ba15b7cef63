#include "studio/request_rules.h"

#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zendrel {

bool LoopbackHost(const std::string& host, int port) {
  std::string h = host;
  std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string suffix = ":" + std::to_string(port);
  for (const char* name : {"127.0.0.1", "localhost", "[::1]"})
    if (h == name + suffix || (port == 80 && h == name)) return true;
  return false;
}

bool OwnOrigin(const std::string* origin, const std::string& host) {
  if (!origin) return true;
  std::string o = *origin, h = host;
  for (std::string* s : {&o, &h})
    std::transform(s->begin(), s->end(), s->begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return o == "http://" + h;
}

bool FileInsideFolders(const std::string& path, const std::vector<std::string>& folders) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (ec || !fs::is_regular_file(real, ec)) return false;
  for (const std::string& folder : folders) {
    const fs::path root = fs::canonical(folder, ec);
    if (ec) continue;
    auto [r, p] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (r == root.end() && p != real.end()) return true;
  }
  return false;
}

bool SameSecret(const std::string& a, const std::string& b) {
  unsigned char differ = a.size() != b.size();
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return !differ;
}

std::string RandomToken() {
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
    throw std::runtime_error("the system gives no random bytes");
  std::string token;
  for (unsigned char b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    token += hex;
  }
  return token;
}

}  // namespace zendrel
