// The lint of one layout on one profile: what the plug-in will make of it, finding by finding.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include "host/device_setup.h"
#include "common/time_text_styles.h"
#include "skin/element_boxes.h"
#include "common/errors.h"
#include "common/printable.h"
#include "formats/persist_block_format.h"
#include "skin/layout_lint.h"
#include "common/layout_vocabulary.h"
#include "skin/path_forms.h"
#include "skin/picture_probe.h"
#include "skin/text_contrast.h"
#include "host/plugin_host.h"

namespace zendrel {
namespace {

enum class Level { Error, Warning, Note };

// Where a finding points: the attribute or the start tag it is about.
struct At {
  int line = 0, column = 1;
};
At AtOf(const LayoutAttribute& a) { return {a.line, a.column}; }
At AtOf(const LayoutElement& e) { return {e.line, e.column}; }
At AtOf(const PictureRef& p) { return {p.line, p.column}; }

struct Finding {
  At at;
  Level level;
  std::string text;
};

class Findings {
 public:
  void Add(At at, Level level, const std::string& text) { list_.push_back({at, level, text}); }
  int Count(Level level) const {
    return static_cast<int>(std::count_if(list_.begin(), list_.end(), [&](const Finding& f) { return f.level == level; }));
  }
  void Print(const std::string& file) {
    for (const Finding& f : List()) {
      if (f.level == Level::Note && CurrentVerbosity() == Verbosity::Quiet) continue;
      const char* level = f.level == Level::Error ? "error" : f.level == Level::Warning ? "warning" : "note";
      std::printf("%s:%d:%d: %s: %s\n", Printable(file).c_str(), f.at.line, f.at.column, level,
                  Printable(f.text).c_str());
    }
  }

