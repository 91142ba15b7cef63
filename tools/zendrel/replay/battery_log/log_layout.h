// What a battery log file is: one of UPower's histories, known by its name, or a delimited file
// whose columns are found by their header or, without one, by what they hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battery_log.h"

namespace zendrel {

enum class UPowerKind { None, Charge, Rate, TimeFull, TimeEmpty, Unrecognised };

// UPower names its files history-<kind>-<device>.dat; a history-*.dat of another kind is Unrecognised.
UPowerKind UPowerKindOf(const std::string& fileName);
// "charge history (percent)", "rate history (watts)", ...
const char* UPowerKindText(UPowerKind kind);
const char* UPowerKindUnit(UPowerKind kind);

struct NumberedLine {
  uint64_t number = 0;
  std::string text;
};

// A column beside the level that the report plots as it stands: voltage, temperature, current, energy.
struct ExtraColumn {
  int column = -1;
  std::string what;  // "voltage (V)"
  std::string unit;  // "V"
};

struct FileLayout {
  UPowerKind upower = UPowerKind::None;  // None: a delimited file
  char separator = ',';
  bool header = false;
  int time = -1, date = -1, level = -1, state = -1;  // columns from 0; date: a separate date column
  size_t minFields = 2;
  std::vector<ExtraColumn> extras;
  std::string description;
};

// Decides the layout of the file at path from its first rows (blank and comment lines left out).
// Throws InputError with the file and line when the file is none of the shapes the reader knows.
FileLayout DetectLayout(const std::string& path, const std::vector<NumberedLine>& firstRows,
                        const LogReadOptions& options);

}  // namespace zendrel
