// Readers for the battery logs people publish, taken as they stand: UPower's history files,
// Android loggers' CSV files and plain CSV with or without a header.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "battery_log.h"
#include "errors.h"

namespace zendrel {
namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  std::string t = s.substr(a, b - a);
  // One pair of quotes goes, after the outer spaces; spaces inside the quotes stay.
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return t;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A separator between quotes belongs to the field. The quotes are kept while the field is
// gathered, and Trim takes the outer pair off. There is one field more than there are separators
// outside quotes, so an empty line gives one empty field.
std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == sep && !quoted) {
      fields.push_back(Trim(field));
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(Trim(field));
  return fields;
}

// What a status word says about the power source and charging.
struct StatusMeaning {
  // known is about the word, not the source: "unknown" is a known word whose source is Unknown. A
  // charging of -1 means that the word does not tell.
  bool known = false;
  Source source = Source::Unknown;
  int charging = -1;
};

StatusMeaning ReadStatusWord(const std::string& raw) {
  std::string s = Lower(raw);
  // With one joining sign, "Not charging", "not_charging" and "NOT-CHARGING" all match
  // "not-charging" below.
  for (char& c : s)
    if (c == '_' || c == ' ') c = '-';
  StatusMeaning m;
  m.known = true;
  if (s == "charging" || s == "pending-charge") {
    m.source = Source::External;
    m.charging = 1;
  } else if (s == "full" || s == "fully-charged" || s == "not-charging") {
    // Plugged in but not charging: the device clears its charging bit.
    m.source = Source::External;
    m.charging = 0;
  } else if (s == "discharging" || s == "pending-discharge" || s == "empty") {
    m.source = Source::Battery;
    m.charging = 0;
  } else if (s == "true" || s == "yes" || s == "plugged" || s == "ac" || s == "usb" || s == "external" ||
             s == "online") {
    // These words tell that power is connected, not whether the battery takes it, so charging
    // stays -1.
    m.source = Source::External;
  } else if (s == "false" || s == "no" || s == "unplugged" || s == "battery" || s == "offline") {
    m.source = Source::Battery;
  } else if (s == "unknown" || s.empty()) {
    // An empty field counts as known: the row is accepted and InferSources fills in its source
    // later.
    m.source = Source::Unknown;
  } else {
    m.known = false;
  }
  return m;
}

// Takes "85", "85%" and "85 %", and rounds halves up: 85.5 gives 86. *percent is set only on
// success.
bool ParsePercent(const std::string& raw, int* percent, std::string* why) {
  std::string s = raw;
  if (!s.empty() && s.back() == '%') s.pop_back();
  s = Trim(s);
  if (s.empty()) {
    *why = "the level is empty";
    return false;
  }
  char* end = nullptr;
  double value = std::strtod(s.c_str(), &end);
  // The whole text has to be a number, so "85x" fails. strtod also accepts "nan" and "inf", which
  // isfinite turns away.
  if (end == s.c_str() || *end != '\0' || !std::isfinite(value)) {
    *why = "the level '" + raw + "' is not a number";
    return false;
  }
  // Checked before rounding, so 100.4 is refused although it would round to 100.
  if (value < 0 || value > 100) {
    *why = "the level " + raw + " is outside 0 to 100";
    return false;
  }
  *percent = static_cast<int>(std::lround(value));
  return true;
}

// Days from 1970-01-01 to a date of the Gregorian calendar, negative before it. The year is
// counted from March, which puts a leap day at its end. For 1970-01-01: y = 1969, era = 4, yoe =
// 369, doy = 306, doe = 135080, and 4 * 146097 + 135080 - 719468 = 0. The month and day are not
// checked here.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Rounds down for negative years as well: January of year 0 has y = -1 and belongs to era -1,
  // which keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: March starts at 0, April at 155 / 5 = 31, May at 308 / 5 = 61.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool AllDigits(const std::string& s, size_t from, size_t count) {
  // A run that would pass the end is false, not an error, so callers may ask at a position near
  // the end of the text.
  if (from + count > s.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// The caller must have checked the same place with AllDigits, as stoi throws when it finds no
// number.
int Num(const std::string& s, size_t from, size_t count) { return std::stoi(s.substr(from, count)); }

}  // namespace

