#include "log_layout.h"

#include <algorithm>
#include <filesystem>

#include "csv_fields.h"
#include "common/errors.h"
#include "log_values.h"
#include "time_field.h"

namespace zendrel {

UPowerKind UPowerKindOf(const std::string& fileName) {
  struct Prefix {
    const char* text;
    UPowerKind kind;
  };
  static const Prefix kPrefixes[] = {{"history-charge-", UPowerKind::Charge},
                                     {"history-rate-", UPowerKind::Rate},
                                     {"history-time-full-", UPowerKind::TimeFull},
                                     {"history-time-empty-", UPowerKind::TimeEmpty}};
  for (const Prefix& p : kPrefixes)
    if (fileName.rfind(p.text, 0) == 0) return p.kind;
  bool dat = fileName.size() > 4 && fileName.compare(fileName.size() - 4, 4, ".dat") == 0;
  return dat && fileName.rfind("history-", 0) == 0 ? UPowerKind::Unrecognised : UPowerKind::None;
}

const char* UPowerKindText(UPowerKind kind) {
  switch (kind) {
    case UPowerKind::Charge: return "UPower charge history (percent)";
    case UPowerKind::Rate: return "UPower rate history (watts)";
    case UPowerKind::TimeFull: return "UPower time-to-full history (seconds)";
    case UPowerKind::TimeEmpty: return "UPower time-to-empty history (seconds)";
    default: return "not a UPower history";
  }
}

const char* UPowerKindUnit(UPowerKind kind) {
  switch (kind) {
    case UPowerKind::Charge: return "%";
    case UPowerKind::Rate: return "W";
    default: return "s";
  }
}

namespace {

const char kKindsExpected[] =
    "UPower's history-charge-*.dat, history-rate-*.dat, history-time-full-*.dat or history-time-empty-*.dat";

bool NameIn(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

bool IsFullTimeName(const std::string& n) {
  return NameIn(n, {"timestamp", "time stamp", "datetime", "date time", "date and time", "unix", "unix time",
                    "unixtime", "epoch", "ts", "time utc", "local time", "logged at", "recorded at"});
}
bool IsDateName(const std::string& n) { return NameIn(n, {"date", "day"}); }
bool IsClockName(const std::string& n) { return NameIn(n, {"time", "clock", "time of day", "hour"}); }
bool IsLevelName(const std::string& raw) {
  std::string n = NormalName(raw);
  if (raw.find('%') != std::string::npos) return true;
  return NameIn(n, {"percent", "percentage", "level", "battery level", "battery", "battery percent",
                    "battery percentage", "capacity", "charge", "charge level", "soc", "state of charge", "pct",
                    "value", "batt", "battery charge"});
}
bool IsStateName(const std::string& n) {
  return NameIn(n, {"status", "state", "charging state", "charging status", "charge state", "charge status",
                    "battery status", "battery state", "plugged", "plug", "plugged in", "charging", "is charging",
                    "charger", "ac", "power", "power source", "power state", "source", "online", "plug state"});
}

// The separator that splits the first rows into the same number (two or more) of fields, the most;
// on a tie tab, then ';' (a ',' may be a decimal comma there).
char ChooseSeparator(const std::vector<NumberedLine>& rows) {
  char best = ',';
  size_t bestCount = 0;
  std::vector<std::string> fields;
  for (char sep : {'\t', ';', ','}) {
    size_t count = 0;
    bool same = true;
    for (size_t i = 0; i < rows.size() && i < 5; ++i) {
      SplitFields(rows[i].text, sep, &fields);
      if (i == 0) count = fields.size();
      else if (fields.size() != count) same = false;
    }
    if (same && count >= 2 && count > bestCount) {
      best = sep;
      bestCount = count;
    }
  }
  return best;
}

bool IsNumber(const std::string& s) {
  double v;
  std::string why;
  return ParseLevel(s, &v, &why) || (s.find_first_of("0123456789") != std::string::npos &&
                                      s.find_first_not_of("0123456789.,+-eE% ") == std::string::npos);
}

bool IsDateOnly(const std::string& s) {
  TimeReading r;
  std::string why;
  return s.find(' ') == std::string::npos && s.find('T') == std::string::npos &&
         ParseTimeField(s + " 00:00", LocalZone(), &r, &why);
}

bool IsClockOnly(const std::string& s) {
  TimeReading r;
  std::string why;
  return !s.empty() && s.find_first_of("-/.") == std::string::npos &&
         ParseTimeField("2000-01-01 " + s, LocalZone(), &r, &why);
}

// What the sampled values of each column hold: a trait holds when the first row and at least half
// of the rows show it, so that one bad value is refused at its own row rather than hiding its column.
struct ColumnTraits {
  bool time = false, date = false, clock = false, level = false, percentSign = false, state = false;
};

std::vector<ColumnTraits> Traits(const std::vector<std::vector<std::string>>& rows, size_t columns) {
  std::vector<ColumnTraits> traits(columns);
  for (size_t c = 0; c < columns; ++c) {
    size_t time = 0, date = 0, clock = 0, level = 0, state = 0;
    bool first[5] = {};
    for (size_t r = 0; r < rows.size(); ++r) {
      const std::string v = c < rows[r].size() ? rows[r][c] : "";
      double value;
      std::string why;
      bool is[5] = {LooksLikeTime(v), IsDateOnly(v), IsClockOnly(v), ParseLevel(v, &value, &why),
                    !v.empty() && ReadStateWord(v).known};
      if (r == 0) std::copy(is, is + 5, first);
      time += is[0], date += is[1], clock += is[2], level += is[3], state += is[4];
      traits[c].percentSign = traits[c].percentSign || v.find('%') != std::string::npos;
    }
    auto holds = [&](bool atFirst, size_t count) { return atFirst && 2 * count >= rows.size(); };
    traits[c].time = holds(first[0], time);
    traits[c].date = holds(first[1], date);
    traits[c].clock = holds(first[2], clock);
    traits[c].level = holds(first[3], level);
    traits[c].state = holds(first[4], state);
  }
  return traits;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The columns of a header that name a voltage, a temperature, a current or an energy, with the
// unit the header gives in brackets ("Voltage (mV)") or the usual one.
std::vector<ExtraColumn> ExtraColumns(const std::vector<std::string>& header, const FileLayout& l) {
  struct Quantity {
    const char* stem;
    const char* name;
    const char* unit;
  };
  static const Quantity kQuantities[] = {
      {"volt", "voltage", "V"}, {"temp", "temperature", "\u00b0C"}, {"current", "current", "mA"}, {"energy", "energy", "Wh"}};
  std::vector<ExtraColumn> extras;
  for (size_t i = 0; i < header.size(); ++i) {
    const int c = static_cast<int>(i);
    if (c == l.time || c == l.date || c == l.level || c == l.state) continue;
    const std::string n = NormalName(header[i]);
    for (const Quantity& q : kQuantities) {
      if (n.find(q.stem) == std::string::npos) continue;
      std::string unit = q.unit;
      const size_t open = header[i].find_first_of("([");
      const size_t close = header[i].find_first_of(")]", open);
      if (open != std::string::npos && close != std::string::npos && close > open + 1)
        unit = header[i].substr(open + 1, close - open - 1);
      extras.push_back({c, std::string(q.name) + " (" + unit + ")", unit});
      break;
    }
  }
  return extras;
}

// A column given by --columns: a header name (without regard to case) or a number from 1.
int ResolveColumn(const std::string& option, const std::string& want, const std::vector<std::string>& header,
                  const std::string& path, uint64_t line) {
  if (!want.empty() && want.find_first_not_of("0123456789") == std::string::npos) {
    int n = std::stoi(want.substr(0, 6));
    if (n >= 1) return n - 1;
  }
  for (size_t i = 0; i < header.size(); ++i)
    if (NormalName(header[i]) == NormalName(want)) return static_cast<int>(i);
  std::string names;
  for (const std::string& h : header) names += (names.empty() ? "" : ", ") + Quoted(h);
  throw InputError(path, static_cast<int64_t>(line),
                   "--columns " + option + "=" + want + ": " +
                       (header.empty() ? std::string("the file has no header; give the column's number from 1")
                                       : "no such column (the header has " + names + ")"));
}

std::string ColumnName(const FileLayout& l, int column, const std::vector<std::string>& header) {
  if (l.header && column < static_cast<int>(header.size())) return Quoted(header[column]);
  return "column " + std::to_string(column + 1);
}

std::string SeparatorName(char sep) {
  return sep == '\t' ? "tab-separated" : sep == ';' ? "';'-separated" : "','-separated";
}

bool IsUPowerState(const std::string& s) {
  return NameIn(s, {"unknown", "charging", "discharging", "empty", "fully-charged", "pending-charge",
                    "pending-discharge"});
}

FileLayout UPowerLayout(UPowerKind kind) {
  FileLayout l;
  l.upower = kind;
  l.separator = '\t';
  l.time = 0;
  l.level = 1;
  l.state = 2;
  l.minFields = 3;
  l.description = std::string(UPowerKindText(kind)) + ": unix time, value, state; tab-separated";
  return l;
}

// A UPower history known by its name or by --format upower: its layout is fixed. False for a
// delimited file.
bool UPowerByName(const std::string& path, const LogReadOptions& options, FileLayout* l) {
  const UPowerKind kind = UPowerKindOf(std::filesystem::path(path).filename().string());
  if (options.format == "upower") {
    if (kind == UPowerKind::Unrecognised)
      throw InputError(path, 0, "the name says no UPower history kind; expected " + std::string(kKindsExpected));
    *l = UPowerLayout(kind == UPowerKind::None ? UPowerKind::Charge : kind);
    return true;
  }
  if (!options.format.empty()) return false;
  if (kind == UPowerKind::Unrecognised)
    throw InputError(path, 0, "named like a UPower history but of no kind this reader knows; expected " +
                                  std::string(kKindsExpected));
  if (kind == UPowerKind::None) return false;
  *l = UPowerLayout(kind);
  return true;
}

// The first rows split at the chosen separator; a first row of names (none reads as a time or a
// number) is taken off as the header.
std::vector<std::vector<std::string>> SplitRows(const std::vector<NumberedLine>& firstRows, FileLayout* l,
                                                std::vector<std::string>* header) {
  l->separator = ChooseSeparator(firstRows);
  std::vector<std::vector<std::string>> rows;
  for (const NumberedLine& r : firstRows) {
    rows.emplace_back();
    SplitFields(r.text, l->separator, &rows.back());
  }
  const std::vector<std::string>& first = rows.front();
  l->header = std::none_of(first.begin(), first.end(),
                           [](const std::string& f) { return !f.empty() && (LooksLikeTime(f) || IsNumber(f)); }) &&
              std::any_of(first.begin(), first.end(), [](const std::string& f) { return !f.empty(); });
  if (l->header) {
    *header = first;
    rows.erase(rows.begin());
  }
  return rows;
}

// A rate or time history laid out as UPower writes it must not be read as the level; a logger's
// tab-separated text of the same shape is pointed to --format csv.
void RefuseUnnamedUPower(const std::string& path, uint64_t firstLine, const FileLayout& l, size_t columns,
                         const std::vector<std::vector<std::string>>& rows, const LogReadOptions& options) {
  if (!l.header && options.format.empty() && l.separator == '\t' && columns == 3 && !rows.empty() &&
      rows[0][0].find_first_not_of("0123456789") == std::string::npos && IsUPowerState(rows[0][2])) {
    // UPower writes its values as bare numbers: a level with '%' is a logger's delimited text.
    if (!rows[0][1].empty() && rows[0][1].back() == '%')
      throw InputError(path, static_cast<int64_t>(firstLine),
                       "laid out like a UPower history, but its levels carry '%', which UPower never writes: give "
                       "--format csv to read it as tab-separated text (unix time, level, state)");
    throw InputError(path, static_cast<int64_t>(firstLine),
                     "laid out as a UPower history, but its name does not say which (" + std::string(kKindsExpected) +
                         "); a rate or time history must not be read as the level, so keep UPower's name or give "
                         "--format upower for a charge history");
  }
}

// The columns by the header's names: a full time, else a date and a clock, and the level and state.
void ColumnsFromHeader(const std::vector<std::string>& header, FileLayout* l) {
  int fullTime = -1, date = -1, clock = -1;
  for (size_t i = 0; i < header.size(); ++i) {
    const std::string n = NormalName(header[i]);
    const int c = static_cast<int>(i);
    if (IsFullTimeName(n) && fullTime < 0) fullTime = c;
    if (IsDateName(n) && date < 0) date = c;
    if (IsClockName(n) && clock < 0) clock = c;
    if (IsLevelName(header[i]) && l->level < 0) l->level = c;
    if (IsStateName(n) && l->state < 0) l->state = c;
  }
  if (fullTime >= 0) {
    l->time = fullTime;
  } else if (date >= 0 && clock >= 0) {
    l->date = date;
    l->time = clock;
  } else {
    l->time = clock >= 0 ? clock : date;
  }
}

// The columns of a file without a header by what their values hold: the first time (or a date
// beside a clock), a level with '%' before one without, the first state.
void ColumnsFromValues(const std::vector<std::vector<std::string>>& rows, size_t columns, FileLayout* l) {
  const std::vector<ColumnTraits> traits = Traits(rows, columns);
  for (size_t c = 0; c < columns && l->time < 0; ++c) {
    if (traits[c].time) l->time = static_cast<int>(c);
    else if (traits[c].date && c + 1 < columns && traits[c + 1].clock) l->date = static_cast<int>(c), l->time = static_cast<int>(c + 1);
  }
  auto taken = [&](size_t c) { return static_cast<int>(c) == l->time || static_cast<int>(c) == l->date; };
  for (size_t c = 0; c < columns && l->level < 0; ++c)
    if (!taken(c) && traits[c].level && traits[c].percentSign) l->level = static_cast<int>(c);
  for (size_t c = 0; c < columns && l->level < 0; ++c)
    if (!taken(c) && traits[c].level) l->level = static_cast<int>(c);
  for (size_t c = 0; c < columns && l->state < 0; ++c)
    if (!taken(c) && static_cast<int>(c) != l->level && traits[c].state) l->state = static_cast<int>(c);
}

// --columns names win over what was found.
void ApplyColumnChoice(const std::string& path, uint64_t firstLine, const std::vector<std::string>& header,
                       const ColumnChoice& want, FileLayout* l) {
  if (!want.time.empty()) l->time = ResolveColumn("time", want.time, header, path, firstLine), l->date = -1;
  if (!want.date.empty()) l->date = ResolveColumn("date", want.date, header, path, firstLine);
  if (!want.level.empty()) l->level = ResolveColumn("level", want.level, header, path, firstLine);
  if (want.state == "none") l->state = -1;
  else if (!want.state.empty()) l->state = ResolveColumn("state", want.state, header, path, firstLine);
}

// A file without a time or a level column is refused, naming what was looked for.
void RefuseMissingColumns(const std::string& path, const std::vector<NumberedLine>& firstRows,
                          const std::vector<std::vector<std::string>>& rows, const std::vector<std::string>& header,
                          const FileLayout& l) {
  const uint64_t firstLine = firstRows.front().number;
  auto expected = [&](const char* what) {
    std::string names;
    for (const std::string& h : header) names += (names.empty() ? "" : ", ") + Quoted(h);
    return InputError(path, static_cast<int64_t>(firstLine),
                      std::string("found no ") + what +
                          (l.header ? " column in the header (" + names + ")"
                                    : " column in the rows of this file without a header") +
                          "; expected a delimited file (',', ';' or tab) with a time (unix seconds or a date "
                          "and time) and a level from 0 to 100, or " +
                          kKindsExpected + "; name the columns with --columns time=...,level=...");
  };
  if (l.time < 0 && !l.header) {
    // A column of dates with one impossible among them is refused for that date, not as no time.
    for (size_t r = 0; r < rows.size(); ++r) {
      for (const std::string& v : rows[r]) {
        TimeReading t;
        std::string why;
        if (!ParseTimeField(v, LocalZone(), &t, &why) && why.find("' is neither") == std::string::npos)
          throw InputError(path, static_cast<int64_t>(firstRows[r].number), why);
      }
    }
  }
  if (l.time < 0) throw expected("time");
  if (l.level < 0) throw expected("level");
}

// The file's description for the report's notes: its kind, separator and columns.
std::string Description(const FileLayout& l, const std::vector<std::string>& header, size_t columns) {
  std::string cols = "time " + (l.date >= 0 ? ColumnName(l, l.date, header) + " and " : std::string()) +
                     ColumnName(l, l.time, header) + ", level " + ColumnName(l, l.level, header);
  cols += l.state >= 0 ? ", power source from " + ColumnName(l, l.state, header) : ", no power-source column";
  if (l.header && header.size() == 3 && NormalName(header[0]) == "timestamp" &&
      NormalName(header[1]) == "percentage" && NormalName(header[2]) == "status")
    return "Android battery logger CSV (timestamp, percentage, status)";
  if (!l.header && columns == 5 && l.time == 0 && l.level == 1 && l.state == 3)
    return "Android battery_log CSV (unix time, level, voltage, plugged, plug type)";
  return std::string(l.header ? "CSV with a header" : "CSV without a header") + ", " + SeparatorName(l.separator) +
         " (" + cols + ")";
}

}  // namespace

FileLayout DetectLayout(const std::string& path, const std::vector<NumberedLine>& firstRows,
                        const LogReadOptions& options) {
  FileLayout l;
  if (UPowerByName(path, options, &l)) return l;
  const uint64_t firstLine = firstRows.front().number;
  std::vector<std::string> header;
  const std::vector<std::vector<std::string>> rows = SplitRows(firstRows, &l, &header);
  const size_t columns = l.header ? header.size() : rows.front().size();
  RefuseUnnamedUPower(path, firstLine, l, columns, rows, options);
  if (l.header) ColumnsFromHeader(header, &l);
  else ColumnsFromValues(rows, columns, &l);
  ApplyColumnChoice(path, firstLine, header, options.columns, &l);
  RefuseMissingColumns(path, firstRows, rows, header, l);
  l.minFields = static_cast<size_t>(std::max({l.time, l.level, l.date})) + 1;
  l.description = Description(l, header, columns);
  // The voltage, temperature, current and energy columns the report plots beside the level.
  if (l.header) l.extras = ExtraColumns(header, l);
  if (!l.header && columns == 5 && l.time == 0 && l.level == 1 && l.state == 3)
    l.extras.push_back({2, "voltage (V)", "V"});
  for (const ExtraColumn& x : l.extras) l.description += ", " + x.what + " from " + ColumnName(l, x.column, header);
  return l;
}

}  // namespace zendrel
