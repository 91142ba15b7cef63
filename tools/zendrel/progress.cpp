#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace zendrel {

Progress::Progress(std::string label, int64_t total)
    : label_(std::move(label)), total_(total > 0 ? total : 1), active_(isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { Finish(); }

void Progress::Update(int64_t done) {
  if (!active_ || finished_) return;
  if (done > total_) done = total_;
  int permille = static_cast<int>(done * 1000 / total_);
  if (permille == lastPermille_) return;
  lastPermille_ = permille;
  const int width = 40;
  int filled = permille * width / 1000;
  std::string bar(filled, '#');
  bar.append(width - filled, '-');
  std::fprintf(stderr, "\r%s [%s] %3d.%d%%", label_.c_str(), bar.c_str(), permille / 10, permille % 10);
  std::fflush(stderr);
}

void Progress::Finish() {
  if (!active_ || finished_) return;
  // Has to come before finished_ is set, since Update draws nothing after that.
  Update(total_);
  std::fputc('\n', stderr);
  finished_ = true;
}

}  // namespace zendrel