// Gives UTC seconds from a number or from an ISO date and time. A date without an offset is read
// as UTC. Fractions of a second are dropped in both forms.
bool ParseTimeField(const std::string& raw, int64_t* seconds) {
  std::string s = Trim(raw);
  if (s.empty()) return false;
  bool numeric = true;
  int dots = 0;
  for (char c : s) {
    if (c == '.') ++dots;
    else if (!std::isdigit(static_cast<unsigned char>(c))) numeric = false;
  }
  // Only digits and one dot come this far, so a sign or an exponent never reaches strtod; "-5" and
  // "1e9" go on to the date test and fail there.
  if (numeric && dots <= 1) {
    double v = std::strtod(s.c_str(), nullptr);
    if (v > 1e11) v /= 1000.0;  // Android loggers often write milliseconds
    *seconds = static_cast<int64_t>(std::floor(v));
    return true;
  }
  // YYYY-MM-DD[T ]HH:MM[:SS[.fff]][Z|+hh:mm|-hh:mm|+hhmm]
  if (!AllDigits(s, 0, 4) || s.size() < 16 || s[4] != '-' || !AllDigits(s, 5, 2) || s[7] != '-' ||
      !AllDigits(s, 8, 2) || (s[10] != 'T' && s[10] != ' ') || !AllDigits(s, 11, 2) || s[13] != ':' ||
      !AllDigits(s, 14, 2))
    return false;
  // The test above has fixed the positions of these parts, so Num finds digits at each of them.
  int year = Num(s, 0, 4), month = Num(s, 5, 2), day = Num(s, 8, 2);
  int hour = Num(s, 11, 2), minute = Num(s, 14, 2), second = 0;
  // The first character after HH:MM; from here on each part is optional and i moves past those
  // found.
  size_t i = 16;
  if (i < s.size() && s[i] == ':') {
    if (!AllDigits(s, i + 1, 2)) return false;
    second = Num(s, i + 1, 2);
    i += 3;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
      ++i;
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    }
  }
  int64_t offset = 0;
  if (i < s.size()) {
    if (s[i] == 'Z' && i + 1 == s.size()) {
      i = s.size();
    } else if ((s[i] == '+' || s[i] == '-') && AllDigits(s, i + 1, 2)) {
      int sign = s[i] == '+' ? 1 : -1;
      int oh = Num(s, i + 1, 2), om = 0;
      size_t j = i + 3;
      if (j < s.size() && s[j] == ':') ++j;
      // The minutes of the offset may be missing: "+02", "+0200" and "+02:00" all give 7200
      // seconds.
      if (AllDigits(s, j, 2)) {
        om = Num(s, j, 2);
        j += 2;
      }
      if (j != s.size()) return false;
      offset = sign * (oh * 3600 + om * 60);
      i = s.size();
    } else {
      return false;
    }
  }
  // Has to come before DaysFromCivil, which would turn month 13 into some day count without
  // complaint.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
  *seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
  return true;
}

std::string FormatTime(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // UTC, the same clock ParseTimeField gives its seconds in, so the machine's own time zone does
  // not change the text.
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
  return buffer;
}

// s.file is an index into files, set by ReadOneFile, so a sample can be named only together with
// the log it belongs to.
std::string BatteryLog::Where(const LogSample& s) const {
  return files[s.file] + ":" + std::to_string(s.line);
}

