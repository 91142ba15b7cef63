// Readers for the battery logs people publish, taken as they stand: UPower's history files,
// Android loggers' CSV files and delimited files with or without a header. Each file is read as a
// stream of lines into a spool of samples on disk, so a log's length costs no memory.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "battery_log.h"
#include "csv_fields.h"
#include "common/errors.h"
#include "gap_rule.h"
#include "log_layout.h"
#include "log_values.h"
#include "text_lines.h"

namespace fs = std::filesystem;

namespace zendrel {

std::string FormatTimeIn(int64_t seconds, const LocalZone& zone) {
  std::time_t t = static_cast<std::time_t>(seconds + zone.OffsetAt(seconds));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
  return buffer;
}

std::string FormatTime(int64_t seconds) { return FormatTimeIn(seconds, LocalZone()); }

std::string BatteryLog::Where(const LogSample& s) const {
  return files[s.file] + ":" + std::to_string(s.line);
}

ColumnChoice ParseColumnsOption(const std::string& text) {
  ColumnChoice c;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    size_t eq = item.find('=');
    std::string key = eq == std::string::npos ? "" : Trim(item.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : Trim(item.substr(eq + 1));
    std::string* slot = key == "time" ? &c.time : key == "date" ? &c.date : key == "level" ? &c.level
                      : key == "state" ? &c.state : nullptr;
    if (!slot || value.empty())
      throw UsageError("--columns: '" + item + "' is not time=, date=, level= or state= with a column's name or "
                       "number (example: --columns time=Zeit,level=3,state=none)");
    *slot = value;
  }
  return c;
}

namespace {

// The first rows of a file decide its layout; the rest are read as they come.
constexpr size_t kSniffRows = 20;

std::vector<std::string> ExpandPaths(const std::vector<std::string>& paths, BatteryLog* log) {
  std::vector<std::string> files;
  for (const std::string& p : paths) {
    std::error_code ec;
    fs::file_status status = fs::status(p, ec);
    if (ec || !fs::exists(status)) throw InputError(p, 0, "cannot open the battery log: no such file or folder");
    if (fs::is_directory(status)) {
      std::vector<std::string> inside;
      for (const auto& entry : fs::directory_iterator(p, ec)) {
        if (entry.is_regular_file()) inside.push_back(entry.path().string());
        else log->notes.push_back(entry.path().string() + ": not a regular file, left out");
      }
      std::sort(inside.begin(), inside.end());
      if (inside.empty()) throw InputError(p, 0, "the folder holds no battery log");
      files.insert(files.end(), inside.begin(), inside.end());
    } else if (fs::is_regular_file(status)) {
      files.push_back(p);
    } else {
      // A device or a pipe could be endless (/dev/zero); a log is a file.
      throw InputError(p, 0, "is not a regular file or a folder, so it is not read as a battery log");
    }
  }
  return files;
}

// Takes the samples in file order: a repeated time replaces the sample before, a time going back is
// dropped. The sample before waits here until the next one says whether it stands.
class SampleSink {
 public:
  explicit SampleSink(BatteryLog* log) : log_(log) {}
  void Add(const LogSample& s) {
    if (waiting_) {
      if (s.time == last_.time) {
        // The later row is the newer reading of the same moment.
        if (log_->duplicateTimes++ == 0) log_->firstDuplicate = log_->Where(last_);
        last_ = s;
        return;
      }
      if (s.time < last_.time) {
        if (log_->backwardTimes++ == 0) log_->firstBackward = log_->files[s.file] + ":" + std::to_string(s.line);
        return;
      }
      Put(last_);
    }
    last_ = s;
    waiting_ = true;
  }
  void Finish() {
    if (waiting_) Put(last_);
    waiting_ = false;
  }
  // Whether the level first moved up from the first sample's; false when it went down or never moved.
  bool FirstMoveUp() const { return firstMoveUp_; }

 private:
  void Put(const LogSample& s) {
    if (log_->samples.Empty()) log_->first = s;
    else if (!moved_ && s.percent != log_->first.percent) {
      moved_ = true;
      firstMoveUp_ = s.percent > log_->first.percent;
    }
    log_->samples.Append(s);
  }

