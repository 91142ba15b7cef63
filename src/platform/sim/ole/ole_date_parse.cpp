// VarDateFromStr for the device's one locale, en-US: month before day, 12- or 24-hour times,
// English month names, and ISO year-first dates.
#include <cctype>
#include <ctime>
#include <string>
#include <vector>

#include "ole_calendar.h"
#include "platform.h"

using namespace cesim_ole;

namespace {

enum class Kind { Number, Word, Colon, DateSeparator, Comma };

struct Token {
  explicit Token(Kind k) : kind(k) {}
  Kind kind;
  uint64_t value = 0;  // numbers; saturates, so an absurd year still reads as too large
  int digits = 0;
  std::string word;    // lower case
  bool used = false;
};

bool Tokenize(const OLECHAR* text, std::vector<Token>* tokens) {
  for (const OLECHAR* p = text; *p != 0;) {
    const OLECHAR c = *p;
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
      ++p;
    } else if (c >= u'0' && c <= u'9') {
      Token t(Kind::Number);
      for (; *p >= u'0' && *p <= u'9'; ++p) {
        t.value = t.value > 100000000u ? t.value : t.value * 10 + (*p - u'0');
        ++t.digits;
      }
      tokens->push_back(t);
    } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      Token t(Kind::Word);
      for (; (*p >= u'a' && *p <= u'z') || (*p >= u'A' && *p <= u'Z'); ++p)
        t.word += char(std::tolower(int(*p)));
      tokens->push_back(t);
    } else if (c == u':') {
      tokens->push_back(Token(Kind::Colon));
      ++p;
    } else if (c == u'/' || c == u'-' || c == u'.') {
      tokens->push_back(Token(Kind::DateSeparator));
      ++p;
    } else if (c == u',') {
      tokens->push_back(Token(Kind::Comma));
      ++p;
    } else {
      return false;
    }
  }
  return true;
}

// 1 to 12 for a month's full name or its three-letter (or "sept") abbreviation, else 0.
int MonthFromWord(const std::string& w) {
  static const char* const kMonths[12] = {"january", "february", "march",     "april",   "may",      "june",
                                          "july",    "august",   "september", "october", "november", "december"};
  for (int i = 0; i < 12; ++i) {
    const std::string full = kMonths[i];
    if (w == full || w == full.substr(0, 3) || (i == 8 && w == "sept")) return i + 1;
  }
  return 0;
}

bool IsWeekdayWord(const std::string& w) {
  static const char* const kDays[7] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
  for (const char* day : kDays) {
    const std::string full = day;
    if (w == full || w == full.substr(0, 3)) return true;
  }
  return false;
}

// 0 for "am", 12 for "pm", -1 for any other word.
int MeridiemOffset(const std::string& w) {
  if (w == "am" || w == "a") return 0;
  if (w == "pm" || w == "p") return 12;
  return -1;
}

struct Parsed {
  bool hasTime = false;
  int32_t secondOfDay = 0;
  bool hasDate = false;
  int32_t dayNumber = 0;
};

// Finds one time of day ("h:mm", "h:mm:ss", either with am/pm, or "h am") and marks its tokens.
HRESULT TakeTime(std::vector<Token>& t, Parsed* out) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind != Kind::Number) continue;
    size_t end = i + 1;
    uint64_t fields[3] = {t[i].value, 0, 0};
    int count = 1;
    while (count < 3 && end + 1 < t.size() && t[end].kind == Kind::Colon && t[end + 1].kind == Kind::Number) {
      fields[count++] = t[end + 1].value;
      end += 2;
    }
    int meridiem = -1;
    if (end < t.size() && t[end].kind == Kind::Word) {
      meridiem = MeridiemOffset(t[end].word);
      if (meridiem >= 0) ++end;
    }
    if (count == 1 && meridiem < 0) continue;  // a lone number belongs to the date
    if (out->hasTime) return DISP_E_TYPEMISMATCH;
    uint64_t hour = fields[0];
    if (meridiem >= 0) {
      if (hour > 12) return DISP_E_TYPEMISMATCH;
      hour = hour % 12 + uint64_t(meridiem);
    }
    if (hour > 23 || fields[1] > 59 || fields[2] > 59) return DISP_E_TYPEMISMATCH;
    out->hasTime = true;
    out->secondOfDay = int32_t(hour * 3600 + fields[1] * 60 + fields[2]);
    for (size_t k = i; k < end; ++k) t[k].used = true;
    i = end - 1;
  }
  return S_OK;
}

