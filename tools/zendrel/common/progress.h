// A progress bar with the time left on stderr, drawn only when stderr is a terminal so logs and pipes stay clean.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace zendrel {

class Progress {
 public:
  Progress(std::string label, int64_t total);
  ~Progress();
  void Update(int64_t done);
  void Finish();

 private:
  void Draw(int64_t done);

  std::string label_;
  int64_t total_;
  int lastPermille_ = -1;
  bool active_;
  bool finished_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace zendrel
