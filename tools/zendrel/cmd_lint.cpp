// zendrel lint: what the plug-in will make of a layout, line by line.
#include <algorithm>
#include <cctype>
#include <cstdio>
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
    std::stable_sort(list_.begin(), list_.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
    for (const Finding& f : list_) {
      const char* level = f.level == Level::Error ? "error" : f.level == Level::Warning ? "warning" : "note";
      std::printf("%s:%d: %s: %s\n", file.c_str(), f.line, level, f.text.c_str());
    }
  }

 private:
  std::vector<Finding> list_;
};

// _wtol as the plug-in reads numbers: white space, a sign, digits up to the first other character.
struct Number {
  long value = 0;
  bool digits = false;
  bool trailing = false;
};

Number ReadNumber(const std::string& text) {
  Number n;
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    n.digits = true;
    if (v < 100000000000LL) v = v * 10 + (text[i] - '0');
    ++i;
  }
  n.trailing = n.digits && i < text.size();
  n.value = static_cast<long>(negative ? -v : v);
  return n;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

size_t Utf16Length(const std::string& text) { return simdev::FromUtf8(text).size(); }

std::string Join(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "\"" : ", \"") + n + "\"";
  return s;
}

const std::map<std::string, std::vector<std::string>>& ElementAttributes() {
  static const std::map<std::string, std::vector<std::string>> table = {
      {"skin", {"selected", "unselected", "x", "y"}},
      {"state", {"selected", "unselected", "x", "y"}},
      {"percent", {"x", "y", "font-size", "font-weight"}},
      {"time", {"x", "y", "font-size", "font-weight", "format"}},
  };
  return table;
}

const std::vector<std::string> kNodeAttributes = {"titre",      "debug",       "refresh", "height",   "bgimage",
                                                  "marge_left", "marge_right", "format",  "estimator"};
// Read by the home screen itself on its "plugin" element, not by the plug-in.
const std::vector<std::string> kHomeScreenAttributes = {"clsid", "name"};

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

void CheckFormat(Findings* f, int line, const std::string& where, const std::string& value) {
  if (Utf16Length(value) > 9) {
    f->Add(line, Level::Error, where + "=\"" + value + "\" is too long for its field (" +
                                   std::to_string(Utf16Length(value)) + " units; the field holds 9 and the terminator)");
  }
  if (FindDurationStyle(value)) return;
  std::string codes;
  for (const DurationStyle& s : DurationStyles()) codes += std::string(codes.empty() ? "" : ", ") + "\"" + s.code + "\"";
  std::string hint;
  for (const DurationStyle& s : DurationStyles()) {
    if (Lower(s.code) == Lower(value) && Lower(value) != value && std::string(s.code) != value)
      hint = " (did you mean \"" + std::string(s.code) + "\"? the codes are case-sensitive)";
  }
  std::string trimmed = value;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  if (hint.empty() && trimmed != value && FindDurationStyle(trimmed))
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

std::string FileName(const std::string& devicePath) {
  size_t slash = devicePath.find_last_of('\\');
  return slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
}

}  // namespace

