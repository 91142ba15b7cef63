// Instruction count of one event, for benchmarks that print it beside their timings.
//
// The benchmark binary is run again under valgrind's callgrind with collection switched on only
// inside one named, non-inlined function, and callgrind's "Collected" total is read back. Use:
//
//   extern "C" __attribute__((noinline)) void OneEvent() { ... exactly one event ... }
//
//   int main(int argc, char** argv) {
//     if (const char* name = callgrind_count::OneEventRequested(argc, argv)) {
//       ... set up, warm up outside OneEvent, then call OneEvent() once ...
//       return 0;
//     }
//     ... run the benchmarks ...
//     callgrind_count::Print("plug-in", "OneEvent");
//   }
//
// The name is what callgrind calls the function, so extern "C" keeps it plain. Lazy symbol
// binding is done at start (LD_BIND_NOW), so the count holds no dynamic-linker work.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace callgrind_count {

// The argument that asks the binary to run one event in the named function and exit.
constexpr const char kOneEventFlag[] = "--callgrind-one-event=";

// The function name when this run is the one-event run, else nullptr.
inline const char* OneEventRequested(int argc, char** argv) {
  const size_t flagLength = sizeof(kOneEventFlag) - 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kOneEventFlag, flagLength) == 0) return argv[i] + flagLength;
  }
  return nullptr;
}

inline bool ValgrindOnPath() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs(path);
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && access((dir + "/valgrind").c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

inline std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

enum { kNotAvailable = -1, kRunFailed = -2 };

// Instructions executed inside the function during the one-event run; kNotAvailable when
// valgrind is not on PATH, kRunFailed when the run gave no count.
inline long long Count(const char* function) {
  if (!ValgrindOnPath()) return kNotAvailable;
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return kRunFailed;
  self[length] = 0;
  const std::string command = "LD_BIND_NOW=1 valgrind --tool=callgrind --callgrind-out-file=/dev/null "
                              "--collect-atstart=no --toggle-collect=" + ShellQuoted(function) + " " +
                              ShellQuoted(self) + " " + ShellQuoted(std::string(kOneEventFlag) + function) +
                              " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return kRunFailed;
  long long collected = kRunFailed;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const char* found = std::strstr(line, "Collected :");
    if (found != nullptr) collected = std::strtoll(found + std::strlen("Collected :"), nullptr, 10);
  }
  if (pclose(pipe) != 0) return kRunFailed;
  return collected;
}

// Prints "callgrind: <label>: N instructions per event", or "callgrind: not available".
inline long long Print(const char* label, const char* function) {
  const long long count = Count(function);
  if (count == kNotAvailable) {
    std::printf("callgrind: not available\n");
  } else if (count == kRunFailed) {
    std::printf("callgrind: %s: the run under valgrind gave no count\n", label);
  } else {
    std::printf("callgrind: %s: %lld instructions per event\n", label, count);
  }
  std::fflush(stdout);
  return count;
}

}  // namespace callgrind_count
