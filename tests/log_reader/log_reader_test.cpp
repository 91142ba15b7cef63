// The battery-log reader on small files of each shape people bring: what each must read, or the
// message (file and line) it must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "battery_log.h"
#include "csv_fields.h"
#include "shown_time.h"
#include "common/errors.h"
#include "support/case_name.h"

namespace fs = std::filesystem;
using zendrel::BatteryLog;
using zendrel::LogReadOptions;
using zendrel::Source;

namespace {

// Feeds small battery logs to the reader, as bytes in memory or as files in a folder, and checks
// the samples, notes and descriptions or the exact complaint. Two tables drive most of it: Reads
// lists layouts that must be understood, Refuses lists inputs that must throw an InputError naming
// the file and, where one applies, the line. Single tests then cover time zones, restarts across
// gaps and folders of several files. The last test checks rank selection and quantiles over a
// Spool against a sort in memory. Times are mostly written as seconds after kNewYear.
constexpr int64_t kNewYear = 1767225600;  // 2026-01-01T00:00:00Z

using testkit::CaseName;

// Builds reader options from plain strings, an empty one meaning not given. Columns are parsed
// only when there is text, so an empty string leaves the field as LogReadOptions sets it.
LogReadOptions Options(const char* format = "", const char* columns = "", const char* zone = "") {
  LogReadOptions o;
  o.format = format;
  if (*columns) o.columns = zendrel::ParseColumnsOption(columns);
  o.timezone = zone;
  return o;
}

// Puts the byte-order mark first and then gives each character a zero high byte, before it for
// big-endian and after it for little-endian. That is valid UTF-16 only for ASCII input.
std::string Utf16(const std::string& ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    if (bigEndian) out += '\0';
    out += c;
    if (!bigEndian) out += '\0';
  }
  return out;
}

// n rows a minute apart from the new year, each at the level given: past the rows a file's layout is
// decided from.
std::string MinuteRows(int n, const char* level) {
  std::string rows;
  for (int i = 0; i < n; ++i) rows += std::to_string(kNewYear + i * 60) + "," + level + "\n";
  return rows;
}

const std::string kPlain = "time,level\n2026-01-01 00:00:00,50\n2026-01-01 01:00:00,49\n";

