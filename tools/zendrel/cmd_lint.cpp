// zendrel lint: what the plug-in will make of a layout, line by line.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "cli.h"
#include "commands.h"
#include "device_setup.h"
#include "duration_styles.h"
#include "errors.h"
#include "formats/persist_block_format.h"
#include "layout_lint.h"
#include "layout_vocabulary.h"
#include "plugin_host.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

const char kHelp[] =
    "Usage: zendrel lint FILE [--device PROFILE] [--skin-dir DIR] [--root DIR]\n"
    "\n"
    "Says, line by line, what the plug-in will make of a layout: elements and attributes it ignores and\n"
    "why (names are case-sensitive: 'Skin' is not 'skin'), \"font-weight\" values other than \"bold\",\n"
    "numbers with trailing text ('12px' is read as 12) or none, values too long for their field,\n"
    "pictures that do not exist on the device or do not decode, a gauge of odd height, margins wider\n"
    "than the gauge, a \"format\" that matches none of the twelve codes, a missing \"refresh\".\n"
    "FILE is a home-screen layout (the \"plugin\" element with the plug-in's clsid is checked) or the\n"
    "plug-in's node alone. Where quorvane.dll can be loaded, the plug-in itself reads the layout and\n"
    "what it keeps is checked too.\n"
    "\n"
    "Exit status: 1 when an error was found, 0 otherwise (warnings alone give 0), 2 on a bad command line.\n"
    "\n";

// Only Error counts towards the exit status and reaches LayoutErrors; warnings and notes are just
// printed.
enum class Level { Error, Warning, Note };

struct Finding {
  int line;
  Level level;
  std::string text;
};

class Findings {
 public:
  void Add(int line, Level level, const std::string& text) { list_.push_back({line, level, text}); }
  int Count(Level level) const {
    return static_cast<int>(std::count_if(list_.begin(), list_.end(), [&](const Finding& f) { return f.level == level; }));
  }
  void Print(const std::string& file) {
    for (const Finding& f : List()) {
      const char* level = f.level == Level::Error ? "error" : f.level == Level::Warning ? "warning" : "note";
      std::printf("%s:%d: %s: %s\n", file.c_str(), f.line, level, f.text.c_str());
    }
  }

  // In line order.
  const std::vector<Finding>& List() {
    std::stable_sort(list_.begin(), list_.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return list_;
  }

 private:
  std::vector<Finding> list_;
};

// A number as the plug-in reads it (the platform's _wtol), and whether the text had digits and
// anything after them.
struct Number {
  long value = 0;
  bool digits = false;
  bool trailing = false;
};

// The scan only sets the two flags; the value comes from _wtol, so it is the platform's own
// reading. "12px" gives 12 with digits and trailing set, "px" gives 0 with neither, and "12 "
// counts as trailing too because of its blank.
Number ReadNumber(const std::string& text) {
  Number n;
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    n.digits = true;
    ++i;
  }
  n.trailing = n.digits && i < text.size();
  n.value = _wtol(simdev::FromUtf8(text).c_str());
  return n;
}

// Works byte by byte; the cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Field capacities are compared with the length after conversion from UTF-8, not with the number
// of bytes in the file.
size_t Utf16Length(const std::string& text) { return simdev::FromUtf8(text).size(); }

std::string Join(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "\"" : ", \"") + n + "\"";
  return s;
}

// Read by the home screen itself on its "plugin" element, not by the plug-in.
const std::vector<std::string> kHomeScreenAttributes = {"clsid", "name"};

// Answers the known spelling, not the one given. Callers come here after the exact lookup has
// failed, so a hit means that letter case is the only difference.
std::string CaseMatch(const std::string& name, const std::vector<std::string>& known) {
  for (const std::string& k : known)
    if (Lower(k) == Lower(name)) return k;
  return "";
}

void CheckNumber(Findings* f, int line, const std::string& where, const std::string& value) {
  Number n = ReadNumber(value);
  if (!n.digits)
    f->Add(line, Level::Warning, where + "=\"" + value + "\" has no number and is read as 0");
  else if (n.trailing)
    f->Add(line, Level::Warning, where + "=\"" + value + "\" has trailing text and is read as " + std::to_string(n.value));
}

// A text too long for its field is refused by the plug-in, which keeps what the field held.
bool CheckLength(Findings* f, int line, const std::string& what, const std::string& value, unsigned capacity) {
  const size_t units = Utf16Length(value);
  if (units < capacity) return true;
  f->Add(line, Level::Error, what + " is too long for its field (" + std::to_string(units) + " units; the field holds " +
                                 std::to_string(capacity - 1) + " and the terminator)");
  return false;
}

