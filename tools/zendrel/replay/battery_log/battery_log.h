// Battery logs as the host replays them: one sample per row, in time order, with what the reader
// had to repair or guess recorded for the report.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "spool.h"
#include "time_field.h"

namespace zendrel {

enum class Source : uint8_t { Battery, External, Unknown };

// Narrow fields: a long log has hundreds of thousands of these, in its spool and read in passes.
struct LogSample {
  int64_t time = 0;       // seconds since 1970-01-01 UTC
  int64_t line = 0;       // where the row stands in its file
  int32_t file = 0;       // index into BatteryLog::files
  int16_t percent = 0;    // 0 to 100
  Source source = Source::Unknown;
  int8_t charging = -1;   // what the log says: 1 charging, 0 not charging, -1 it does not say
  bool offBefore = false; // the device was switched off in the gap before this row
};

struct ExtraPoint {
  int64_t time;
  double value;
};

// A series beside the level that the log also holds: its voltage, temperature, current or energy
// columns, UPower's rate and time histories.
struct ExtraSeries {
  std::string file;
  std::string what;  // "UPower rate history (watts)"
  std::string unit;  // "W"
  Spool<ExtraPoint> points;
};

struct BatteryLog {
  std::vector<std::string> files;
  std::vector<std::string> formats;  // one description per file
  Spool<LogSample> samples;     // in time order, each time once; read in passes, never held whole
  LogSample first, last;
  std::deque<ExtraSeries> extras;   // a deque: the reader keeps pointers to its series as it adds more
  std::vector<std::string> notes;    // files left out and why
  int64_t inferredRows = 0;    // rows whose power source was inferred from the level's movement
  int64_t duplicateTimes = 0;  // rows dropped because a later row had the same time
  int64_t backwardTimes = 0;   // rows dropped because their time went backwards
  std::string firstDuplicate, firstBackward;  // "file:line" of the first of each
  bool onChange = false;       // rows are written when the level or state changes, not at a period
  std::string restartRule;     // how a gap was told from the device switched off
  std::string longGapNote;     // a gap that makes the replay long, to say before it starts (also in notes)
  LocalZone zone;              // the zone the log's times are shown in
  std::string Where(const LogSample& s) const;
};

// Names or numbers (from 1) of the columns, given when sniffing is not enough; state "none" says
// the file has no power-source column.
struct ColumnChoice {
  std::string time, date, level, state;
};

struct LogReadOptions {
  std::string format;    // "" to detect, "upower" or "csv"
  ColumnChoice columns;
  std::string timezone;  // IANA name for times written without an offset; "" reads them as UTC
  int64_t restartGap = -1;  // seconds; -1 chooses the rule from the log's kind, 0 never restarts
};

// Reads every file in order (a folder stands for its files in name order) once, into the log's
// spool of samples, and detects each file's format. A row that cannot be read throws InputError
// with the file, line and reason.
BatteryLog ReadBatteryLog(const std::vector<std::string>& paths, const LogReadOptions& options = {});
// The same for one file's bytes, named as the file would be.
BatteryLog ReadBatteryLogBytes(const std::string& name, const std::string& bytes,
                               const LogReadOptions& options = {});

// The whole spool in memory: for tests and short logs.
std::vector<LogSample> LoadSamples(const BatteryLog& log);

// "time=Zeit,level=3": throws UsageError on a malformed list.
ColumnChoice ParseColumnsOption(const std::string& text);

// "2011-09-27 19:03:46", the UTC reading of a time.
std::string FormatTime(int64_t seconds);
// The same in a zone, its name left to the caller.
std::string FormatTimeIn(int64_t seconds, const LocalZone& zone);

}  // namespace zendrel