  // In line order.
  const std::vector<Finding>& List() {
    std::stable_sort(list_.begin(), list_.end(), [](const Finding& a, const Finding& b) { return a.at.line < b.at.line; });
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

// Read by the home screen itself on its "plugin" element, not by the plug-in.
const std::vector<std::string> kHomeScreenAttributes = {"clsid", "name"};

// "did you mean 'font-size'? " for a name one or two edits from a known one (and not mostly
// different from it), else "".
std::string DidYouMean(const std::string& name, const std::vector<std::string>& known) {
  std::string best;
  size_t bestDistance = 3;
  for (const std::string& k : known) {
    const size_t d = EditDistance(name, k);
    if (d < bestDistance && d * 2 <= std::max(name.size(), k.size())) {
      best = k;
      bestDistance = d;
    }
  }
  return best.empty() ? "" : "did you mean '" + best + "'? ";
}

std::string CaseMatch(const std::string& name, const std::vector<std::string>& known) {
  for (const std::string& k : known)
    if (Lower(k) == Lower(name)) return k;
  return "";
}

void CheckNumber(Findings* f, At line, const std::string& where, const std::string& value) {
  Number n = ReadNumber(value);
  if (!n.digits)
    f->Add(line, Level::Warning, where + "=\"" + value + "\" has no number and is read as 0");
  else if (n.trailing)
    f->Add(line, Level::Warning, where + "=\"" + value + "\" has trailing text and is read as " + std::to_string(n.value));
}

// A text too long for its field is refused by the plug-in, which keeps what the field held.
bool CheckLength(Findings* f, At line, const std::string& what, const std::string& value, unsigned capacity) {
  const size_t units = Utf16Length(value);
  if (units < capacity) return true;
  f->Add(line, Level::Error, what + " is too long for its field (" + std::to_string(units) + " units; the field holds " +
                                 std::to_string(capacity - 1) + " and the terminator)");
  return false;
}

void CheckFormat(Findings* f, At line, const std::string& where, const std::string& value) {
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
        node_{layout.PluginLine(), layout.PluginColumn()}, kept_(KeptSettings(layout)) {}

  // Prints the findings and the summary; answers the exit status.
  int Run() {
    Check();
    findings_.Print(layout_.Path());
    const int errors = findings_.Count(Level::Error), warnings = findings_.Count(Level::Warning);
    if (CurrentVerbosity() != Verbosity::Quiet)
      std::printf("%s: %d error(s), %d warning(s)\n", Printable(layout_.Path()).c_str(), errors, warnings);
    return errors > 0 ? 1 : 0;
  }

  std::vector<LintError> Errors() {
    Check();
    std::vector<LintError> errors;
    for (const Finding& f : findings_.List())
      if (f.level == Level::Error) errors.push_back({f.at.line, f.text});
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
    CheckGeometry();
    CheckPicturePairs();
    CheckContrast();
    AskThePlugin();
  }

  // A node attribute's own place, or the node's when it is not written.
  At OwnAt(const std::string& name) const {
    auto it = ownAt_.find(name);
    return it == ownAt_.end() ? node_ : it->second;
  }

  void NoteWhichNode() {
    if (layout_.WholeHomeScreen())
      findings_.Add(node_, Level::Note, std::string("the plug-in's node: the \"plugin\" element with clsid ") +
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
        ownAt_[n] = AtOf(a);
        continue;
      }
      if (homeScreenElement &&
          std::find(kHomeScreenAttributes.begin(), kHomeScreenAttributes.end(), n) != kHomeScreenAttributes.end())
        continue;
      const std::string match = CaseMatch(n, known);
      if (!match.empty())
        findings_.Add(AtOf(a), Level::Warning, "attribute '" + n + "' is ignored: names are case-sensitive, the plug-in "
                                                  "reads '" + match + "'");
      else
        findings_.Add(AtOf(a), Level::Warning, "attribute '" + n + "' is ignored: " + DidYouMean(n, known) +
                                                   "the plug-in's node reads " + Join(known));
    }
  }

  void CheckRefresh() {
    if (!own_.count("refresh")) {
      findings_.Add(node_, Level::Warning,
                    "no \"refresh\": the period is then 60000 seconds, nearly 17 hours, between updates");
      return;
    }
    const std::string& value = own_["refresh"];
    const Number n = ReadNumber(value);
    CheckNumber(&findings_, OwnAt("refresh"), "refresh", value);
    if (n.value == 0)
      findings_.Add(OwnAt("refresh"), Level::Warning, "refresh=\"" + value + "\" reads as 0, which gives the default 60000 "
                                                   "seconds (nearly 17 hours)");
    else if (n.value < 0)
      findings_.Add(OwnAt("refresh"), Level::Error, "refresh=\"" + value + "\" is negative: the timer is armed for " +
                                                 std::to_string(static_cast<uint32_t>(static_cast<int32_t>(n.value) * 1000)) +
                                                 " ms and the elapsed time runs backwards");
    else if (n.value > 2147483)
      findings_.Add(OwnAt("refresh"), Level::Error, "refresh=\"" + value + "\" times 1000 milliseconds overflows 32 bits");
  }

  // The node's other values, by the kind of each.
  void CheckNodeNumbers() {
    for (const auto& [name, value] : own_) {
      const LayoutAttributeName* entry = FindLayoutAttribute("", name);
      if (entry->kind == kLayoutNumber && name != "refresh" && !(name == "height" && NoRoom()))
        CheckNumber(&findings_, OwnAt(name), name, value);
      if (entry->kind == kLayoutStyleCode) CheckFormat(&findings_, OwnAt(name), name, value);
      if (entry->kind == kLayoutEstimator && value != simdev::ToUtf8(kBandedEstimatorWord))
        findings_.Add(OwnAt(name), Level::Warning,
                      name + "=\"" + value + "\" is not \"" + simdev::ToUtf8(kBandedEstimatorWord) +
                          "\" (the one value it takes, in lower case): the plug-in keeps its estimate from the "
                          "learned rates");
    }
    // The host refuses these heights, so they are errors here too.
    if (NoRoom()) {
      // The plug-in stores the number as read, so the host hears of that height: said once, here.
      const Number n = ReadNumber(own_["height"]);
      const std::string reading = !n.digits    ? " has no number and reads as 0"
                                  : n.trailing ? " reads as " + std::to_string(n.value)
                                               : " is 0 or less";
      findings_.Add(OwnAt("height"), Level::Error, "height=\"" + own_["height"] + "\"" + reading +
                                                     ": the plug-in then reports a height of " +
                                                     std::to_string(n.value) + " and gets no room");
    } else if (own_.count("height") && ReadNumber(own_["height"]).value > PluginHost::kMaxPluginHeight)
      findings_.Add(OwnAt("height"), Level::Error, "height=\"" + own_["height"] + "\" is more than the " +
                                                 std::to_string(PluginHost::kMaxPluginHeight) +
                                                 " pixels the host gives a plug-in");
  }

  bool NoRoom() { return own_.count("height") && ReadNumber(own_["height"]).value <= 0; }

  // The plug-in's area: the screen's width and the node's height (40 by default).
  long AreaHeight() {
    return own_.count("height") && ReadNumber(own_["height"]).value > 0 ? ReadNumber(own_["height"]).value : 40;
  }

  void CheckChildren() {
    std::string timeFormat;
    At timeFormatAt;
    for (const LayoutElement& e : layout_.Children()) {
      if (!IsKnownElement(e)) continue;
      if (seen_[e.name]++ > 0)
        findings_.Add(AtOf(e), Level::Warning,
                      "a second '" + e.name + "' element: the last one read wins, attribute by attribute");
      if (e.attributes.empty()) {
        findings_.Add(AtOf(e), Level::Warning, "'" + e.name + "' has no attributes, so the plug-in does not show it");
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
          timeFormatAt = AtOf(a);
        }
      }
    }
    if (!timeFormat.empty() && own_.count("format") && own_["format"] != timeFormat)
      findings_.Add(timeFormatAt, Level::Note, "the node's own format=\"" + own_["format"] +
                                                     "\" is read after the children and overrides this one");
  }