namespace {

enum class Column { Ignore, Time, Percent, Status };

// The defaults fit a file without a header: time first, level second. A statusColumn of -1 means
// that there is none. minFields covers the columns a row cannot do without, so the indexes need no
// further check.
struct FileLayout {
  char separator = ',';
  bool header = false;
  int timeColumn = 0, percentColumn = 1, statusColumn = -1;
  int minFields = 2;
  std::string description;
};

// The whole name has to match, apart from case. "charge" is a level while "charging" is a status,
// so a match on part of a name would mix them up.
Column ColumnFromName(const std::string& raw) {
  std::string n = Lower(raw);
  static const char* time[] = {"time", "timestamp", "date", "datetime", "unix", "epoch", "ts", "unixtime"};
  static const char* percent[] = {"percent", "percentage", "level", "capacity", "battery", "charge",
                                  "value", "soc", "battery_level", "battery level", "pct"};
  static const char* status[] = {"status", "state", "plugged", "charging", "ac", "power", "source",
                                 "plug", "online", "power source", "power_source"};
  for (const char* t : time)
    if (n == t) return Column::Time;
  for (const char* p : percent)
    if (n == p) return Column::Percent;
  for (const char* s : status)
    if (n == s) return Column::Status;
  return Column::Ignore;
}

// Decides from the first kept line alone, so lines must not be empty; ReadOneFile throws before
// that can happen. The path serves only to recognise a file by its name.
FileLayout DetectLayout(const std::string& path, const std::vector<std::pair<int, std::string>>& lines) {
  FileLayout layout;
  const std::string& first = lines.front().second;
  std::string name = std::filesystem::path(path).filename().string();
  bool upowerName = name.rfind("history-charge-", 0) == 0;
  // Tabs alone are not enough: either the file name or a count of exactly three fields has to
  // agree. Otherwise the tab is only one of the separators weighed below.
  if (first.find('\t') != std::string::npos && (upowerName || Split(first, '\t').size() == 3)) {
    layout.separator = '\t';
    layout.statusColumn = 2;
    layout.minFields = 3;
    layout.description = "UPower charge history (unix time, percent, state; tab-separated)";
    return layout;
  }
  size_t commas = std::count(first.begin(), first.end(), ',');
  size_t semicolons = std::count(first.begin(), first.end(), ';');
  size_t tabs = std::count(first.begin(), first.end(), '\t');
  // The most frequent sign wins: "time;level, %;state" has two semicolons against one comma and is
  // split at ';'. A tie with the comma keeps the comma, and a tie of semicolons and tabs goes to
  // the semicolon.
  if (semicolons > commas && semicolons >= tabs) layout.separator = ';';
  else if (tabs > commas) layout.separator = '\t';
  std::vector<std::string> fields = Split(first, layout.separator);
  int64_t ignored;
  // "1700000000,85" is therefore a row already, while "timestamp,percentage" is a header that
  // ReadOneFile skips.
  layout.header = !ParseTimeField(fields[0], &ignored);
  if (layout.header) {
    // The defaults have to go first: the tests below take a value under 0 to mean that no name has
    // matched yet, which also lets the first of several matching columns win.
    layout.timeColumn = layout.percentColumn = -1;
    for (size_t i = 0; i < fields.size(); ++i) {
      Column c = ColumnFromName(fields[i]);
      if (c == Column::Time && layout.timeColumn < 0) layout.timeColumn = static_cast<int>(i);
      if (c == Column::Percent && layout.percentColumn < 0) layout.percentColumn = static_cast<int>(i);
      if (c == Column::Status && layout.statusColumn < 0) layout.statusColumn = static_cast<int>(i);
    }
    if (layout.timeColumn < 0) layout.timeColumn = 0;
    // An unnamed level goes beside the time: "when,reading" gives time 0 and level 1,
    // "reading,time" gives time 1 and level 0.
    if (layout.percentColumn < 0) layout.percentColumn = layout.timeColumn == 0 ? 1 : 0;
    // An index plus one: time in column 0 and level in column 3 need four fields. The status
    // column is left out, so a row may end before it.
    layout.minFields = std::max(layout.timeColumn, layout.percentColumn) + 1;
    // A header of a single field puts the level in column 1, which the header does not have; its
    // name is then shown as "?".
    std::string cols = "time '" + fields[layout.timeColumn] + "', level '" +
                       (layout.percentColumn < static_cast<int>(fields.size()) ? fields[layout.percentColumn] : "?") +
                       "'";
    if (layout.statusColumn >= 0) cols += ", power source from '" + fields[layout.statusColumn] + "'";
    layout.description = "CSV with a header (" + cols + ")";
    if (Lower(fields[0]) == "timestamp" && fields.size() == 3 && Lower(fields[1]) == "percentage" &&
        Lower(fields[2]) == "status")
      layout.description = "Android battery logger CSV (timestamp, percentage, status)";
    return layout;
  }
  // Without a header: time, level, then the first column that reads as a power source.
  for (size_t i = 2; i < fields.size(); ++i) {
    StatusMeaning m = ReadStatusWord(fields[i]);
    // The test for empty is needed because ReadStatusWord calls an empty field known; a blank cell
    // would otherwise claim the column. A number such as a voltage is not a known word and is
    // passed over.
    if (m.known && !fields[i].empty()) {
      layout.statusColumn = static_cast<int>(i);
      break;
    }
  }
  layout.description = "CSV without a header (time, level";
  if (layout.statusColumn >= 0) layout.description += ", power source in column " + std::to_string(layout.statusColumn + 1);
  layout.description += ")";
  // Changes the description only; the columns found above stay in use.
  if (fields.size() == 5 && layout.statusColumn == 3)
    layout.description = "Android battery_log CSV (unix time, level, voltage, plugged, plug type)";
  return layout;
}

// The order of the result matters: ReadOneFile drops rows older than the last sample kept, across
// files too, so older logs have to come first. A path that does not exist is passed on as a file
// and fails when it is opened.
std::vector<std::string> ExpandPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& p : paths) {
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
      std::vector<std::string> inside;
      for (const auto& entry : std::filesystem::directory_iterator(p, ec))
        if (entry.is_regular_file()) inside.push_back(entry.path().string());
      // The directory iterator promises no order; sorting by name makes each run read the files
      // alike.
      std::sort(inside.begin(), inside.end());
      if (inside.empty()) throw InputError(p, 0, "the folder holds no battery log");
      files.insert(files.end(), inside.begin(), inside.end());
    } else {
      files.push_back(p);
    }
  }
  return files;
}

