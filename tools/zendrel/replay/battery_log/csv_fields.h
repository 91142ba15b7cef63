// One row of a delimited file split into its fields.
#pragma once

#include <string>
#include <vector>

namespace zendrel {

// Splits at sep, outside double quotes; a quoted field loses its quotes and reads "" as one quote.
// Fields are trimmed of surrounding blanks. False when a quote is left open.
bool SplitFields(const std::string& line, char sep, std::vector<std::string>* fields);

std::string Trim(const std::string& s);
// Lower case, '_' '-' '.' '(' ')' as blanks, runs of blanks as one: "Charging_State" -> "charging state".
std::string NormalName(const std::string& s);

}  // namespace zendrel
