// Battery logs from outside through the host's reader, under each name it sniffs by: a log is
// read or refused with a reason (InputError), and nothing else escapes it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "battery_log.h"
#include "common/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // UPower names its histories by kind; every other log is read as CSV in one of its dialects.
  static const char* const kNames[] = {"history-charge-BAT0.dat", "history-rate-BAT0.dat", "history-time-full-BAT0.dat",
                                       "history-time-empty-BAT0.dat", "battery.csv", "log.txt"};
  const std::string name = kNames[data[0] % (sizeof(kNames) / sizeof(kNames[0]))];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    zendrel::BatteryLog log = zendrel::ReadBatteryLogBytes(name, bytes);
    const std::vector<zendrel::LogSample> samples = zendrel::LoadSamples(log);
    for (size_t i = 1; i < samples.size(); ++i) {
      if (samples[i].time <= samples[i - 1].time) {
        fprintf(stderr, "samples out of time order at %zu\n", i);
        abort();
      }
    }
    for (const zendrel::LogSample& s : samples) {
      if (s.percent < 0 || s.percent > 100) {
        fprintf(stderr, "level %d outside 0 to 100\n", s.percent);
        abort();
      }
    }
  } catch (const zendrel::InputError&) {
    // A refused log, with its file, line and reason.
  }
  return 0;
}