// Adds one file's rows to the samples already in the log. The lines are gathered first because
// DetectLayout has to see the first real one before a row can be read. A row that cannot be read
// ends the whole reading with an InputError.
void ReadOneFile(BatteryLog* log, int fileIndex) {
  const std::string& path = log->files[fileIndex];
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError(path, 0, "cannot open the battery log");
  std::vector<std::pair<int, std::string>> lines;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (number == 1 && line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF) line = line.substr(3);
    // The file is opened as binary, so the CR of a CRLF line end is still there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    // The line is stored untrimmed: Trim would remove a last tab and with it an empty last field,
    // or the outer quotes of two different fields. The number is kept because skipped lines make
    // it differ from the index.
    lines.emplace_back(number, line);
  }
  if (lines.empty()) throw InputError(path, 0, "the battery log has no rows");
  FileLayout layout = DetectLayout(path, lines);
  log->formats.push_back(layout.description);
  for (size_t i = layout.header ? 1 : 0; i < lines.size(); ++i) {
    int lineNo = lines[i].first;
    std::vector<std::string> fields = Split(lines[i].second, layout.separator);
    if (static_cast<int>(fields.size()) < layout.minFields)
      throw InputError(path, lineNo, "the row has " + std::to_string(fields.size()) + " field(s), " +
                                         std::to_string(layout.minFields) + " expected");
    LogSample s;
    s.line = lineNo;
    s.file = fileIndex;
    if (!ParseTimeField(fields[layout.timeColumn], &s.time))
      throw InputError(path, lineNo, "the time '" + fields[layout.timeColumn] +
                                         "' is neither unix seconds nor an ISO date and time");
    std::string why;
    if (!ParsePercent(fields[layout.percentColumn], &s.percent, &why)) throw InputError(path, lineNo, why);
    // A row may be too short to have this column; it then keeps the source a new LogSample starts
    // with.
    if (layout.statusColumn >= 0 && layout.statusColumn < static_cast<int>(fields.size())) {
      StatusMeaning m = ReadStatusWord(fields[layout.statusColumn]);
      if (!m.known)
        throw InputError(path, lineNo, "the power source '" + fields[layout.statusColumn] +
                                           "' is not a state this reader knows (charging, discharging, "
                                           "full, not_charging, TRUE, FALSE, ...)");
      s.source = m.source;
      s.charging = m.charging;
    }
    // The last sample may come from the file before, so repeated and backward times are also
    // caught where two files meet.
    if (!log->samples.empty()) {
      LogSample& last = log->samples.back();
      if (s.time == last.time) {
        // The later row is the newer reading of the same moment.
        if (log->duplicateTimes++ == 0) log->firstDuplicate = log->Where(last);
        // From here on last names the new row, so the place of the first duplicate has to be noted
        // before this.
        last = s;
        continue;
      }
      if (s.time < last.time) {
        if (log->backwardTimes++ == 0) log->firstBackward = path + ":" + std::to_string(lineNo);
        // The row is counted and left out: of the times 100, 200, 150, 210 the samples keep 100,
        // 200 and 210.
        continue;
      }
    }
    // Only a later time gets here, so the times in samples strictly increase.
    log->samples.push_back(s);
  }
}

// Where the log gives no source, external power is assumed while the level rises and battery
// while it falls; a level that holds keeps the source before it.
void InferSources(BatteryLog* log) {
  std::vector<LogSample>& v = log->samples;
  Source previous = Source::Unknown;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i].source != Source::Unknown) {
      previous = v[i].source;
      continue;
    }
    // Levels 50, 50, 51, 50 without a source give External, External, External, Battery: the first
    // row looks ahead to 51, the second keeps that, and the others follow the change.
    Source guess = previous;
    if (i > 0 && v[i].percent > v[i - 1].percent) guess = Source::External;
    else if (i > 0 && v[i].percent < v[i - 1].percent) guess = Source::Battery;
    // Only the first row can get here, as each row leaves a source in previous; the search ahead
    // therefore runs at most once.
    if (guess == Source::Unknown) {
      // Stays when the level never changes to the end of the log.
      guess = Source::Battery;
      for (size_t j = i + 1; j < v.size(); ++j) {
        if (v[j].percent == v[i].percent) continue;
        guess = v[j].percent > v[i].percent ? Source::External : Source::Battery;
        break;
      }
    }
    v[i].source = guess;
    previous = guess;
    ++log->inferredRows;
  }
}

}  // namespace

BatteryLog ReadBatteryLog(const std::vector<std::string>& paths) {
  BatteryLog log;
  log.files = ExpandPaths(paths);
  for (size_t i = 0; i < log.files.size(); ++i) ReadOneFile(&log, static_cast<int>(i));
  // Counted after repeated and backward rows are gone, so two rows with the same time are not
  // enough.
  if (log.samples.size() < 2)
    throw InputError(log.files.back(), 0, "the battery log needs at least two rows with different times");
  // Has to wait until all files are read, since a row's source may depend on rows in the files
  // before or after it.
  InferSources(&log);
  return log;
}

}  // namespace zendrel