  bool IsKnownElement(const LayoutElement& e) {
    const std::vector<std::string>& names = LayoutElementNames();
    if (std::find(names.begin(), names.end(), e.name) != names.end()) return true;
    const std::string match = CaseMatch(e.name, names);
    if (!match.empty())
      findings_.Add(AtOf(e), Level::Warning, "element '" + e.name + "' is ignored: names are case-sensitive, the plug-in "
                                                "reads '" + match + "'");
    else
      findings_.Add(AtOf(e), Level::Warning, "element '" + e.name + "' is ignored: " + DidYouMean(e.name, names) +
                                                 "the plug-in reads " + Join(names));
    return false;
  }

  void WarnIgnoredAttribute(const LayoutElement& e, const LayoutAttribute& a) {
    const std::vector<std::string> names = LayoutAttributeNames(e.name);
    const std::string match = CaseMatch(a.name, names);
    const std::string why = !match.empty() ? "names are case-sensitive, the plug-in reads '" + match + "'"
                                           : DidYouMean(a.name, names) + "'" + e.name + "' reads " + Join(names);
    findings_.Add(AtOf(a), Level::Warning, e.name + ": attribute '" + a.name + "' is ignored (" + why +
                                              "); it still switches '" + e.name + "' on");
  }

  void CheckChildValue(const LayoutElement& e, const LayoutAttributeName& entry, const LayoutAttribute& a) {
    const std::string where = e.name + " " + a.name;
    if (entry.kind == kLayoutNumber) CheckNumber(&findings_, AtOf(a), where, a.value);
    if (a.name == "font-size" && ReadNumber(a.value).value == 0)
      findings_.Add(AtOf(a), Level::Warning,
                    where + "=\"" + a.value + "\" reads as 0: the font takes the device's default size");
    if (a.name == "x" || a.name == "y") CheckPlacement(e, a, where);
    if (entry.kind == kLayoutWeight && a.value != "bold")
      findings_.Add(AtOf(a), Level::Warning, where + "=\"" + a.value + "\" is not \"bold\": only \"bold\" changes the "
                                                "weight (to 700); this value leaves it as it was (400 by default)");
    if (entry.kind == kLayoutStyleCode) CheckFormat(&findings_, AtOf(a), where, a.value);
  }

  void CheckPlacement(const LayoutElement& e, const LayoutAttribute& a, const std::string& where) {
    const long v = ReadNumber(a.value).value;
    const long area = AreaHeight();
    const long limit = a.name == "x" ? profile_.screenWidth : area;
    if ((v >= 0 && v < limit) || (a.name != "x" && NoRoom())) return;
    const bool text = e.name == "percent" || e.name == "time";
    findings_.Add(AtOf(a), Level::Warning, where + "=\"" + a.value + "\" lies outside the plug-in's area (" +
                                              std::to_string(profile_.screenWidth) + " x " + std::to_string(area) +
                                              " pixels): " + (text ? "its text is clipped to that area"
                                                                   : "the part outside it falls outside the plug-in's "
                                                                     "rectangle"));
  }