void CheckFormat(Findings* f, int line, const std::string& where, const std::string& value) {
  CheckLength(f, line, where + "=\"" + value + "\"", value, kFormatCapacity);
  if (IsDurationStyle(value)) return;
  std::string codes;
  for (const std::string& code : DurationStyleCodes()) codes += std::string(codes.empty() ? "" : ", ") + "\"" + code + "\"";
  std::string hint;
  for (const std::string& code : DurationStyleCodes()) {
    if (Lower(code) == Lower(value) && Lower(value) != value && code != value)
      hint = " (did you mean \"" + code + "\"? the codes are case-sensitive)";
  }
  std::string trimmed = value;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  if (hint.empty() && trimmed != value && IsDurationStyle(trimmed))
    hint = " (a trailing space: \"" + trimmed + "\" would match)";
  f->Add(line, Level::Error, where + "=\"" + value + "\" matches none of the twelve codes, so the time text is "
                                 "never formatted" + hint + "; the codes are " + codes);
}

struct Bitmap {
  bool exists = false, decodes = false;
  int width = 0, height = 0;
};

Bitmap LoadDib(const std::string& devicePath) {
  Bitmap b;
  std::string host = simdev::HostPath(simdev::FromUtf8(devicePath));
  std::error_code ec;
  b.exists = !host.empty() && fs::is_regular_file(host, ec);
  if (!b.exists) return b;
  std::u16string path = simdev::FromUtf8(devicePath);
  HBITMAP bitmap = SHLoadDIBitmap(reinterpret_cast<LPCWSTR>(path.c_str()));
  if (!bitmap) return b;
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
  b.decodes = true;
  b.width = info.bmWidth;
  b.height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  DeleteObject(bitmap);
  return b;
}

struct Reader {
  std::string bytes;
  size_t at = 0;
};

DWORD CALLBACK ReadPicture(LPSTR buffer, DWORD max, LPARAM param) {
  Reader* r = reinterpret_cast<Reader*>(param);
  size_t n = std::min<size_t>(max, r->bytes.size() - r->at);
  std::memcpy(buffer, r->bytes.data() + r->at, n);
  r->at += n;
  return static_cast<DWORD>(n);
}

