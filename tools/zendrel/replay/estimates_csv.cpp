#include "replay/estimates_csv.h"

#include "common/errors.h"
#include "shown_time.h"

namespace zendrel {
namespace {

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos && (text.empty() || (text.front() != ' ' && text.back() != ' ')))
    return text;
  std::string q = "\"";
  for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

}  // namespace

EstimatesCsv::EstimatesCsv(const std::string& path, const LocalZone& zone) : path_(path), zone_(zone) {
  if (path_.empty()) return;
  out_.open(path_, std::ios::trunc);
  if (!out_) throw InputError(path_, 0, "cannot write");
  out_ << "time,elapsed_s,percent,power_source,estimate_s,time_text,charge_rate_s_per_pct,discharge_rate_s_per_pct,"
          "frame,next_"
       << kNextLevels << "_levels_s\n";
}

void EstimatesCsv::Write(const ReplayRow& r, int64_t elapsed, const std::string& timeText, const std::string& frame) {
  if (path_.empty()) return;
  out_ << ShowTime(zone_, r.time).Iso() << ',' << elapsed << ',' << r.percent << ','
       << (r.source == Source::External ? "external" : "battery") << ',' << r.estimate << ',' << CsvField(timeText)
       << ',' << r.chargeRate << ',' << r.dischargeRate << ',' << frame << ',';
  // Only a banded plug-in answers for the levels ahead, and only once it has learned them.
  if (r.nextLevelsKnown) out_ << r.nextLevels;
  out_ << '\n';
}

void EstimatesCsv::Close() {
  if (!path_.empty()) CloseOutput(out_, path_, "cannot write");
}

}  // namespace zendrel