  // Pictures: the paths as the plug-in opens them on this profile.
  void CheckPictures() {
    std::vector<PictureRef> pictures = PicturesOf(layout_, kept_);
    if (!ownRoot_) {
      std::vector<std::string> dirs = {layout_.Folder()};
      dirs.insert(dirs.end(), skinDirs_.begin(), skinDirs_.end());
      StagePictures(&pictures, dirs);
    }
    for (const PictureRef& p : pictures) CheckPicture(p);
  }

  void CheckPicture(const PictureRef& p) {
    if (!CheckLength(&findings_, AtOf(p), p.role + " path", p.layoutPath, kPathCapacity)) return;
    if (!kept_.empty() && p.devicePath == p.layoutPath && OnTheOtherStore(p.layoutPath))
      findings_.Add(AtOf(p), Level::Error, p.role + " \"" + p.layoutPath + "\" is not adapted to " + DeviceStore() +
                                              ": the adapted path would be longer than the " +
                                              std::to_string(kPathCapacity - 1) + " units its field holds");
    if (p.devicePath.empty()) {
      findings_.Add(AtOf(p), Level::Warning, p.role + " is empty: nothing is drawn for it");
      return;
    }
    bool unusable = false;
    for (const PathFinding& form : PathFormFindings(p.layoutPath, p.devicePath, profile_, &unusable))
      findings_.Add(AtOf(p), form.level == PathFinding::Error     ? Level::Error
                             : form.level == PathFinding::Warning ? Level::Warning
                                                                  : Level::Note,
                    p.role + " " + form.text);
    if (unusable) return;
    if (p.devicePath != p.layoutPath)
      findings_.Add(AtOf(p), Level::Note, p.role + " \"" + p.layoutPath + "\" is opened as \"" + p.devicePath + "\" on " +
                                             profile_.description);
    const bool background = p.role == "bgimage";
    const PictureProbe b = ProbeAsThePluginLoads(p.role, p.devicePath, profile_.bitsPerPixel);
    if (!b.exists) {
      findings_.Add(AtOf(p), Level::Error, p.role + " \"" + p.devicePath + "\" does not exist on the device" +
                                              (ownRoot_ ? "" : " (no file '" + FileName(p.devicePath) +
                                                                   "' beside the layout)"));
      return;
    }
    if (!b.decodes) {
      findings_.Add(AtOf(p), Level::Error, NotDecodedText(p.role, p.devicePath));
      return;
    }
    const std::string alpha = AlphaText(p.role, AlphaOfFile(simdev::HostPath(simdev::FromUtf8(p.devicePath))));
    if (!alpha.empty()) findings_.Add(AtOf(p), Level::Warning, alpha);
    if (!background && b.height % 2 == 1)
      findings_.Add(AtOf(p), Level::Warning, p.role + " is " + std::to_string(b.width) + " x " +
                                                std::to_string(b.height) + ": an odd height, so its last row never "
                                                "shows (each half is " + std::to_string(b.height / 2) + " rows)");
    if (p.role.rfind("skin", 0) == 0) CheckMargins(p, b);
  }

  // The device's persistent store, the first folder of its documents folder.
  static std::string DeviceStore() {
    const std::string documents = simdev::ToUtf8(simdev::DocumentsFolder());
    return documents.substr(0, documents.find('\\', 1));
  }

  // A path on the persistent store of the other device generation, which the plug-in adapts.
  static bool OnTheOtherStore(const std::string& path) {
    // The store is the whole first folder, as the plug-in's rewrite takes it.
    for (const char* store : {"\\Storage", "\\IPSM"}) {
      const size_t n = std::strlen(store);
      if (store != DeviceStore() && path.compare(0, n, store) == 0 && (path.size() == n || path[n] == '\\'))
        return true;
    }
    return false;
  }

  void CheckMargins(const PictureRef& p, const PictureProbe& b) {
    const long left = own_.count("marge_left") ? ReadNumber(own_["marge_left"]).value : 0;
    const long right = own_.count("marge_right") ? ReadNumber(own_["marge_right"]).value : 0;
    if (left < 0 || right < 0 || left + right > b.width)
      findings_.Add(AtOf(p), Level::Error, "margins marge_left " + std::to_string(left) + " and marge_right " +
                                              std::to_string(right) + " are wider than the " + std::to_string(b.width) +
                                              "-pixel gauge: the fill lies outside the bitmap");
    else if (left + right == b.width)
      findings_.Add(AtOf(p), Level::Warning,
                    "margins take the whole " + std::to_string(b.width) + "-pixel gauge: its fill never grows");
  }