Bitmap DecodePicture(const std::string& devicePath, int bitsPerPixel) {
  Bitmap b;
  std::string host = simdev::HostPath(simdev::FromUtf8(devicePath));
  std::error_code ec;
  b.exists = !host.empty() && fs::is_regular_file(host, ec);
  if (!b.exists) return b;
  std::ifstream in(host, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  Reader reader{s.str(), 0};
  HDC screen = simdev::CreateScreenDC(1, 1);
  HBITMAP bitmap = nullptr;
  BYTE buffer[4096];
  DecompressRequest request{};
  request.dwSize = sizeof request;
  request.pbBuffer = buffer;
  request.dwBufferMax = sizeof buffer;
  request.phBM = &bitmap;
  request.iBitDepth = bitsPerPixel;
  request.lParam = reinterpret_cast<LPARAM>(&reader);
  request.hdc = screen;
  request.iScale = 100;
  request.iMaxWidth = 10000;
  request.iMaxHeight = 10000;
  request.pfnGetData = ReadPicture;
  DecompressImageIndirect(&request);
  if (bitmap) {
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    b.decodes = true;
    b.width = info.bmWidth;
    b.height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    DeleteObject(bitmap);
  }
  simdev::DeleteScreenDC(screen);
  return b;
}

// "\Storage\Skins\gauge.bmp" gives "gauge.bmp"; a path without a backslash comes back whole.
std::string FileName(const std::string& devicePath) {
  size_t slash = devicePath.find_last_of('\\');
  return slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
}

// One layout checked on one profile: each step adds its findings.
class LayoutLint {
 public:
  LayoutLint(const LayoutFile& layout, const simdev::DeviceProfile& profile, bool ownRoot,
             std::vector<std::string> skinDirs)
      : layout_(layout), profile_(profile), ownRoot_(ownRoot), skinDirs_(std::move(skinDirs)),
        nodeLine_(layout.PluginLine()), kept_(KeptSettings(layout)) {}

  // Prints the findings and the summary; answers the exit status.
  int Run() {
    // Check adds to findings_ without clearing it, so an object is good for one call of Run or
    // Errors; a second call would report everything twice.
    Check();
    findings_.Print(layout_.Path());
    const int errors = findings_.Count(Level::Error), warnings = findings_.Count(Level::Warning);
    std::printf("%s: %d error(s), %d warning(s)\n", layout_.Path().c_str(), errors, warnings);
    return errors > 0 ? 1 : 0;
  }

  std::vector<LintError> Errors() {
    Check();
    std::vector<LintError> errors;
    for (const Finding& f : findings_.List())
      if (f.level == Level::Error) errors.push_back({f.line, f.text});
    return errors;
  }

 private:
  void Check() {
    NoteWhichNode();
    CheckNodeAttributes();
    CheckRefresh();
    CheckNodeNumbers();
    CheckChildren();
    CheckPictures();
    CheckPicturePairs();
    AskThePlugin();
  }

  void NoteWhichNode() {
    if (layout_.WholeHomeScreen())
      findings_.Add(nodeLine_, Level::Note, std::string("the plug-in's node: the \"plugin\" element with clsid ") +
                                                kPluginClsidText);
  }

  // The node's own attributes: those the plug-in reads are kept for the later steps.
  void CheckNodeAttributes() {
    // A "plugin" element given alone still carries the home screen's own attributes.
    const bool homeScreenElement = layout_.WholeHomeScreen() || NodeName(layout_.PluginNode()) == "plugin";
    const std::vector<std::string> known = LayoutAttributeNames("");
    for (const LayoutAttribute& a : layout_.Attributes()) {
      const std::string& n = a.name;
      if (FindLayoutAttribute("", n)) {
        own_[n] = a.value;
        continue;
      }
      if (homeScreenElement &&
          std::find(kHomeScreenAttributes.begin(), kHomeScreenAttributes.end(), n) != kHomeScreenAttributes.end())
        continue;
      const std::string match = CaseMatch(n, known);
      if (!match.empty())
        findings_.Add(a.line, Level::Warning, "attribute '" + n + "' is ignored: names are case-sensitive, the plug-in "
                                                  "reads '" + match + "'");
      else
        findings_.Add(a.line, Level::Warning, "attribute '" + n + "' is ignored: the plug-in's node reads " + Join(known));
    }
  }

  void CheckRefresh() {
    if (!own_.count("refresh")) {
      findings_.Add(nodeLine_, Level::Warning,
                    "no \"refresh\": the period is then 60000 seconds, nearly 17 hours, between updates");
      return;
    }
    const std::string& value = own_["refresh"];
    const Number n = ReadNumber(value);
    CheckNumber(&findings_, nodeLine_, "refresh", value);
    if (n.value == 0)
      findings_.Add(nodeLine_, Level::Warning, "refresh=\"" + value + "\" reads as 0, which gives the default 60000 "
                                                   "seconds (nearly 17 hours)");
    else if (n.value < 0)
      findings_.Add(nodeLine_, Level::Error, "refresh=\"" + value + "\" is negative: the timer is armed for " +
                                                 std::to_string(static_cast<uint32_t>(static_cast<int32_t>(n.value) * 1000)) +
                                                 " ms and the elapsed time runs backwards");
    else if (n.value > 2147483)
      findings_.Add(nodeLine_, Level::Error, "refresh=\"" + value + "\" times 1000 milliseconds overflows 32 bits");
  }

  // The node's other values, by the kind of each.
  void CheckNodeNumbers() {
    for (const auto& [name, value] : own_) {
      const LayoutAttributeName* entry = FindLayoutAttribute("", name);
      if (entry->kind == kLayoutNumber && name != "refresh") CheckNumber(&findings_, nodeLine_, name, value);
      if (entry->kind == kLayoutStyleCode) CheckFormat(&findings_, nodeLine_, name, value);
      if (entry->kind == kLayoutEstimator && value != simdev::ToUtf8(kBandedEstimatorWord))
        findings_.Add(nodeLine_, Level::Warning,
                      name + "=\"" + value + "\" is not \"" + simdev::ToUtf8(kBandedEstimatorWord) +
                          "\" (the one value it takes, in lower case): the plug-in keeps its estimate from the "
                          "learned rates");
    }
    // The host refuses these heights, so they are errors here too.
    if (own_.count("height") && ReadNumber(own_["height"]).value <= 0)
      findings_.Add(nodeLine_, Level::Error, "height=\"" + own_["height"] + "\" is 0 or less: the plug-in gets no room");
    else if (own_.count("height") && ReadNumber(own_["height"]).value > PluginHost::kMaxPluginHeight)
      findings_.Add(nodeLine_, Level::Error, "height=\"" + own_["height"] + "\" is more than the " +
                                                 std::to_string(PluginHost::kMaxPluginHeight) +
                                                 " pixels the host gives a plug-in");
  }

  // The plug-in's area: the screen's width and the node's height (40 by default).
  long AreaHeight() {
    // A missing, unreadable, zero or negative height falls back to 40, so the placement and
    // geometry checks have a usable area even after the height itself was reported as an error.
    return own_.count("height") && ReadNumber(own_["height"]).value > 0 ? ReadNumber(own_["height"]).value : 40;
  }

  void CheckChildren() {
    std::string timeFormat;
    int timeFormatLine = 0;
    for (const LayoutElement& e : layout_.Children()) {
      if (!IsKnownElement(e)) continue;
      if (seen_[e.name]++ > 0)
        findings_.Add(e.line, Level::Warning,
                      "a second '" + e.name + "' element: the last one read wins, attribute by attribute");
      if (e.attributes.empty()) {
        findings_.Add(e.line, Level::Warning, "'" + e.name + "' has no attributes, so the plug-in does not show it");
        continue;
      }
      for (const LayoutAttribute& a : e.attributes) {
        const LayoutAttributeName* entry = FindLayoutAttribute(e.name, a.name);
        if (!entry) {
          WarnIgnoredAttribute(e, a);
          continue;
        }
        values_[e.name][a.name] = a.value;
        CheckChildValue(e, *entry, a);
        if (entry->kind == kLayoutStyleCode) {
          timeFormat = a.value;
          timeFormatLine = a.line;
        }
      }
    }
    if (!timeFormat.empty() && own_.count("format") && own_["format"] != timeFormat)
      findings_.Add(timeFormatLine, Level::Note, "the node's own format=\"" + own_["format"] +
                                                     "\" is read after the children and overrides this one");
  }

  bool IsKnownElement(const LayoutElement& e) {
    const std::vector<std::string>& names = LayoutElementNames();
    if (std::find(names.begin(), names.end(), e.name) != names.end()) return true;
    const std::string match = CaseMatch(e.name, names);
    if (!match.empty())
      findings_.Add(e.line, Level::Warning, "element '" + e.name + "' is ignored: names are case-sensitive, the plug-in "
                                                "reads '" + match + "'");
    else
      findings_.Add(e.line, Level::Warning, "element '" + e.name + "' is ignored: the plug-in reads " + Join(names));
    return false;
  }

  void WarnIgnoredAttribute(const LayoutElement& e, const LayoutAttribute& a) {
    const std::vector<std::string> names = LayoutAttributeNames(e.name);
    const std::string match = CaseMatch(a.name, names);
    const std::string why = !match.empty() ? "names are case-sensitive, the plug-in reads '" + match + "'"
                                           : "'" + e.name + "' reads " + Join(names);
    findings_.Add(a.line, Level::Warning, e.name + ": attribute '" + a.name + "' is ignored (" + why +
                                              "); it still switches '" + e.name + "' on");
  }

  void CheckChildValue(const LayoutElement& e, const LayoutAttributeName& entry, const LayoutAttribute& a) {
    const std::string where = e.name + " " + a.name;
    if (entry.kind == kLayoutNumber) CheckNumber(&findings_, a.line, where, a.value);
    if (a.name == "font-size" && ReadNumber(a.value).value == 0)
      findings_.Add(a.line, Level::Warning,
                    where + "=\"" + a.value + "\" reads as 0: the font takes the device's default size");
    if (a.name == "x" || a.name == "y") CheckPlacement(e, a, where);
    if (entry.kind == kLayoutWeight && a.value != "bold")
      findings_.Add(a.line, Level::Warning, where + "=\"" + a.value + "\" is not \"bold\": only \"bold\" changes the "
                                                "weight (to 700); this value leaves it as it was (400 by default)");
    if (entry.kind == kLayoutStyleCode) CheckFormat(&findings_, a.line, where, a.value);
  }

  void CheckPlacement(const LayoutElement& e, const LayoutAttribute& a, const std::string& where) {
    const long v = ReadNumber(a.value).value;
    const long area = AreaHeight();
    const long limit = a.name == "x" ? profile_.screenWidth : area;
    if (v >= 0 && v < limit) return;
    const bool text = e.name == "percent" || e.name == "time";
    findings_.Add(a.line, Level::Warning, where + "=\"" + a.value + "\" lies outside the plug-in's area (" +
                                              std::to_string(profile_.screenWidth) + " x " + std::to_string(area) +
                                              " pixels): " + (text ? "its text is clipped to that area"
                                                                   : "the part outside it falls outside the plug-in's "
                                                                     "rectangle"));
  }

  // Pictures: the paths as the plug-in opens them on this profile.
  void CheckPictures() {
    std::vector<PictureRef> pictures = PicturesOf(layout_, kept_);
    // A root prepared by the user is taken as it is, so a picture missing there counts as missing
    // even if it lies beside the layout. Otherwise the pictures are staged first, with the
    // layout's own folder listed ahead of the --skin-dir folders.
    if (!ownRoot_) {
      std::vector<std::string> dirs = {layout_.Folder()};
      dirs.insert(dirs.end(), skinDirs_.begin(), skinDirs_.end());
      StagePictures(&pictures, dirs);
    }
    for (const PictureRef& p : pictures) CheckPicture(p);
  }

  void CheckPicture(const PictureRef& p) {
    if (!CheckLength(&findings_, p.line, p.role + " path", p.layoutPath, kPathCapacity)) return;
    if (!kept_.empty() && p.devicePath == p.layoutPath && OnTheOtherStore(p.layoutPath))
      findings_.Add(p.line, Level::Error, p.role + " \"" + p.layoutPath + "\" is not adapted to " + DeviceStore() +
                                              ": the adapted path would be longer than the " +
                                              std::to_string(kPathCapacity - 1) + " units its field holds");
    if (p.devicePath.empty()) {
      findings_.Add(p.line, Level::Warning, p.role + " is empty: nothing is drawn for it");
      return;
    }
    if (p.devicePath != p.layoutPath)
      findings_.Add(p.line, Level::Note, p.role + " \"" + p.layoutPath + "\" is opened as \"" + p.devicePath + "\" on " +
                                             profile_.description);
    const bool background = p.role == "bgimage";
    const Bitmap b = background ? DecodePicture(p.devicePath, profile_.bitsPerPixel) : LoadDib(p.devicePath);
    if (!b.exists) {
      findings_.Add(p.line, Level::Error, p.role + " \"" + p.devicePath + "\" does not exist on the device" +
                                              (ownRoot_ ? "" : " (no file '" + FileName(p.devicePath) +
                                                                   "' beside the layout)"));
      return;
    }
    if (!b.decodes) {
      findings_.Add(p.line, Level::Error,
                    p.role + " \"" + p.devicePath + "\" does not decode" +
                        (background ? " (BMP, PNG, JPEG or GIF)"
                                    : " as a BMP file (gauge and icon pictures are read with SHLoadDIBitmap)"));
      return;
    }
    if (!background && b.height % 2 == 1)
      findings_.Add(p.line, Level::Warning, p.role + " is " + std::to_string(b.width) + " x " +
                                                std::to_string(b.height) + ": an odd height, so its last row never "
                                                "shows (each half is " + std::to_string(b.height / 2) + " rows)");
    if (p.role.rfind("skin", 0) == 0) CheckMargins(p, b);
  }

  // The device's persistent store, the first folder of its documents folder.
  static std::string DeviceStore() {
    // The search starts at 1 to step over the leading backslash, so "\Storage\Docs" gives
    // "\Storage". If there is no second backslash, the whole path is the answer.
    const std::string documents = simdev::ToUtf8(simdev::DocumentsFolder());
    return documents.substr(0, documents.find('\\', 1));
  }

  // A path on the persistent store of the other device generation, which the plug-in adapts.
  static bool OnTheOtherStore(const std::string& path) {
    // The current device's own store is passed over, so a path already on the right store never
    // matches.
    for (const char* store : {"\\Storage", "\\IPSM"})
      if (store != DeviceStore() && path.compare(0, std::strlen(store), store) == 0) return true;
    return false;
  }

  void CheckMargins(const PictureRef& p, const Bitmap& b) {
    const long left = own_.count("marge_left") ? ReadNumber(own_["marge_left"]).value : 0;
    const long right = own_.count("marge_right") ? ReadNumber(own_["marge_right"]).value : 0;
    if (left < 0 || right < 0 || left + right > b.width)
      findings_.Add(p.line, Level::Error, "margins marge_left " + std::to_string(left) + " and marge_right " +
                                              std::to_string(right) + " are wider than the " + std::to_string(b.width) +
                                              "-pixel gauge: the fill lies outside the bitmap");
    else if (left + right == b.width)
      findings_.Add(p.line, Level::Warning,
                    "margins take the whole " + std::to_string(b.width) + "-pixel gauge: its fill never grows");
  }

  void CheckPicturePairs() {
    for (const char* element : {"skin", "state"})
      if (seen_.count(element) && values_.count(element))
        for (const char* which : {"selected", "unselected"})
          if (!values_[element].count(which))
            findings_.Add(nodeLine_, Level::Warning, std::string("'") + element + "' has no \"" + which +
                                                         "\" picture: nothing is drawn for it while the plug-in is " +
                                                         which);
  }

  // What only the plug-in knows: whether "debug" holds the access code.
  void AskThePlugin() {
    if (!own_.count("debug")) return;
    if (kept_.empty()) {
      findings_.Add(nodeLine_, Level::Note,
                    "debug: quorvane.dll cannot be loaded, so whether the value is the access code is not known");
      return;
    }
    if (kept_[kBlockDebug] != 0)
      findings_.Add(nodeLine_, Level::Warning, "debug: the diagnostic memory log is on; \\Storage\\verifmem.TXT grows "
                                                   "at every event without limit");
    else
      findings_.Add(nodeLine_, Level::Warning, "debug: value is not the access code; the diagnostic log stays off");
  }

  const LayoutFile& layout_;
  const simdev::DeviceProfile profile_;
  const bool ownRoot_;
  const std::vector<std::string> skinDirs_;
  const int nodeLine_;
  // What the plug-in keeps of the layout, its PersistBlock; empty when quorvane.dll cannot be loaded.
  const std::vector<uint8_t> kept_;
  Findings findings_;
  std::map<std::string, std::string> own_;  // the node's attributes the plug-in reads
  std::map<std::string, int> seen_;         // how often each known element appears
  // Element name, then attribute name, to the value; only attributes the plug-in reads are stored,
  // and a later one replaces an earlier one.
  std::map<std::string, std::map<std::string, std::string>> values_;
};

}  // namespace