struct ReadCase {
  const char* name;
  const char* file;
  std::string bytes;
  LogReadOptions options;
  // Expected number of samples; a header line is not one of them.
  size_t rows;
  int64_t firstTime;
  // Percentages come out as whole numbers: 93,7 in the phone log is expected as 94, and 92,1 as
  // 92.
  int firstPercent, lastPercent;
  // The source of the last row. Charging and fully charged states count as External, whatever
  // their case or punctuation, and a log with no state column counts as Battery.
  Source lastSource;
  const char* format;  // a phrase the file's description holds
};
// A case prints as its row's name, in test listings and failures alike.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class Reads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reads, AsAPersonWouldReadTheFile) {
  const ReadCase& c = GetParam();
  BatteryLog log = zendrel::ReadBatteryLogBytes(c.file, c.bytes, c.options);
  const std::vector<zendrel::LogSample> samples = zendrel::LoadSamples(log);
  // Fatal, because front() and back() below need at least one sample.
  ASSERT_EQ(c.rows, samples.size());
  EXPECT_EQ(c.firstTime, samples.front().time);
  EXPECT_EQ(c.firstPercent, samples.front().percent);
  EXPECT_EQ(c.lastPercent, samples.back().percent);
  EXPECT_EQ(c.lastSource, samples.back().source);
  // The summary kept in the log must agree with the samples loaded back from it.
  EXPECT_EQ(samples.front().time, log.first.time);
  EXPECT_EQ(samples.back().time, log.last.time);
  // One file gives one description, in which the reader says how it understood the layout. The
  // phrase searched for proves the intended rule matched, not another that happens to give the
  // same numbers.
  ASSERT_EQ(1u, log.formats.size());
  EXPECT_NE(std::string::npos, log.formats[0].find(c.format)) << log.formats[0];
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Reads,
    ::testing::Values(
        ReadCase{"upower charge", "history-charge-BAT0.dat",
                 "1767225600\t80.000\tdischarging\n1767229200\t100.000\tfully-charged\n", {}, 2, kNewYear, 80, 100,
                 Source::External, "UPower charge history"},
        ReadCase{"semicolons, decimal commas, day-first, another state header", "phone.csv",
                 "Time;Level;Charging State\n01.01.2026 08:05:37;93,7;Discharging\n"
                 "01.01.2026 09:05:37;92,1;Fully charged\n",
                 {}, 2, kNewYear + 8 * 3600 + 5 * 60 + 37, 94, 92, Source::External,
                 "power source from 'Charging State'"},
        ReadCase{"tab with a header", "log.tsv",
                 "time\tlevel\tstatus\n2026-01-01T00:00:00Z\t50\tCHARGING\n2026-01-01T00:10:00Z\t52\tcharging\n", {},
                 2, kNewYear, 50, 52, Source::External, "tab-separated"},
        ReadCase{"separate date and time columns", "log.csv",
                 "date,time,battery\n2026-01-01,00:00:00,50\n2026-01-01,01:00:00,49\n", {}, 2, kNewYear, 50, 49,
                 Source::Battery, "time 'date' and 'time'"},
        ReadCase{"headerless columns in another order", "log.csv", "29%,1234567,1767225600\n28%,1234000,1767229200\n",
                 {}, 2, kNewYear, 29, 28, Source::Battery, "time column 3, level column 1"},
        ReadCase{"headerless android with a plugged flag", "log.csv",
                 "1767225600,100,4.163,TRUE,1\n1767225720,99,4.1,FALSE,0\n", {}, 2, kNewYear, 100, 99,
                 Source::Battery, "Android battery_log"},
        ReadCase{"quoted fields", "log.csv",
                 "\"time\",\"level\",\"note\"\n\"2026-01-01 00:00:00\",\"50\",\"said \"\"hi\"\", then left\"\n"
                 "\"2026-01-01 01:00:00\",\"49\",\"\"\n",
                 {}, 2, kNewYear, 50, 49, Source::Battery, "level 'level'"},
        ReadCase{"UTF-16 LE", "log.csv", Utf16(kPlain, false), {}, 2, kNewYear, 50, 49, Source::Battery, "UTF-16 LE"},
        ReadCase{"UTF-16 BE", "log.csv", Utf16(kPlain, true), {}, 2, kNewYear, 50, 49, Source::Battery, "UTF-16 BE"},
        ReadCase{"UTF-8 with a BOM", "log.csv", "\xEF\xBB\xBF" + kPlain, {}, 2, kNewYear, 50, 49, Source::Battery,
                 "byte-order mark"},
        ReadCase{"milliseconds", "log.csv", "1767225600000,50\n1767229200000,49\n", {}, 2, kNewYear, 50, 49,
                 Source::Battery, "milliseconds"},
        ReadCase{"local times in a named zone", "log.csv",
                 "time,level\n2026-01-01 01:00:00,50\n2026-07-01 02:00:00,49\n", Options("", "", "Europe/Berlin"), 2,
                 kNewYear, 50, 49, Source::Battery, "CSV with a header"},
        ReadCase{"columns named by option", "log.csv", "a,b,c\n1767225600,x,50\n1767229200,y,49\n",
                 Options("", "time=A,level=3"), 2, kNewYear, 50, 49, Source::Battery, "level 'c'"},
        ReadCase{"levels as fractions of 1", "log.csv",
                 "time,level\n2026-01-01 00:00:00,0.937\n2026-01-01 01:00:00,1\n2026-01-01 02:00:00,0.5\n", {}, 3,
                 kNewYear, 94, 50, Source::Battery, "levels as fractions of 1 (times 100)"},
        ReadCase{"headerless fractions", "log.csv", "1767225600;0,25\n1767229200;0,2\n", {}, 2, kNewYear, 25, 20,
                 Source::Battery, "fractions of 1"},
        ReadCase{"whole levels at 0 and 1 stay percent", "log.csv", "time,level\n1767225600,1\n1767229200,0\n", {},
                 2, kNewYear, 1, 0, Source::Battery, "CSV with a header"},
        ReadCase{"a percent sign keeps decimals below 1 percent", "log.csv",
                 "time,level\n1767225600,0.9%\n1767229200,0.4%\n", {}, 2, kNewYear, 1, 0, Source::Battery,
                 "CSV with a header"},
        ReadCase{"format upower on a file of another name", "bat.dat",
                 "1767225600\t80.000\tdischarging\n1767229200\t79.000\tdischarging\n", Options("upower"), 2, kNewYear,
                 80, 79, Source::Battery, "UPower charge history"}),
    CaseName());