  BatteryLog* log_;
  LogSample last_;
  bool waiting_ = false, moved_ = false, firstMoveUp_ = false;
};

// The offsets the log's times carry, kept where they change: the zone its outputs are shown in. A
// log that changes its offset at every row is not followed past a bound.
class OffsetChanges {
 public:
  static constexpr size_t kMost = 4096;
  void Note(int64_t time, int64_t offset) {
    if (!changes_.empty() && changes_.back().second == offset) return;
    if (changes_.size() < kMost) changes_.push_back({time, offset});
    else full_ = true;
  }
  bool Empty() const { return changes_.empty(); }
  bool Full() const { return full_; }
  LocalZone Zone() {
    std::stable_sort(changes_.begin(), changes_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return LocalZone::Recorded(changes_);
  }

 private:
  std::vector<std::pair<int64_t, int64_t>> changes_;
  bool full_ = false;
};

// What the rows of one file showed, for its description.
struct Seen {
  bool dayFirst = false, decimalComma = false, milliseconds = false;
};

class FileReader {
 public:
  FileReader(BatteryLog* log, SampleSink* sink, OffsetChanges* offsets, int index, const LocalZone& zone,
             const LogReadOptions& options)
      : log_(log), sink_(sink), offsets_(offsets), index_(index), path_(log->files[index]), zone_(zone),
        options_(options) {}

  // False when the file holds no rows.
  bool Read(std::istream& in) {
    TextLines lines(in, path_);
    std::vector<NumberedLine> first;
    NumberedLine line;
    while (first.size() < kSniffRows && NextRow(lines, &line)) first.push_back(line);
    if (first.empty()) return false;
    layout_ = DetectLayout(path_, first, options_);
    if (layout_.upower != UPowerKind::None && layout_.upower != UPowerKind::Charge) {
      log_->extras.push_back({path_, UPowerKindText(layout_.upower), UPowerKindUnit(layout_.upower), {}});
      extra_ = &log_->extras.back();
    }
    for (const ExtraColumn& x : layout_.extras) columns_.push_back({x.column, ExtraFor(x)});
    ChooseLevelScale(first);
    for (size_t i = layout_.header ? 1 : 0; i < first.size(); ++i) Row(first[i]);
    while (NextRow(lines, &line)) Row(line);
    RefuseUnclearScale();
    std::string description = layout_.description;
    if (fractions_) description += ", levels as fractions of 1 (times 100)";
    if (std::string(lines.Encoding()) != "UTF-8") description += ", " + std::string(lines.Encoding());
    if (seen_.dayFirst) description += ", day-first dates";
    if (seen_.decimalComma) description += ", decimal commas";
    if (seen_.milliseconds) description += ", times in milliseconds";
    if (extra_) description += ", " + std::to_string(extra_->points.Count()) + " rows shown beside the level";
    log_->formats.push_back(description);
    return true;
  }

 private:
  static bool NextRow(TextLines& lines, NumberedLine* row) {
    while (lines.Next(&row->text)) {
      std::string t = Trim(row->text);
      if (t.empty() || t[0] == '#') continue;
      row->number = lines.Number();
      return true;
    }
    return false;
  }

  // One series for each quantity across the log's files, as daily files carry the same columns.
  ExtraSeries* ExtraFor(const ExtraColumn& x) {
    for (ExtraSeries& series : log_->extras)
      if (series.what == x.what) return &series;
    log_->extras.push_back({path_, x.what, x.unit, {}});
    return &log_->extras.back();
  }

  // A value beside the level that does not read as a number is left out: it is not what the replay runs on.
  void TakeExtras(int64_t time) {
    for (const auto& [column, series] : columns_) {
      if (column >= static_cast<int>(fields_.size())) continue;
      const std::string& text = fields_[column];
      char* end = nullptr;
      const double value = std::strtod(text.c_str(), &end);
      if (!text.empty() && *end == '\0' && std::isfinite(value)) series->points.Append({time, value});
    }
  }

  // The first rows decide, as they decide the columns, whether the levels are fractions of 1.
  void ChooseLevelScale(const std::vector<NumberedLine>& first) {
    if (layout_.upower != UPowerKind::None) return;
    std::vector<std::string> levels;
    for (size_t i = layout_.header ? 1 : 0; i < first.size(); ++i)
      if (SplitFields(first[i].text, layout_.separator, &fields_) && fields_.size() >= layout_.minFields)
        levels.push_back(fields_[layout_.level]);
    fractions_ = LevelsAreFractions(levels);
    if (fractions_)
      log_->notes.push_back(path_ + ": the levels are fractions of 1 ('" + Trim(levels.front()) +
                            "' on the first row), read as percent: times 100");
  }

