// The two kinds of failure the command reports: a bad command line (exit status 2) and bad input
// or a failed step (exit status 1), the latter naming the file and line where it can.
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

namespace zendrel {

struct UsageError : std::runtime_error {
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

struct InputError : std::runtime_error {
  InputError(const std::string& file, int64_t line, const std::string& message)
      : std::runtime_error(Compose(file, line, message)) {}
  // file:line:column:, the form compilers write and editors jump to.
  InputError(const std::string& file, int64_t line, int64_t column, const std::string& message)
      : std::runtime_error(column > 0 && line > 0 ? Compose(file + ":" + std::to_string(line), column, message)
                                                  : Compose(file, line, message)) {}
  explicit InputError(const std::string& message) : std::runtime_error(message) {}

  static std::string Compose(const std::string& file, int64_t line, const std::string& message) {
    if (file.empty()) return message;
    if (line <= 0) return file + ": " + message;
    return file + ":" + std::to_string(line) + ": " + message;
  }
};

// Closes an output file and checks the close too: the last bytes are flushed only there, so a
// full disk would otherwise go unnoticed.
inline void CloseOutput(std::ofstream& out, const std::string& path, const std::string& message) {
  out.close();
  if (!out) throw InputError(path, 0, message);
}

}  // namespace zendrel
