#include "csv_fields.h"

#include <cctype>

namespace zendrel {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

bool SplitFields(const std::string& line, char sep, std::vector<std::string>* fields) {
  fields->clear();
  std::string field;
  bool quoted = false, wasQuoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == sep) {
      fields->push_back(wasQuoted ? field : Trim(field));
      field.clear();
      wasQuoted = false;
    } else if (c == '"' && Trim(field).empty()) {
      // A quote opens a quoted field only at its start; blanks before it are not part of it.
      field.clear();
      quoted = wasQuoted = true;
    } else if (!wasQuoted || !std::isspace(static_cast<unsigned char>(c))) {
      field += c;
    }
  }
  fields->push_back(wasQuoted ? field : Trim(field));
  return !quoted;
}

std::string NormalName(const std::string& s) {
  std::string out;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    bool blank = std::isspace(u) || c == '_' || c == '-' || c == '.' || c == '(' || c == ')' || c == '"';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += static_cast<char>(std::tolower(u));
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace zendrel