  // A file whose every level lies from 0 to 1, with decimals only after its first rows, is neither
  // clearly percent nor clearly fractions; it is refused rather than replayed at 0 to 1 %.
  void RefuseUnclearScale() const {
    if (layout_.upower != UPowerKind::None || fractions_ || !withinOne_ || firstDecimal_.number == 0) return;
    throw InputError(path_, static_cast<int64_t>(firstDecimal_.number),
                     "every level of the file lies from 0 to 1 and this one, '" + firstDecimal_.text +
                         "', has decimals, as fractions of 1 are written, but the first rows (whole 0s and 1s) "
                         "were read as percent; write the levels as percent, or with decimals from the first row "
                         "(1.0, 0.937)");
  }

  [[noreturn]] void Fail(const NumberedLine& row, const std::string& why) const {
    throw InputError(path_, static_cast<int64_t>(row.number), why);
  }

  void Row(const NumberedLine& row) {
    if (!SplitFields(row.text, layout_.separator, &fields_)) Fail(row, "a quote opened in the row is never closed");
    if (fields_.size() < layout_.minFields)
      Fail(row, "the row has " + std::to_string(fields_.size()) + " field(s), " + std::to_string(layout_.minFields) +
                    " expected");
    std::string timeText = layout_.date >= 0 ? fields_[layout_.date] + " " + fields_[layout_.time] : fields_[layout_.time];
    TimeReading time;
    std::string why;
    if (layout_.upower != UPowerKind::None && timeText.find_first_not_of("0123456789") != std::string::npos)
      Fail(row, "the time '" + timeText + "' is not unix seconds, as UPower writes it");
    if (!ParseTimeField(timeText, zone_, &time, &why)) Fail(row, why);
    seen_.dayFirst = seen_.dayFirst || time.shape == TimeShape::DayFirstDate;
    seen_.milliseconds = seen_.milliseconds || time.shape == TimeShape::UnixMilliseconds;
    if (time.hadOffset) offsets_->Note(time.seconds, time.offset);
    const std::string& levelText = fields_[layout_.level];
    seen_.decimalComma = seen_.decimalComma || (levelText.find(',') != std::string::npos);
    if (extra_) {
      char* end = nullptr;
      const double value = std::strtod(levelText.c_str(), &end);
      if (levelText.empty() || *end != '\0' || !std::isfinite(value))
        Fail(row, "the value '" + levelText + "' is not a number");
      extra_->points.Append({time.seconds, value});
      return;
    }
    double level;
    if (!ParseLevel(levelText, &level, &why)) Fail(row, why);
    if (fractions_) {
      if (level > 1)
        Fail(row, "the level " + levelText + " is more than 1, where the first rows of the file give the level as "
                  "a fraction of 1 (0.937 for 93.7 %)");
      level *= 100;
    } else {
      withinOne_ = withinOne_ && level <= 1 && levelText.find('%') == std::string::npos;
      if (firstDecimal_.number == 0 && HasDecimalsWithoutPercent(levelText)) firstDecimal_ = {row.number, Trim(levelText)};
    }
    LogSample s;
    s.time = time.seconds;
    s.percent = static_cast<int16_t>(std::lround(level));
    s.line = static_cast<int64_t>(row.number);
    s.file = index_;
    if (layout_.state >= 0 && layout_.state < static_cast<int>(fields_.size())) {
      StateMeaning m = ReadStateWord(fields_[layout_.state]);
      if (!m.known)
        Fail(row, "the power source '" + fields_[layout_.state] +
                      "' is not a state this reader knows (charging, discharging, full, fully charged, "
                      "not charging, plugged, unplugged, TRUE, FALSE, ...)");
      s.source = m.source;
      s.charging = static_cast<int8_t>(m.charging);
    }
    sink_->Add(s);
    TakeExtras(s.time);
  }

