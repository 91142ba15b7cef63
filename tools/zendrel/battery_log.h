// Battery logs as the host replays them: one sample per row, in time order, with what the reader
// had to repair or guess recorded for the report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zendrel {

enum class Source { Battery, External, Unknown };

struct LogSample {
  int64_t time = 0;       // seconds since 1970-01-01 (times without a zone are read as UTC)
  int percent = 0;        // 0 to 100
  Source source = Source::Unknown;
  int charging = -1;      // what the log says: 1 charging, 0 not charging, -1 it does not say
  int line = 0;           // where the row stands in its file
  int file = 0;           // index into BatteryLog::files
};

struct BatteryLog {
  std::vector<std::string> files;
  std::vector<std::string> formats;  // one description per file
  std::vector<LogSample> samples;
  int inferredRows = 0;     // rows whose power source was inferred from the level's movement
  int duplicateTimes = 0;   // rows dropped because a later row had the same time
  int backwardTimes = 0;    // rows dropped because their time went backwards
  std::string firstDuplicate, firstBackward;  // "file:line" of the first of each
  std::string Where(const LogSample& s) const;
};

// Reads every file in order (a folder stands for its files in name order) and detects each
// file's format. A row that cannot be read throws InputError with the file, line and reason.
BatteryLog ReadBatteryLog(const std::vector<std::string>& paths);

// Parses one time field: unix seconds (or milliseconds), or ISO 8601 with an optional zone.
bool ParseTimeField(const std::string& text, int64_t* seconds);
// "2011-09-27 19:03:46", the UTC reading of a time.
std::string FormatTime(int64_t seconds);

}  // namespace zendrel
