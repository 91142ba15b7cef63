// estimates.csv: a row after every paint and information request, written as the replay makes it
// so that a long log's rows are never held whole.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "replay/replay_row.h"
#include "time_field.h"

namespace zendrel {

class EstimatesCsv {
 public:
  // An empty path writes nothing. Throws InputError when the file cannot be made. Times are written
  // in the replay's zone, with the offset in force at each.
  EstimatesCsv(const std::string& path, const LocalZone& zone);
  void Write(const ReplayRow& row, int64_t elapsed, const std::string& timeText, const std::string& frame);
  // Throws InputError when the rows did not all reach the disk.
  void Close();

 private:
  std::string path_;
  const LocalZone zone_;
  std::ofstream out_;
};

}  // namespace zendrel
