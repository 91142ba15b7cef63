// ./dev soak: one million timer-and-paint cycles of the example skin, printing the live GDI
// objects and the heap in use as it goes; fails unless both stay flat.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "soak_cycle.h"

namespace {

const long long kHeapSlack = 64 * 1024;  // what the allocator may keep about, in bytes

void Usage(FILE* out) {
  std::fprintf(out,
               "Usage: soak [--cycles N] [--root DIR]\n"
               "Runs N timer-and-paint cycles (default 1000000) of the example skin through quorvane.dll\n"
               "and prints the live GDI objects and the heap in use every tenth of the run. Exit status 1\n"
               "when the GDI objects change or the heap grows by more than %lld bytes.\n",
               kHeapSlack);
}

}  // namespace

// Exit status 2 means a bad argument, 1 a soak that could not run or did not stay flat, and 0 a
// flat run or a request for help.
int main(int argc, char** argv) {
  unsigned long long cycles = 1000000;
  std::string root;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    }
    // A trailing --cycles with no value fails this test and ends in the unknown-argument branch.
    if (arg == "--cycles" && i + 1 < argc) {
      char* end = nullptr;
      cycles = std::strtoull(argv[++i], &end, 10);
      // Text left after the digits, as in "12x", is refused; an empty value parses as 0 and is
      // refused too.
      if (!end || *end || cycles == 0) {
        std::fprintf(stderr, "soak: --cycles: '%s' is not a positive count\n", argv[i]);
        return 2;
      }
    } else if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else {
      std::fprintf(stderr, "soak: unknown argument '%s'\n", arg.c_str());
      Usage(stderr);
      return 2;
    }
  }
  // The root has to be set before soak::Run, which creates folders and copies the pictures under
  // it.
  if (!root.empty() && !simdev::SetRoot(root)) {
    std::fprintf(stderr, "soak: %s: cannot be used as the device root\n", root.c_str());
    return 1;
  }
  // Never 0, because Run takes a remainder by it. The default 1000000 gives 100000, so eleven
  // rows: cycle 0 after the 1000 warm-up cycles, then each tenth.
  const unsigned long long every = cycles >= 10 ? cycles / 10 : 1;
  std::printf("%12s  %5s  %7s  %5s  %7s  %12s\n", "cycle", "DCs", "bitmaps", "fonts", "brushes", "heap bytes");
  soak::Result result = soak::Run(std::string(ZEN_SOURCE_DIR) + "/examples", cycles, 1000, every, [](const soak::Sample& s) {
    std::printf("%12llu  %5d  %7d  %5d  %7d  %12zu\n", (unsigned long long)s.cycle, s.gdi.dcs, s.gdi.bitmaps,
                s.gdi.fonts, s.gdi.brushes, s.heapBytes);
    std::fflush(stdout);
  });
  // Checked before the verdict, since a run that failed early has no samples to compare.
  if (!result.error.empty()) {
    std::fprintf(stderr, "soak: %s\n", result.error.c_str());
    return 1;
  }
  const bool gdiFlat = result.GdiConstant();
  // Only net growth counts: 65536 bytes passes, 65537 fails, and a shrunken heap is negative and
  // passes.
  const bool heapFlat = result.HeapGrowth() <= kHeapSlack;
  std::printf("soak: %llu cycles; live GDI objects %s; heap %+lld bytes from the first sample to the last (%s)\n",
              cycles, gdiFlat ? "constant" : "CHANGED", result.HeapGrowth(), heapFlat ? "flat" : "GREW");
  return gdiFlat && heapFlat ? 0 : 1;
}
