#include "studio/move_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "common/file_bytes.h"
#include "studio/layout_move.h"
#include "studio/request_rules.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

StudioAnswer Refuse(int status, const std::string& why) {
  return {status, nlohmann::json{{"error", why}}.dump()};
}

// Coordinates a 16-bit screen can hold; the plug-in itself would take any 32-bit number.
constexpr int kMaxCoordinate = 32767;

bool Integer(const nlohmann::json& v, int low, int high, int* out) {
  if (!v.is_number_integer()) return false;
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(high)) return false;
  const auto n = v.get<int64_t>();
  if (n < low || n > high) return false;
  *out = static_cast<int>(n);
  return true;
}

// A new file beside the layout, moved over it; answers the system's reason on failure.
std::string WriteInPlace(const std::string& layoutPath, const std::string& bytes) {
  std::error_code ec;
  const fs::path target = fs::canonical(layoutPath, ec);
  if (ec) return ec.message();
  struct stat before {};
  const mode_t mode = stat(target.c_str(), &before) == 0 ? before.st_mode & 07777 : 0644;
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".move-XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) return std::strerror(errno);
  size_t done = 0;
  int error = 0;
  while (done < bytes.size() && !error) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) error = errno;
    else if (n > 0) done += static_cast<size_t>(n);
  }
  if (!error && (fchmod(fd, mode) != 0 || fsync(fd) != 0)) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error) {
    unlink(temp.c_str());
    return std::strerror(error);
  }
  return "";
}

}  // namespace

bool MovableElement(const std::string& name) {
  return name == "skin" || name == "state" || name == "percent" || name == "time";
}

StudioAnswer HandleMove(const std::string& body, const std::string* origin, const std::string& host,
                        const std::string& token, const std::string& layoutPath) {
  if (!OwnOrigin(origin, host)) return Refuse(403, "a move comes only from the studio's own page");
  const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
  if (!request.is_object()) return Refuse(400, "the body is not a JSON object");
  const auto given = request.find("token");
  if (given == request.end() || !given->is_string() || !SameSecret(given->get<std::string>(), token))
    return Refuse(403, "no token, or not this server's");
  const auto element = request.find("element");
  if (element == request.end() || !element->is_string() || !MovableElement(element->get<std::string>()))
    return Refuse(400, "element: one of skin, state, percent, time");
  int index = 0, x = 0, y = 0;
  if (!request.contains("index") || !Integer(request["index"], 0, std::numeric_limits<int>::max(), &index))
    return Refuse(400, "index: the element's occurrence, a whole number from 0");
  for (const auto& [name, out] : {std::pair<const char*, int*>{"x", &x}, {"y", &y}})
    if (!request.contains(name) || !Integer(request[name], -kMaxCoordinate, kMaxCoordinate, out))
      return Refuse(400, std::string(name) + ": a whole number from " + std::to_string(-kMaxCoordinate) + " to " +
                             std::to_string(kMaxCoordinate));
  const std::string before = ReadWholeFile(layoutPath);
  if (before.empty()) return Refuse(409, "the layout cannot be read");
  std::string after;
  try {
    after = MoveElementInLayout(before, element->get<std::string>(), index, x, y);
  } catch (const LayoutEditError& e) {
    return Refuse(409, e.what());
  }
  if (after != before) {
    const std::string failed = WriteInPlace(layoutPath, after);
    if (!failed.empty()) return Refuse(500, "cannot write the layout: " + failed);
  }
  return {200, "{\"ok\":true}"};
}

}  // namespace zendrel