  BatteryLog* log_;
  SampleSink* sink_;
  OffsetChanges* offsets_;
  int index_;
  std::string path_;
  const LocalZone& zone_;
  const LogReadOptions& options_;
  FileLayout layout_;
  ExtraSeries* extra_ = nullptr;
  std::vector<std::pair<int, ExtraSeries*>> columns_;  // the extra columns and their series
  std::vector<std::string> fields_;
  bool fractions_ = false;       // the levels are fractions of 1
  bool withinOne_ = true;        // every level read as percent so far lies from 0 to 1
  NumberedLine firstDecimal_;    // the first of those written with decimals
  Seen seen_;
};

// Where the log gives no source, external power is assumed while the level rises and battery
// while it falls; a level that holds keeps the source before it. Only the first row can have no
// source before it: it takes the direction of the level's first move. Also counts the rows that
// repeat the level and state of the row before, for the gap rule. One pass over the spool.
uint64_t InferSources(BatteryLog* log, bool firstMoveUp) {
  Source previous = Source::Unknown;
  LogSample before;
  bool any = false;
  uint64_t repeats = 0;
  log->samples.Update([&](LogSample& s) {
    if (s.source != Source::Unknown) {
      previous = s.source;
    } else {
      Source guess = previous;
      if (any && s.percent > before.percent) guess = Source::External;
      else if (any && s.percent < before.percent) guess = Source::Battery;
      if (guess == Source::Unknown) guess = firstMoveUp ? Source::External : Source::Battery;
      s.source = guess;
      previous = guess;
      ++log->inferredRows;
    }
    if (any && s.percent == before.percent && s.source == before.source && s.charging == before.charging) ++repeats;
    before = s;
    any = true;
  });
  return repeats;
}

class Reading {
 public:
  explicit Reading(const LogReadOptions& options)
      : options_(options), zone_(options.timezone.empty() ? LocalZone() : LocalZone(options.timezone)) {}

  void File(std::istream& in) {
    int index = static_cast<int>(log_.formats.size());
    FileReader reader(&log_, &sink_, &offsets_, index, zone_, options_);
    if (!reader.Read(in)) {
      ++skipped_;
      log_.formats.push_back("empty, left out");
      log_.notes.push_back(log_.files[index] + ": the file holds no rows, left out");
      return;
    }
  }

  BatteryLog Finish() {
    bool anyCharge = false;
    for (const std::string& f : log_.files) {
      UPowerKind k = UPowerKindOf(fs::path(f).filename().string());
      anyCharge = anyCharge || k == UPowerKind::Charge;
    }
    if (skipped_ == log_.files.size()) throw InputError(log_.files.back(), 0, "the battery log has no rows");
    sink_.Finish();
    if (log_.samples.Empty() && !log_.extras.empty())
      throw InputError(log_.extras.front().file, 0,
                       std::string("this is a ") + log_.extras.front().what +
                           ", not the battery's level; give UPower's history-charge-*.dat beside it");
    if (log_.samples.Count() < 2)
      throw InputError(log_.files.back(), 0, "the battery log needs at least two rows with different times");
    const uint64_t repeats = InferSources(&log_, sink_.FirstMoveUp());
    // UPower writes a row only when a value changes; other logs are judged by their rows.
    MarkRestarts(&log_, options_.restartGap, anyCharge, repeats);
    log_.first = log_.samples.At(0);
    log_.last = log_.samples.At(log_.samples.Count() - 1);
    // The log's own offsets say best where it was written; --timezone is for times without one.
    if (!offsets_.Empty()) log_.zone = offsets_.Zone();
    else if (!options_.timezone.empty()) log_.zone = zone_;
    if (offsets_.Full())
      log_.notes.push_back("the log's times change their offset from UTC more than " +
                           std::to_string(OffsetChanges::kMost) + " times; the times shown keep the last of those");
    return std::move(log_);
  }

  BatteryLog& log() { return log_; }

 private:
  const LogReadOptions& options_;
  LocalZone zone_;
  BatteryLog log_;
  SampleSink sink_{&log_};
  size_t skipped_ = 0;
  OffsetChanges offsets_;
};

}  // namespace

std::vector<LogSample> LoadSamples(const BatteryLog& log) {
  std::vector<LogSample> all(log.samples.Count());
  if (!all.empty()) log.samples.Read(0, all.size(), all.data());
  return all;
}

BatteryLog ReadBatteryLog(const std::vector<std::string>& paths, const LogReadOptions& options) {
  Reading reading(options);
  reading.log().files = ExpandPaths(paths, &reading.log());
  for (const std::string& path : reading.log().files) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path, 0, "cannot open the battery log");
    reading.File(in);
  }
  return reading.Finish();
}

BatteryLog ReadBatteryLogBytes(const std::string& name, const std::string& bytes, const LogReadOptions& options) {
  Reading reading(options);
  reading.log().files = {name};
  std::istringstream in(bytes);
  reading.File(in);
  return reading.Finish();
}

}  // namespace zendrel