  // Where the element a box belongs to is written: its start tag, the background's attribute.
  At BoxAt(const ElementBox& box) const {
    if (box.name == "background") return OwnAt("bgimage");
    const std::string name = box.name.substr(0, box.name.find(' '));  // "gauge (selected)" is the gauge's
    const std::string element = name == "gauge" ? "skin" : name == "icon" ? "state" : name;
    At at = node_;
    for (const LayoutElement& e : layout_.Children())
      if (e.name == element) at = AtOf(e);
    return at;
  }

  // A box's far edges, one past its last column and row: a layout's coordinates reach the 32-bit limits.
  static int64_t Right(const ElementBox& b) { return int64_t{b.x} + b.w; }
  static int64_t Bottom(const ElementBox& b) { return int64_t{b.y} + b.h; }

  static std::string Span(const ElementBox& b) {
    return "x " + std::to_string(b.x) + " to " + std::to_string(Right(b) - 1) + ", y " + std::to_string(b.y) + " to " +
           std::to_string(Bottom(b) - 1);
  }

  // A box that starts inside the plug-in's rectangle but does not end there (a start outside it is
  // said by the placement check).
  void CheckInside(const ElementBox& b, const std::string& what, bool text, long width, long height) {
    if (b.x < 0 || b.y < 0 || b.x >= width || b.y >= height || b.w <= 0 || b.h <= 0) return;
    const int64_t right = Right(b) - width, below = Bottom(b) - height;
    const std::string fate = text ? "the text is clipped there" : "it is drawn over the home screen below the plug-in";
    if (right > 0)
      findings_.Add(BoxAt(b), Level::Warning, what + " (" + Span(b) + ") runs " + std::to_string(right) +
                                                  " columns past the right edge of the " + std::to_string(width) +
                                                  "-pixel screen" + (text ? ": the text is clipped there"
                                                                          : ": those columns are not shown"));
    if (below > 0)
      findings_.Add(BoxAt(b), Level::Warning, what + " (" + Span(b) + ") runs " + std::to_string(below) +
                                                  " rows below the plug-in's " + std::to_string(height) +
                                                  "-pixel height: " + fate);
  }

  static bool Overlap(const ElementBox& a, const ElementBox& b) {
    return a.x < Right(b) && b.x < Right(a) && a.y < Bottom(b) && b.y < Bottom(a) && a.w > 0 && b.w > 0;
  }

  // The pictures and texts against the plug-in's rectangle and the screen, and pictures under the
  // texts. The texts are measured at 100 percent, where the percent text is widest.
  void CheckGeometry() {
    if (kept_.empty() || NoRoom()) return;  // with no room there is nothing to measure against
    const long width = profile_.screenWidth, height = AreaHeight();
    std::vector<ElementBox> texts;
    {
      // Rates that make the time text show, on a device left as it was found.
      ScratchRoot scratch;
      SeedRates(90, 600);
      texts = TextBoxes(kept_, TextsAtFullCharge(kept_, width, height, kDarkTheme));
    }
    std::vector<ElementBox> pictures = PictureBoxes(kept_, false, profile_.bitsPerPixel);
    const std::vector<ElementBox> unselected = pictures;
    for (const ElementBox& b : PictureBoxes(kept_, true, profile_.bitsPerPixel)) {
      bool same = false;
      for (const ElementBox& u : unselected) same |= u.name == b.name && u.w == b.w && u.h == b.h;
      if (!same) pictures.push_back({b.name + " (selected)", b.x, b.y, b.w, b.h});
    }
    for (const ElementBox& p : pictures) {
      CheckInside(p, "the " + p.name, false, width, height);
      if (p.name == "background") continue;  // the one picture meant to lie under the texts
      for (const ElementBox& t : texts)
        if (Overlap(p, t))
          findings_.Add(BoxAt(p), Level::Warning, "the " + p.name + " (" + Span(p) + ") lies under the " + t.name +
                                                      " text at 100 % (" + Span(t) + "): the text is drawn over it");
    }
    for (const ElementBox& t : texts) CheckInside(t, "the " + t.name + " text at 100 %", true, width, height);
    if (texts.size() == 2 && Overlap(texts[0], texts[1]))
      findings_.Add(BoxAt(texts[1]), Level::Warning, "the time text (" + Span(texts[1]) + ") overlaps the percent "
                                                         "text at 100 % (" + Span(texts[0]) + ")");
  }

