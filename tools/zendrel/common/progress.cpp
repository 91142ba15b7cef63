#include "common/progress.h"

#include <unistd.h>

#include <cstdio>

#include "host/cli.h"
#include "common/interrupt.h"

namespace zendrel {

Progress::Progress(std::string label, int64_t total)
    : label_(std::move(label)),
      total_(total > 0 ? total : 1),
      active_(isatty(STDERR_FILENO) == 1 && CurrentVerbosity() != Verbosity::Quiet),
      start_(std::chrono::steady_clock::now()) {}

// An unwinding run (a failure or a signal) leaves the bar where it stopped; the line is ended so that the
// message that follows starts on its own. Nothing here may throw.
Progress::~Progress() {
  if (active_ && !finished_ && lastPermille_ >= 0) std::fputc('\n', stderr);
}

void Progress::Update(int64_t done) {
  ThrowIfInterrupted();
  Draw(done);
}

void Progress::Draw(int64_t done) {
  if (!active_ || finished_) return;
  if (done > total_) done = total_;
  int permille = static_cast<int>(done * 1000 / total_);
  if (permille == lastPermille_) return;
  lastPermille_ = permille;
  const int width = 40;
  int filled = permille * width / 1000;
  std::string bar(filled, '#');
  bar.append(width - filled, '-');
  // The time left, once a second of work shows the pace.
  char left[48] = "";
  const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  if (spent >= 1 && permille > 0 && permille < 1000) {
    const long seconds = static_cast<long>(spent * (1000 - permille) / permille);
    std::snprintf(left, sizeof left, "  %ldm %02lds left", seconds / 60, seconds % 60);
  }
  std::fprintf(stderr, "\r%s [%s] %3d.%d%%%-16s", label_.c_str(), bar.c_str(), permille / 10, permille % 10, left);
  std::fflush(stderr);
}

void Progress::Finish() {
  if (!active_ || finished_) return;
  Draw(total_);
  std::fputc('\n', stderr);
  finished_ = true;
}

}  // namespace zendrel