std::vector<LintError> LayoutErrors(const LayoutFile& layout, const simdev::DeviceProfile& profile, bool ownRoot,
                                    const std::vector<std::string>& skinDirs) {
  // The checker is a temporary; the errors are returned by value with their own texts, so nothing
  // refers back to it.
  return LayoutLint(layout, profile, ownRoot, skinDirs).Errors();
}

// Returns normally when the layout has no errors or when --force is given; otherwise it throws an
// InputError. With --force each error still goes to stderr, so the user sees what is being passed
// over.
void RefuseLayoutErrors(const Args& args, const LayoutFile& layout, const simdev::DeviceProfile& profile,
                        bool ownRoot) {
  const std::vector<LintError> errors = LayoutErrors(layout, profile, ownRoot, args.GetAll("--skin-dir"));
  if (errors.empty()) return;
  if (args.Has("--force")) {
    for (const LintError& e : errors)
      std::fprintf(stderr, "%s:%d: error (going on, --force): %s\n", layout.Path().c_str(), e.line, e.text.c_str());
    return;
  }
  // The first error is quoted in full and the rest only counted: three errors give "(and 2 more
  // error(s))".
  std::string more = errors.size() > 1 ? " (and " + std::to_string(errors.size() - 1) + " more error(s))" : "";
  // The list is in line order, so the front is the earliest error in the file.
  throw InputError(layout.Path(), errors.front().line,
                   errors.front().text + more + "; 'zendrel lint' lists them, --force goes on regardless");
}

int RunLint(int argc, char** argv) {
  Args args({"--device", "--skin-dir", "--root"}, {});
  if (!args.Parse(argc, argv, 2)) {
    PrintHelp(std::string(kHelp) + kDeviceHelp);
    return 0;
  }
  if (args.Positional().size() != 1) throw UsageError("lint takes one layout FILE");
  simdev::DeviceProfile profile = SelectProfile(args.Get("--device"));
  // The profile is set before the root is chosen and the checker is built, because the checks ask
  // simdev for device folders and paths.
  simdev::SetProfile(profile);
  // Owned here so that a folder handed back by ChooseRoot lives until Run has returned; the
  // pictures are staged and read during that call.
  std::unique_ptr<TempFolder> temp;
  const bool ownRoot = ChooseRoot(args, "zendrel-lint", &temp);
  LayoutFile layout(args.Positional()[0]);
  // The result of Run is the exit status: 1 with at least one error, else 0.
  return LayoutLint(layout, profile, ownRoot, args.GetAll("--skin-dir")).Run();
}

}  // namespace zendrel