TEST(LogReader, NamedZoneGivesSummerAndWinterOffsets) {
  BatteryLog log = zendrel::ReadBatteryLogBytes(
      "log.csv", "time,level\n2026-01-01 01:00:00,50\n2026-07-01 02:00:00,49\n", Options("", "", "Europe/Berlin"));
  // From 1 January to 1 July 2026 there are 31 + 28 + 31 + 30 + 31 + 30 = 181 days.
  EXPECT_EQ(kNewYear + 181 * 86400, log.last.time);  // 02:00 CEST is midnight UTC
  EXPECT_EQ("Europe/Berlin", log.zone.Name());
  // The offset depends on the moment asked about: one hour ahead of UTC in January, two in July.
  EXPECT_EQ(3600, log.zone.OffsetAt(kNewYear));
  EXPECT_EQ(7200, log.zone.OffsetAt(log.last.time));
}

TEST(LogReader, TheLogsOwnOffsetsComeBeforeTheTimezoneOption) {
  BatteryLog log = zendrel::ReadBatteryLogBytes(
      "log.csv", "time,level\n2026-01-01T01:00:00+01:00,50\n2026-07-01T02:00:00+02:00,49\n",
      Options("", "", "America/New_York"));
  EXPECT_EQ("UTC+01:00/+02:00", log.zone.Name());
  EXPECT_EQ("2026-01-01T01:00:00+01:00", zendrel::ShowTime(log.zone, log.first.time).Iso());
  EXPECT_EQ("2026-07-01T02:00:00+02:00", zendrel::ShowTime(log.zone, log.last.time).Iso());
  EXPECT_EQ("2026-07-01 02:00:00 UTC+01:00/+02:00", zendrel::ShowTime(log.zone, log.last.time).Text());
  EXPECT_EQ("2026-01-01T00:00:00Z", zendrel::ShowTime(zendrel::LocalZone(), kNewYear).Iso());
}