bool LooksLikeYear(const Token& n) { return n.digits >= 3 || n.value > 31; }

int CurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// Two-digit years fall in 1930 to 2029, the platform's default window.
int64_t FullYear(const Token& n) {
  if (n.digits <= 2 && n.value < 100) return n.value < 30 ? 2000 + int64_t(n.value) : 1900 + int64_t(n.value);
  return int64_t(n.value);
}

HRESULT TakeDate(std::vector<Token>& t, Parsed* out) {
  std::vector<const Token*> numbers;
  int monthName = 0;
  bool any = false;
  for (Token& tok : t) {
    if (tok.used) continue;
    switch (tok.kind) {
      case Kind::Number:
        numbers.push_back(&tok);
        any = true;
        break;
      case Kind::Word:
        if (IsWeekdayWord(tok.word)) break;
        if (int m = MonthFromWord(tok.word)) {
          if (monthName != 0) return DISP_E_TYPEMISMATCH;
          monthName = m;
          any = true;
          break;
        }
        return DISP_E_TYPEMISMATCH;
      case Kind::Colon:
        return DISP_E_TYPEMISMATCH;
      case Kind::DateSeparator:
      case Kind::Comma:
        break;
    }
  }
  if (!any) return S_OK;

  int64_t year = 0;
  uint64_t month = 0, day = 0;
  if (monthName != 0) {
    month = uint64_t(monthName);
    if (numbers.size() == 2) {
      const bool yearFirst = LooksLikeYear(*numbers[0]);
      day = numbers[yearFirst ? 1 : 0]->value;
      year = FullYear(*numbers[yearFirst ? 0 : 1]);
    } else if (numbers.size() == 1 && LooksLikeYear(*numbers[0])) {
      day = 1;
      year = FullYear(*numbers[0]);
    } else if (numbers.size() == 1) {
      day = numbers[0]->value;
      year = CurrentYear();
    } else {
      return DISP_E_TYPEMISMATCH;
    }
  } else if (numbers.size() == 3) {
    if (LooksLikeYear(*numbers[0])) {
      year = FullYear(*numbers[0]);
      month = numbers[1]->value;
      day = numbers[2]->value;
    } else {
      month = numbers[0]->value;
      day = numbers[1]->value;
      year = FullYear(*numbers[2]);
      // A day-first date that cannot be month-first is read the other way round, as Windows does.
      if (month > 12 && day <= 12) std::swap(month, day);
    }
  } else if (numbers.size() == 2) {
    if (LooksLikeYear(*numbers[1])) {
      month = numbers[0]->value;
      day = 1;
      year = FullYear(*numbers[1]);
    } else {
      month = numbers[0]->value;
      day = numbers[1]->value;
      year = CurrentYear();
      if (month > 12 && day <= 12) std::swap(month, day);
    }
  } else {
    return DISP_E_TYPEMISMATCH;
  }

  if (month < 1 || month > 12 || day < 1) return DISP_E_TYPEMISMATCH;
  if (year < kFirstYear || year > kLastYear) return DISP_E_OVERFLOW;
  if (day > uint64_t(DaysInMonth(int(year), int(month)))) return DISP_E_TYPEMISMATCH;
  out->hasDate = true;
  out->dayNumber = DayNumber(int(year), int(month), int(day));
  return S_OK;
}

}  // namespace

// Every locale is read as en-US: the simulated device has no other.
STDAPI VarDateFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, DATE* pdateOut) {
  if (strIn == nullptr || pdateOut == nullptr) return E_INVALIDARG;
  std::vector<Token> tokens;
  if (!Tokenize(strIn, &tokens)) return DISP_E_TYPEMISMATCH;
  Parsed parsed;
  HRESULT hr = TakeTime(tokens, &parsed);
  if (FAILED(hr)) return hr;
  hr = TakeDate(tokens, &parsed);
  if (FAILED(hr)) return hr;
  if (!parsed.hasDate && !parsed.hasTime) return DISP_E_TYPEMISMATCH;

  if (dwFlags & VAR_TIMEVALUEONLY)
    *pdateOut = JoinDate(0, parsed.secondOfDay);
  else if (dwFlags & VAR_DATEVALUEONLY)
    *pdateOut = JoinDate(parsed.dayNumber, 0);
  else
    *pdateOut = JoinDate(parsed.dayNumber, parsed.secondOfDay);
  return S_OK;
}