int RunLint(int argc, char** argv) {
  Args args({"--device", "--skin-dir", "--root"}, {});
  if (!args.Parse(argc, argv, 2)) {
    std::printf("%s%s", kHelp, kDeviceHelp);
    return 0;
  }
  if (args.Positional().size() != 1) throw UsageError("lint takes one layout FILE");
  const std::string path = args.Positional()[0];
  simdev::DeviceProfile profile = SelectProfile(args.Get("--device"));
  simdev::SetProfile(profile);
  std::unique_ptr<TempFolder> temp;
  bool ownRoot = ChooseRoot(args, "zendrel-lint", &temp);
  LayoutFile layout(path);
  Findings f;
  const int nodeLine = layout.PluginLine();
  // A "plugin" element given alone still carries the home screen's own attributes.
  const bool homeScreenElement = layout.WholeHomeScreen() || NodeName(layout.PluginNode()) == "plugin";
  if (layout.WholeHomeScreen())
    f.Add(nodeLine, Level::Note, std::string("the plug-in's node: the \"plugin\" element with clsid ") + kPluginClsidText);

  // The node's own attributes.
  std::map<std::string, std::string> own;
  for (const LayoutAttribute& a : layout.Attributes()) {
    const std::string& n = a.name;
    if (std::find(kNodeAttributes.begin(), kNodeAttributes.end(), n) != kNodeAttributes.end()) {
      own[n] = a.value;
      continue;
    }
    if (homeScreenElement &&
        std::find(kHomeScreenAttributes.begin(), kHomeScreenAttributes.end(), n) != kHomeScreenAttributes.end())
      continue;
    std::string match = CaseMatch(n, kNodeAttributes);
    if (!match.empty())
      f.Add(a.line, Level::Warning, "attribute '" + n + "' is ignored: names are case-sensitive, the plug-in reads '" +
                                        match + "'");
    else
      f.Add(a.line, Level::Warning, "attribute '" + n + "' is ignored: the plug-in's node reads " + Join(kNodeAttributes));
  }
  if (!own.count("refresh")) {
    f.Add(nodeLine, Level::Warning, "no \"refresh\": the period is then 60000 seconds, nearly 17 hours, between updates");
  } else {
    Number n = ReadNumber(own["refresh"]);
    CheckNumber(&f, nodeLine, "refresh", own["refresh"]);
    if (n.value == 0)
      f.Add(nodeLine, Level::Warning, "refresh=\"" + own["refresh"] + "\" reads as 0, which gives the default 60000 "
                                          "seconds (nearly 17 hours)");
    else if (n.value < 0)
      f.Add(nodeLine, Level::Error, "refresh=\"" + own["refresh"] + "\" is negative: the timer is armed for " +
                                        std::to_string(static_cast<uint32_t>(static_cast<int32_t>(n.value) * 1000)) +
                                        " ms and the elapsed time runs backwards");
    else if (n.value > 2147483)
      f.Add(nodeLine, Level::Error, "refresh=\"" + own["refresh"] + "\" times 1000 milliseconds overflows 32 bits");
  }
  for (const char* name : {"height", "marge_left", "marge_right"})
    if (own.count(name)) CheckNumber(&f, nodeLine, name, own[name]);
  if (own.count("height") && ReadNumber(own["height"]).value <= 0)
    f.Add(nodeLine, Level::Warning, "height=\"" + own["height"] + "\" is 0 or less: the plug-in gets no room");
  if (own.count("format")) CheckFormat(&f, nodeLine, "format", own["format"]);
  if (own.count("estimator") && own["estimator"] != "banded")
    f.Add(nodeLine, Level::Warning, "estimator=\"" + own["estimator"] + "\" is not \"banded\" (the one value it takes, "
                                    "in lower case): the plug-in keeps its estimate from the learned rates");

  // Children, placed in the plug-in's area: the screen's width and the node's height (40 by default).
  const long area = own.count("height") && ReadNumber(own["height"]).value > 0 ? ReadNumber(own["height"]).value : 40;
  std::map<std::string, int> seen;
  std::map<std::string, std::map<std::string, std::string>> values;
  std::string timeFormat;
  int timeFormatLine = 0;
  const auto& table = ElementAttributes();
  std::vector<std::string> elementNames;
  for (const auto& e : table) elementNames.push_back(e.first);
  for (const LayoutElement& e : layout.Children()) {
    auto known = table.find(e.name);
    if (known == table.end()) {
      std::string match = CaseMatch(e.name, elementNames);
      if (!match.empty())
        f.Add(e.line, Level::Warning, "element '" + e.name + "' is ignored: names are case-sensitive, the plug-in reads '" +
                                          match + "'");
      else
        f.Add(e.line, Level::Warning, "element '" + e.name + "' is ignored: the plug-in reads " + Join(elementNames));
      continue;
    }
    if (seen[e.name]++ > 0)
      f.Add(e.line, Level::Warning, "a second '" + e.name + "' element: the last one read wins, attribute by attribute");
    if (e.attributes.empty()) {
      f.Add(e.line, Level::Warning, "'" + e.name + "' has no attributes, so the plug-in does not show it");
      continue;
    }
    for (const LayoutAttribute& a : e.attributes) {
      const std::vector<std::string>& names = known->second;
      if (std::find(names.begin(), names.end(), a.name) == names.end()) {
        std::string match = CaseMatch(a.name, names);
        std::string why = !match.empty() ? "names are case-sensitive, the plug-in reads '" + match + "'"
                                         : "'" + e.name + "' reads " + Join(names);
        f.Add(a.line, Level::Warning, e.name + ": attribute '" + a.name + "' is ignored (" + why +
                                          "); it still switches '" + e.name + "' on");
        continue;
      }
      values[e.name][a.name] = a.value;
      std::string where = e.name + " " + a.name;
      if (a.name == "x" || a.name == "y" || a.name == "font-size") CheckNumber(&f, a.line, where, a.value);
      if (a.name == "font-size" && ReadNumber(a.value).value == 0)
        f.Add(a.line, Level::Warning, where + "=\"" + a.value + "\" reads as 0: the font takes the device's default size");
      if (a.name == "x" || a.name == "y") {
        long v = ReadNumber(a.value).value;
        long limit = a.name == "x" ? profile.screenWidth : area;
        if (v < 0 || v >= limit)
          f.Add(a.line, Level::Warning, where + "=\"" + a.value + "\" lies outside the plug-in's area (" +
                                            std::to_string(profile.screenWidth) + " x " + std::to_string(area) +
                                            " pixels): " + (e.name == "percent" || e.name == "time"
                                                                ? "its text is clipped to that area"
                                                                : "the part outside it falls outside the plug-in's rectangle"));
      }
      if (a.name == "font-weight" && a.value != "bold")
        f.Add(a.line, Level::Warning, where + "=\"" + a.value + "\" is not \"bold\": only \"bold\" changes the weight "
                                          "(to 700); this value leaves it as it was (400 by default)");
      if (a.name == "format") {
        CheckFormat(&f, a.line, where, a.value);
        timeFormat = a.value;
        timeFormatLine = a.line;
      }
    }
  }
  if (!timeFormat.empty() && own.count("format") && own["format"] != timeFormat)
    f.Add(timeFormatLine, Level::Note, "the node's own format=\"" + own["format"] + "\" is read after the children and "
                                           "overrides this one");

  // Pictures: the paths as the plug-in opens them on this profile.
  std::vector<PictureRef> pictures = PicturesOf(layout, profile.osMajor);
  if (!ownRoot) {
    std::vector<std::string> dirs = {layout.Folder()};
    for (const std::string& d : args.GetAll("--skin-dir")) dirs.push_back(d);
    StagePictures(&pictures, dirs);
  }
  for (const PictureRef& p : pictures) {
    size_t units = Utf16Length(p.layoutPath);
    if (units > 254) {
      f.Add(p.line, Level::Error, p.role + " path is too long for its field (" + std::to_string(units) +
                                      " units; the field holds 254 and the terminator)");
      continue;
    }
    if (Utf16Length(p.devicePath) > 127 && p.devicePath != p.layoutPath)
      f.Add(p.line, Level::Error, p.role + " path rewritten for " + (profile.osMajor == 4 ? "\\Storage" : "\\IPSM") +
                                      " is " + std::to_string(Utf16Length(p.devicePath)) +
                                      " units, more than the 127 the rewrite can hold");
    if (p.devicePath.empty()) {
      f.Add(p.line, Level::Warning, p.role + " is empty: nothing is drawn for it");
      continue;
    }
    if (p.devicePath != p.layoutPath)
      f.Add(p.line, Level::Note, p.role + " \"" + p.layoutPath + "\" is opened as \"" + p.devicePath + "\" on " +
                                     profile.description);
    bool background = p.role == "bgimage";
    Bitmap b = background ? DecodePicture(p.devicePath, profile.bitsPerPixel) : LoadDib(p.devicePath);
    if (!b.exists) {
      f.Add(p.line, Level::Error, p.role + " \"" + p.devicePath + "\" does not exist on the device" +
                                      (ownRoot ? "" : " (no file '" + FileName(p.devicePath) + "' beside the layout)"));
      continue;
    }
    if (!b.decodes) {
      f.Add(p.line, Level::Error, p.role + " \"" + p.devicePath + "\" does not decode" +
                                      (background ? " (BMP, PNG, JPEG or GIF)" : " as a BMP file (gauge and icon pictures "
                                                                                  "are read with SHLoadDIBitmap)"));
      continue;
    }
    if (!background && b.height % 2 == 1)
      f.Add(p.line, Level::Warning, p.role + " is " + std::to_string(b.width) + " x " + std::to_string(b.height) +
                                        ": an odd height, so its last row never shows (each half is " +
                                        std::to_string(b.height / 2) + " rows)");
    if (p.role.rfind("skin", 0) == 0) {
      long left = own.count("marge_left") ? ReadNumber(own["marge_left"]).value : 0;
      long right = own.count("marge_right") ? ReadNumber(own["marge_right"]).value : 0;
      if (left < 0 || right < 0 || left + right > b.width)
        f.Add(p.line, Level::Error, "margins marge_left " + std::to_string(left) + " and marge_right " +
                                        std::to_string(right) + " are wider than the " + std::to_string(b.width) +
                                        "-pixel gauge: the fill lies outside the bitmap");
      else if (left + right == b.width)
        f.Add(p.line, Level::Warning, "margins take the whole " + std::to_string(b.width) +
                                          "-pixel gauge: its fill never grows");
    }
  }
  for (const char* element : {"skin", "state"})
    if (seen.count(element) && values.count(element))
      for (const char* which : {"selected", "unselected"})
        if (!values[element].count(which))
          f.Add(nodeLine, Level::Warning, std::string("'") + element + "' has no \"" + which + "\" picture: nothing is drawn "
                                              "for it while the plug-in is " + which);

  // Ask the plug-in itself what it kept.
  if (own.count("debug")) {
    std::unique_ptr<PluginModule> module;
    try {
      module = std::make_unique<PluginModule>();
    } catch (const InputError&) {
      f.Add(nodeLine, Level::Note, "debug: quorvane.dll cannot be loaded, so whether the value is the access code is not "
                                   "known");
    }
    if (module) {
      PluginHost host(*module);
      host.Create();
      host.Initialize(layout.PluginNode());
      std::vector<uint8_t> block = host.Save();
      host.Destroy();
      bool on = block.size() > 3196 && block[3196] != 0;
      if (on)
        f.Add(nodeLine, Level::Warning, "debug: the diagnostic memory log is on; \\Storage\\verifmem.TXT grows at every "
                                        "event without limit");
      else
        f.Add(nodeLine, Level::Warning, "debug: value is not the access code; the diagnostic log stays off");
    }
  }

  f.Print(path);
  int errors = f.Count(Level::Error), warnings = f.Count(Level::Warning);
  std::printf("%s: %d error(s), %d warning(s)\n", path.c_str(), errors, warnings);
  return errors > 0 ? 1 : 0;
}

}  // namespace zendrel