// A local time maps back to the instant the log's own offsets give it: the hour summer time skips
// starts at the change, the hour repeated in autumn is the earlier one, and a jump of more than a
// day between two offsets still maps each reading into its own stretch.
TEST(LogReader, TheLogsOwnOffsetsMapLocalTimesBack) {
  BatteryLog log = zendrel::ReadBatteryLogBytes(
      "log.csv",
      "time,level\n2026-03-29T00:30:00+01:00,50\n2026-03-29T03:30:00+02:00,49\n"
      "2026-10-25T02:30:00+01:00,48\n2026-10-26T00:00:00+14:00,47\n2026-10-26T00:00:00-12:00,46\n");
  const zendrel::LocalZone& zone = log.zone;
  // The offsets change at the rows that first show them.
  const int64_t spring = 1774747800;  // 2026-03-29 01:30 UTC: +01:00 becomes +02:00
  const int64_t autumn = 1792891800;  // 2026-10-25 01:30 UTC: +02:00 becomes +01:00
  struct Case { int64_t local, utc; } cases[] = {
      {spring + 3600 - 1800, spring - 1800},  // before the change, at +01:00
      {spring + 3600 + 1800, spring},         // a reading the change skipped: the change itself
      {spring + 7200 + 1800, spring + 1800},  // after it, at +02:00
      {autumn + 7200 - 1800, autumn - 1800},  // a reading both offsets give: the earlier instant
      {autumn + 3600 + 7200, autumn + 7200},  // after the change back, at +01:00
  };
  for (const Case& c : cases) EXPECT_EQ(c.utc, zone.ToUtc(c.local)) << "local " << c.local;
  // Every instant's own local reading maps back to it, across the day-long jump too.
  for (int64_t t = log.first.time; t <= log.last.time + 86400; t += 1800) {
    const int64_t local = t + zone.OffsetAt(t);
    const int64_t back = zone.ToUtc(local);
    ASSERT_EQ(local, back + zone.OffsetAt(back)) << "instant " << t;
  }
}

// An input that must be refused, with the options it is read under.
struct RefusedCase {
  const char* name;
  const char* file;
  std::string bytes;
  LogReadOptions options;
  const char* message;  // the start of the message, with the file and line
};
// A case prints as its row's name, in test listings and failures alike.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refuses, WithTheFileLineAndReason) {
  const RefusedCase& c = GetParam();
  try {
    zendrel::ReadBatteryLogBytes(c.file, c.bytes, c.options);
    // Without this line a reader that accepted the bad input would let the case pass, since the
    // checks are all in the catch block.
    FAIL() << "read without a complaint";
  } catch (const zendrel::InputError& e) {
    // A position of 0 means the message begins with the expected text; whatever follows it is left
    // free, so a case may give just the start.
    EXPECT_EQ(0u, std::string(e.what()).find(c.message)) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Refuses,
    ::testing::Values(
        RefusedCase{"impossible date", "log.csv", "time,level\n2026-01-01 00:00:00,50\n2026-02-31 00:00:00,49\n", {},
                    "log.csv:3: the date in '2026-02-31 00:00:00' does not exist"},
        RefusedCase{"impossible date without a header", "log.csv", "2026-01-01 00:00:00,50\n2026-02-31 00:00:00,49\n",
                    {}, "log.csv:2: the date in '2026-02-31 00:00:00' does not exist"},
        RefusedCase{"impossible time of day", "log.csv", "time,level\n2026-01-01 00:00:00,50\n2026-01-01 24:10,49\n",
                    {}, "log.csv:3: the time of day in '2026-01-01 24:10' does not exist"},
        RefusedCase{"twenty digits", "log.csv", "time,level\n1767225600,50\n99999999999999999999,49\n", {},
                    "log.csv:3: the time '99999999999999999999' lies outside 1970 to 2100"},
        RefusedCase{"three hundred digits", "log.csv", "time,level\n1767225600,50\n" + std::string(300, '9') + ",49\n",
                    {}, "log.csv:3: the time '999"},
        RefusedCase{"a lone dot", "log.csv", "time,level\n1767225600,50\n.,49\n", {},
                    "log.csv:3: the time '.' is neither unix seconds nor a date and time"},
        RefusedCase{"before 1970", "log.csv", "time,level\n1969-12-31 23:00:00,50\n1970-01-02 00:00:00,49\n", {},
                    "log.csv:2: the time '1969-12-31 23:00:00' lies outside 1970 to 2100"},
        RefusedCase{"upower rate alone", "history-rate-BAT0.dat", "1767225600\t9.000\tdischarging\n", {},
                    "history-rate-BAT0.dat: this is a UPower rate history (watts), not the battery's level"},
        RefusedCase{"upower rate not a number", "history-rate-BAT0.dat", "1767225600\t9.000\tdischarging\n1767225660\tlots\tdischarging\n",
                    {}, "history-rate-BAT0.dat:2: the value 'lots' is not a number"},
        RefusedCase{"upower of no known kind", "history-voltage-BAT0.dat", "1767225600\t4.1\tdischarging\n", {},
                    "history-voltage-BAT0.dat: named like a UPower history but of no kind"},
        RefusedCase{"upower layout under another name", "bat.dat",
                    "1767225600\t9.000\tdischarging\n1767229200\t8.000\tdischarging\n", {},
                    "bat.dat:1: laid out as a UPower history, but its name does not say which"},
        RefusedCase{"unknown columns", "log.csv", "foo,bar\nx,y\n", {},
                    "log.csv:1: found no time column in the header ('foo', 'bar'); expected a delimited file"},
        RefusedCase{"a column option naming nothing", "log.csv", kPlain, Options("", "level=Ladung"),
                    "log.csv:1: --columns level=Ladung: no such column (the header has 'time', 'level')"},
        RefusedCase{"unknown state word", "log.csv",
                    "time,level,state\n2026-01-01 00:00:00,50,sideways\n2026-01-01 01:00:00,49,sideways\n", {},
                    "log.csv:2: the power source 'sideways' is not a state this reader knows"},
        RefusedCase{"open quote", "log.csv", "time,level\n\"2026-01-01 00:00:00,50\n", {},
                    "log.csv:2: a quote opened in the row is never closed"},
        RefusedCase{"NUL bytes", "log.csv", std::string("time,level\n\0\0\0\0", 15), {},
                    "log.csv:2: a NUL byte: this is not a text file"},
        RefusedCase{"endless line", "log.csv", "time,level\n" + std::string(70000, '7'), {},
                    "log.csv:2: a line longer than 65536 bytes"},
        RefusedCase{"a percent level after fractions", "log.csv", "time,level\n" + MinuteRows(20, "0.93") + "1767300000,57\n",
                    {}, "log.csv:22: the level 57 is more than 1, where the first rows of the file give the level as a "
                    "fraction of 1"},
        RefusedCase{"fractions whose decimals come after the first rows", "log.csv",
                    "time,level\n" + MinuteRows(20, "1") + "1767300000,0.937\n1767300060,0.93\n",
                    {}, "log.csv:22: every level of the file lies from 0 to 1 and this one, '0.937', has decimals"},
        RefusedCase{"UTF-16 cut in a character", "log.csv", Utf16(kPlain, false) + "x", {},
                    "log.csv:4: the file ends inside a UTF-16 character"}),
    CaseName());