  // Each text against the pixels it is drawn over, on each theme: the plug-in draws its texts in
  // the colour the host's DC carries, the theme's, so a skin must be readable on both.
  void CheckContrast() {
    if (kept_.empty() || NoRoom()) return;
    const long width = profile_.screenWidth, height = AreaHeight();
    const std::pair<const char*, const Theme*> themes[] = {{"dark", &kDarkTheme}, {"light", &kLightTheme}};
    // Rates that make the time text show, on a device left as it was found.
    ScratchRoot scratch;
    SeedRates(90, 600);
    for (const auto& [themeName, theme] : themes) {
      const std::vector<DrawnText> drawn = TextsAtFullCharge(kept_, width, height, *theme);
      const std::vector<ElementBox> boxes = TextBoxes(kept_, drawn);
      for (size_t i = 0; i < boxes.size(); ++i) {
        const double under = MedianLuminance(drawn[i].ground);
        if (under < 0) continue;  // drawn wholly outside the plug-in's rectangle, said above
        const double ratio = ContrastRatio(RelativeLuminance(theme->text), under);
        if (ratio >= kLeastContrast) continue;
        char figures[160];
        std::snprintf(figures, sizeof figures,
                      "a contrast of %.1f:1 between the theme's text colour #%02X%02X%02X and the pixels under it at "
                      "100 %% (median luminance %.2f), below %.0f:1",
                      ratio, GetRValue(theme->text), GetGValue(theme->text), GetBValue(theme->text), under,
                      kLeastContrast);
        findings_.Add(BoxAt(boxes[i]), Level::Warning, "the " + boxes[i].name + " text is hard to read on the " +
                                                           themeName + " theme: " + figures);
      }
    }
  }

  void CheckPicturePairs() {
    for (const char* element : {"skin", "state"})
      if (seen_.count(element) && values_.count(element))
        for (const char* which : {"selected", "unselected"})
          if (!values_[element].count(which))
            findings_.Add(node_, Level::Warning, std::string("'") + element + "' has no \"" + which +
                                                         "\" picture: nothing is drawn for it while the plug-in is " +
                                                         which);
  }

  // What only the plug-in knows: whether "debug" holds the access code.
  void AskThePlugin() {
    if (!own_.count("debug")) return;
    if (kept_.empty()) {
      findings_.Add(node_, Level::Note,
                    "debug: quorvane.dll cannot be loaded, so whether the value is the access code is not known");
      return;
    }
    if (kept_[kBlockDebug] != 0)
      findings_.Add(node_, Level::Warning, "debug: the diagnostic memory log is on; \\Storage\\verifmem.TXT grows "
                                                   "at every event without limit");
    else
      findings_.Add(node_, Level::Warning, "debug: value is not the access code; the diagnostic log stays off");
  }

  const LayoutFile& layout_;
  const simdev::DeviceProfile profile_;
  const bool ownRoot_;
  const std::vector<std::string> skinDirs_;
  const At node_;  // the plug-in node's start tag
  // What the plug-in keeps of the layout, its PersistBlock; empty when quorvane.dll cannot be loaded.
  const std::vector<uint8_t> kept_;
  Findings findings_;
  std::map<std::string, std::string> own_;  // the node's attributes the plug-in reads
  std::map<std::string, At> ownAt_;         // and where each is written
  std::map<std::string, int> seen_;         // how often each known element appears
  std::map<std::string, std::map<std::string, std::string>> values_;
};

}  // namespace

std::vector<LintError> LayoutErrors(const LayoutFile& layout, const simdev::DeviceProfile& profile, bool ownRoot,
                                    const std::vector<std::string>& skinDirs) {
  return LayoutLint(layout, profile, ownRoot, skinDirs).Errors();
}

int PrintLayoutFindings(const LayoutFile& layout, const simdev::DeviceProfile& profile, bool ownRoot,
                        const std::vector<std::string>& skinDirs) {
  return LayoutLint(layout, profile, ownRoot, skinDirs).Run();
}

}  // namespace zendrel
