// A modelled battery log: several days of a phone's use, with charge sessions and a lithium-ion
// charge curve, written as plain CSV. Deterministic for a given seed.
#pragma once

#include <cstdint>
#include <string>

namespace zendrel {

struct ModelOptions {
  int days = 7;
  uint32_t seed = 2003;
  int64_t start = 1772434800;  // 2026-03-02 07:00 UTC, a Monday morning
  int rowSeconds = 120;
};

// The CSV text: a header "time,percent,status", ISO times, status charging, discharging or full.
std::string ModelBatteryLog(const ModelOptions& options);

}  // namespace zendrel