TEST(LogReader, SplitsQuotedFields) {
  std::vector<std::string> f;
  // One input covers the rules together: spaces around a field are dropped, a doubled quote inside
  // quotes stands for one, a separator inside quotes does not split, and a trailing separator adds
  // an empty last field.
  ASSERT_TRUE(zendrel::SplitFields(" a ,\"b \"\"c\"\"\", \"x,y\" ,", ',', &f));
  EXPECT_EQ((std::vector<std::string>{"a", "b \"c\"", "x,y", ""}), f);
  // A quote still open at the end makes the split fail instead of returning a partial field.
  EXPECT_FALSE(zendrel::SplitFields("a,\"b", ',', &f));
}

// A folder for one test under the build tree.
fs::path Folder(const std::string& name) {
  fs::path p = fs::path(ZEN_BINARY_DIR) / "log_reader" / name;
  // Emptied first, because a folder is read as a whole and a file left by an earlier run would
  // join the log. Each test needs a name of its own for the same reason.
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

void Write(const fs::path& path, const std::string& text) {
  // Binary mode keeps line ends as written. The stream is a temporary, so the file is flushed and
  // closed when the statement ends, before the reader opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// One log row without a header: the time as seconds after kNewYear, the level and the state. Tabs
// give the UPower layout; other tests pass a comma.
std::string Row(int64_t seconds, int percent, const char* state, char sep = '\t') {
  return std::to_string(kNewYear + seconds) + sep + std::to_string(percent) + sep + state + "\n";
}

TEST(LogReader, UPowerFolderTakesTheChargeAsTheLevelAndTheOthersBesideIt) {
  fs::path dir = Folder("upower");
  // Charging to full, a night at 100 % on the charger (no rows: nothing changed), then off the
  // charger for a day, and a gap after which the level is far lower.
  Write(dir / "history-charge-BAT0.dat", Row(0, 90, "charging") + Row(600, 95, "charging") +
                                             Row(1200, 100, "fully-charged") + Row(30000, 100, "fully-charged") +
                                             Row(30600, 99, "discharging") + Row(90000, 60, "discharging"));
  // The rate history shares the last charge row's time, with a value in watts.
  Write(dir / "history-rate-BAT0.dat", Row(0, 12, "charging") + Row(90000, 9, "discharging"));
  Write(dir / "history-time-empty-BAT0.dat", Row(30600, 36000, "discharging"));
  BatteryLog log = zendrel::ReadBatteryLog({dir.string()});
  std::vector<zendrel::LogSample> samples = zendrel::LoadSamples(log);
  // Six samples are the six charge rows; the rate and time rows add none, although some fall at
  // the same times.
  ASSERT_EQ(6u, samples.size());
  EXPECT_EQ(100, samples[3].percent);
  EXPECT_EQ(60, samples.back().percent);
  ASSERT_EQ(2u, log.extras.size());
  EXPECT_EQ("UPower rate history (watts)", log.extras[0].what);
  // Both files have a row at 90000. The rate's last value must still be 9 watts, not the level of
  // 60, so rows of equal time are not mixed between files.
  EXPECT_EQ(9.0, log.extras[0].points.At(log.extras[0].points.Count() - 1).value);
  EXPECT_EQ("s", log.extras[1].unit);
  // The plateau is the device on; the fall of 39 points with no row between is the device off.
  EXPECT_TRUE(log.onChange);
  // Sample 3 comes 28800 seconds after the one before it, but the level stayed at 100. Sample 5
  // comes 59400 seconds later and has dropped from 99 to 60.
  EXPECT_FALSE(samples[3].offBefore);
  EXPECT_TRUE(samples[5].offBefore);
  EXPECT_NE(std::string::npos, log.restartRule.find("on change (UPower)")) << log.restartRule;

  LogReadOptions manual;
  // A gap set by hand replaces the on-change rule: 28800 seconds is more than 3600, so the plateau
  // now counts as a restart although the level did not move.
  manual.restartGap = 3600;
  log = zendrel::ReadBatteryLog({dir.string()}, manual);
  EXPECT_TRUE(zendrel::LoadSamples(log)[3].offBefore);
  // Zero turns restarts off altogether, even for the fall to 60.
  manual.restartGap = 0;
  log = zendrel::ReadBatteryLog({dir.string()}, manual);
  for (const auto& s : zendrel::LoadSamples(log)) EXPECT_FALSE(s.offBefore);
}

TEST(LogReader, PeriodicLogRestartsAcrossAnyLongGap) {
  std::string text;
  // Rows every 120 seconds for an hour, falling from 80 to 77, then nothing until 10800, where the
  // next loop resumes at 77. The level is the same on both sides, so only the break in the steady
  // rhythm can mark the restart.
  for (int t = 0; t <= 3600; t += 120) text += Row(t, 80 - t / 1200, "FALSE", ',');
  for (int t = 10800; t <= 14400; t += 120) text += Row(t, 77 - (t - 10800) / 1200, "FALSE", ',');
  BatteryLog log = zendrel::ReadBatteryLogBytes("log.csv", text);
  EXPECT_FALSE(log.onChange);
  size_t restarts = 0;
  // Adds the flags up as 0 or 1; the two-hour gap must be the one restart found.
  for (const auto& s : zendrel::LoadSamples(log)) restarts += s.offBefore;
  EXPECT_EQ(1u, restarts);
}

// A gap of more than a week that is not a restart makes the replay long: the reader says so,
// naming the row after it; the same gap taken as a restart, or a shorter one, says nothing.
TEST(LogReader, LongGapTheDeviceStaysOnThroughIsNoted) {
  const std::string text = Row(0, 80, "FALSE", ',') + Row(600, 79, "FALSE", ',') + Row(600 + 8 * 86400, 79, "FALSE", ',');
  LogReadOptions never;
  // With restarts off, the device counts as on through the whole gap, which is the condition for
  // the note.
  never.restartGap = 0;
  BatteryLog log = zendrel::ReadBatteryLogBytes("log.csv", text, never);
  ASSERT_EQ(1u, log.notes.size());
  // The same text is kept in both places: in the list of notes and in a field of its own.
  EXPECT_EQ(log.longGapNote, log.notes[0]);
  EXPECT_NE(std::string::npos, log.longGapNote.find("log.csv:3: the gap of 8d 0h")) << log.longGapNote;
  EXPECT_NE(std::string::npos, log.longGapNote.find("--restart-gaps")) << log.longGapNote;

  EXPECT_TRUE(zendrel::ReadBatteryLogBytes("log.csv", text).longGapNote.empty()) << "a restart by the default rule";
  // The same rows with a gap of six days, below the limit of a week, so no note is due even with
  // restarts off.
  const std::string week = Row(0, 80, "FALSE", ',') + Row(600, 79, "FALSE", ',') + Row(600 + 6 * 86400, 79, "FALSE", ',');
  EXPECT_TRUE(zendrel::ReadBatteryLogBytes("log.csv", week, never).longGapNote.empty()) << "under a week";
}

TEST(LogReader, FractionsOfOneAreNoted) {
  BatteryLog log = zendrel::ReadBatteryLogBytes("log.csv", "time,level\n1767225600,0.937\n1767229200,0.93\n");
  ASSERT_EQ(1u, log.notes.size());
  EXPECT_EQ("log.csv: the levels are fractions of 1 ('0.937' on the first row), read as percent: times 100",
            log.notes[0]);
}

TEST(LogReader, EmptyFileInAFolderIsNotedAndLeftOut) {
  fs::path dir = Folder("empty");
  Write(dir / "a.csv", "");
  Write(dir / "b.csv", kPlain);
  BatteryLog log = zendrel::ReadBatteryLog({dir.string()});
  // Both samples come from b.csv; the empty file is no error as long as another file has rows.
  EXPECT_EQ(2u, log.samples.Count());
  ASSERT_EQ(1u, log.notes.size());
  EXPECT_NE(std::string::npos, log.notes[0].find("a.csv: the file holds no rows, left out"));
  // The file index still counts the file that was left out: a.csv takes 0, so the first sample
  // belongs to file 1.
  EXPECT_EQ(1, log.first.file);
}

TEST(LogReader, RefusesWhatIsNotAFileOrAFolder) {
  try {
    // This device never reaches an end when read, so it has to be refused by its kind before any
    // reading starts.
    zendrel::ReadBatteryLog({"/dev/zero"});
    FAIL();
  } catch (const zendrel::InputError& e) {
    EXPECT_EQ("/dev/zero: is not a regular file or a folder, so it is not read as a battery log",
              std::string(e.what()));
  }
}

TEST(LogReader, UnknownZoneIsAUsageError) {
  // A zone that does not exist is a mistake in the options, not in the log, so it is reported as a
  // UsageError and not as an InputError.
  EXPECT_THROW(zendrel::ReadBatteryLogBytes("log.csv", kPlain, Options("", "", "Mars/Olympus")),
               zendrel::UsageError);
}

}  // namespace

// The exact rank of a spooled value against a sort in memory: spread values, many equal ones (more
// than the selection loads at once), negatives and zeros.
TEST(Spool, ValueAtRankIsTheSortedValue) {
  std::vector<double> values;
  for (int i = 0; i < 70000; ++i) values.push_back(0.25);
  // The remainders run through all 1000 values, so this gives 1000 different numbers from -20 to
  // about 122.7, each 90 times.
  for (int i = 0; i < 90000; ++i) values.push_back(std::fmod(i * 7919.0, 1000.0) / 7.0 - 20);
  values.push_back(0.0);
  // The two zeros compare equal, so their order in either sort does not affect the checks.
  values.push_back(-0.0);
  values.push_back(1e300);
  zendrel::Spool<double> spool;
  for (double v : values) spool.Append(v);
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  // The ranks fall on each side of the equal run and in it: 12782 values lie below 0.25, so its
  // 70000 copies fill ranks 12782 to 82781. Rank 80000 is inside, 5000 below, 100000 above, and
  // the last rank is 1e300.
  for (uint64_t k : {uint64_t{0}, uint64_t{1}, uint64_t{5000}, uint64_t{80000}, uint64_t{100000},
                     uint64_t{sorted.size() - 1}})
    EXPECT_EQ(sorted[k], zendrel::ValueAtRank(spool, k)) << "rank " << k;
  // With 160003 values the rank is 0.9 * 160002 = 144001.8, so the quantile lies eight tenths of
  // the way from the value at rank 144001 to the next.
  const double rank = 0.9 * static_cast<double>(sorted.size() - 1);
  const size_t low = static_cast<size_t>(rank);
  EXPECT_EQ(sorted[low] + (sorted[low + 1] - sorted[low]) * (rank - static_cast<double>(low)),
            zendrel::SpoolQuantile(spool, 0.9));
  // An empty spool has no quantile and answers NaN, which compares unequal to everything, so isnan
  // is used.
  EXPECT_TRUE(std::isnan(zendrel::SpoolQuantile(zendrel::Spool<double>(), 0.5)));
}

// Columns beside the level are carried to the report by what their header names, in the unit it
// gives; a value that is not a number is left out, not refused. Daily files share one series each.
TEST(LogReader, VoltageTemperatureCurrentAndEnergyColumnsAreCarriedBesideTheLevel) {
  fs::path dir = Folder("extras");
  const std::string header = "time,level,status,Voltage (mV),battery_temp,current_now [uA],energy\n";
  Write(dir / "day-1.csv", header + "1767225600,80,discharging,4012,31.5,-350,12.1\n"
                                    "1767225660,79,discharging,,31.6,-340,12.0\n");
  Write(dir / "day-2.csv", header + "1767312000,70,charging,4100,33.0,900,11.0\n");
  BatteryLog log = zendrel::ReadBatteryLog({dir.string()});
  ASSERT_EQ(4u, log.extras.size());
  const char* what[] = {"voltage (mV)", "temperature (\u00b0C)", "current (uA)", "energy (Wh)"};
  const uint64_t points[] = {2, 3, 3, 3};  // the blank voltage left out
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(what[i], log.extras[i].what);
    EXPECT_EQ(points[i], log.extras[i].points.Count()) << what[i];
  }
  EXPECT_EQ(4100.0, log.extras[0].points.At(1).value);
  EXPECT_EQ(1767312000, log.extras[0].points.At(1).time);
  EXPECT_NE(std::string::npos, log.formats[0].find("voltage (mV) from 'Voltage (mV)'")) << log.formats[0];

  // The Android battery_log layout has no header: its third column is the voltage.
  log = zendrel::ReadBatteryLogBytes("battery_log.csv", "1317150226,100,4.163,TRUE,1\n1317150346,99,4.15,FALSE,0\n");
  ASSERT_EQ(1u, log.extras.size());
  EXPECT_EQ("voltage (V)", log.extras[0].what);
  EXPECT_EQ(4.15, log.extras[0].points.At(1).value);
}
