/*
 * Rewrites a version-9 graph text that has no front panel into one that has. Reader walks the text
 * once and notes, as line indices, where the parts of each section stand and which parameters its
 * modules hold. addPanel then resolves the names of all controls and icon targets against those
 * notes, gathers their places and icon lines by section, and only then builds the new text.
 * Unchanged stretches are copied by line range, while the M line, the tweaks and the settings line
 * are replaced. The link between the halves is a parameter's running number in its section, which
 * must be counted alike when reading modules and when writing place lines.
 */
#include "tools/content/PanelGraph.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace panel_graph {

namespace {

// A module of this type has one more line before its parameter count, and its parameters are not
// recorded as owned, so a control cannot be bound to them directly.
constexpr int kCompoundType = 20002;

// How many parameters a module of these types has. A graph written by the engine lists
// them all; a hand-written one may list fewer (the reader applies what it finds), while
// the panel's place lines must walk every one of them.
const std::map<int, int>& parameterCounts() {
  static const std::map<int, int> counts = {
      {3, 1},     // master volume
      {163, 25},  // Classic player
      {164, 16},  // kit sampler
      {165, 15},  // style-phrase sampler
      {176, 24},  // style-phrase player
      {180, 14},  // output router
      {181, 4},   // RX3 Control
      {182, 15},  // percussion-phrase sampler
      {183, 15},  // percussion-phrase player
  };
  return counts;
}

// A '\r' before the line end is dropped, and a final newline adds no empty line: "a\r\n\nb\n"
// gives "a", "" and "b". Line indices throughout refer to this list.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// Empty fields are kept, so positions stay fixed: "a||b|" gives "a", "", "b" and "". Even an empty
// line gives one field.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  while (true) {
    const size_t bar = line.find('|', at);
    out.push_back(line.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) return out;
    at = bar + 1;
  }
}

// The number after "<tag>|", or the whole line's number without a tag.
bool numberOf(const std::string& line, const char* tag, int& value) {
  std::string text = line;
  if (tag) {
    const std::string prefix = std::string(tag) + "|";
    if (line.compare(0, prefix.size(), prefix) != 0) return false;
    text = line.substr(prefix.size());
  }
  char* end = nullptr;
  // Text after the digits is ignored, so "3|x" reads as 3. A line that does not start with a
  // number leaves end at the beginning and is refused.
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return false;
  value = int(v);
  return true;
}

struct ParamLine {
  size_t line;
  std::string name;
  bool published;
  int place;  // the parameter's place line in the section's panel block
};

struct Place {
  int page, x, y;
};

// Where the parts of one section stand, as line indices.
struct Section {
  std::string name;
  // start and end bound the section as a half-open range. tweakLine is the tweaks' count line, so
  // the entries begin one line later, and settingsLine is the single line that the panel block
  // replaces.
  size_t start = 0, mLine = 0, tweakLine = 0, settingsLine = 0, end = 0;
  int tweakCount = 0;
  int childParams = 0;                // what the panel's place lines walk
  std::vector<ParamLine> owned;       // parameters of the section's own (not compound) modules
  std::multiset<std::string> published;  // the section compound's parameter list, by name
};

// A cursor over the split lines: each helper consumes what it reads and moves at_ on, so the calls
// must follow the order of the text. The first failure sets the error and ends the reading through
// the chain of false results. Both references must outlive the reader.
class Reader {
 public:
  Reader(const std::vector<std::string>& lines, std::string& error) : lines_(lines), error_(error) {}

  bool read(std::vector<Section>& sections) {
    if (lines_.empty() || lines_[0] != "V|9") return fail("the graph is not a version-9 effect text");
    at_ = 1;
    // Sections follow one another up to the last line, so an additional empty line at the end is
    // taken for the start of a section and refused.
    while (at_ < lines_.size()) {
      Section s;
      if (!readSection(s)) return false;
      sections.push_back(s);
    }
    return !sections.empty() || fail("the graph has no section");
  }

 private:
  // The result is false in each case, so a check can be written as "test || fail(...)". The line
  // number is left out while nothing has been consumed.
  bool fail(const std::string& what) {
    error_ = what + (at_ ? " (line " + std::to_string(at_ + 1) + ")" : "");
    return false;
  }
  bool line(std::string& out) {
    if (at_ >= lines_.size()) return fail("the graph ends early");
    out = lines_[at_++];
    return true;
  }
  // Negative counts are refused here because skip turns its argument into an unsigned number.
  bool count(const char* tag, int& n) {
    std::string l;
    if (!line(l)) return false;
    return (numberOf(l, tag, n) && n >= 0) || fail("expected a count, found [" + l + "]");
  }
  bool skip(int n) {
    if (at_ + size_t(n) > lines_.size()) return fail("the graph ends early");
    at_ += size_t(n);
    return true;
  }

  // Reads in the fixed order of the format: name, M line, modules, two counted lists, tweaks,
  // presets, settings line and an optional data block. Only positions and parameters are kept; the
  // rest is stepped over by its counts.
  bool readSection(Section& s) {
    s.start = at_;
    std::string l;
    if (!line(l) || l.compare(0, 2, "N|") != 0) return fail("expected a section line");
    s.name = l.substr(2);
    s.mLine = at_;
    if (!line(l)) return false;
    if (l != "M|0") return fail("section [" + s.name + "] already has a front panel or no M line");
    int modules = 0;
    if (!count(nullptr, modules)) return false;
    for (int m = 0; m < modules; ++m)
      if (!readModule(s)) return false;
    int n = 0;
    for (int c = 0; c < 2; ++c)
      if (!count(nullptr, n) || !skip(n)) return false;
    s.tweakLine = at_;
    if (!count(nullptr, s.tweakCount) || !skip(s.tweakCount)) return false;
    int presets = 0;
    if (!count("FP", presets)) return false;
    for (int p = 0; p < presets; ++p) {
      if (!line(l)) return false;
      const std::vector<std::string> f = fields(l);
      // A preset's header gives two counts after its first field, and that many lines follow
      // together: "x|3|2" is followed by five lines. A missing count is taken as 0.
      const int values = f.size() > 1 ? std::atoi(f[1].c_str()) : 0;
      const int texts = f.size() > 2 ? std::atoi(f[2].c_str()) : 0;
      if (!skip(values + texts)) return false;
    }
    s.settingsLine = at_;
    if (!line(l)) return false;
    // The block is searched for its end mark because it carries no count. If the text runs out
    // before [EOD], the skip fails.
    if (at_ < lines_.size() && lines_[at_] == "[D]") {
      while (at_ < lines_.size() && lines_[at_] != "[EOD]") ++at_;
      if (!skip(1)) return false;
    }
    s.end = at_;
    return true;
  }

  bool readModule(Section& s) {
    std::string l;
    if (!line(l)) return false;
    const int type = std::atoi(l.c_str());
    const bool compound = type == kCompoundType;
    if (compound && !line(l)) return false;
    int params = 0;
    if (!count(nullptr, params)) return false;
    const auto known = parameterCounts().find(type);
    const int first = s.childParams;
    // The place numbers run on through the section. If a module of type 3 comes first it takes
    // place 0; a type 181 module that lists two parameters then gets places 1 and 2 but uses up
    // four, so the next module starts at 5. For an unknown type the listed count is used.
    s.childParams += known == parameterCounts().end() ? params : std::max(params, known->second);
    for (int p = 0; p < params; ++p) {
      const size_t index = at_;
      if (!line(l)) return false;
      const std::vector<std::string> f = fields(l);
      // A line without a sixth field has no name and cannot be bound, but p still advances, so the
      // places of the later parameters hold.
      if (f.size() < 6) continue;
      const bool published = f[4] == "1";
      // A name is counted once for each published line that carries it, in compound modules and
      // others alike. addPanel writes that many view groups for the name.
      if (published) s.published.insert(f[5]);
      if (!compound) s.owned.push_back({index, f[5], published, first + p});
    }
    static const char* const kPins[] = {"IM", "IS", "OM", "OS"};
    for (const char* tag : kPins) {
      int n = 0;
      if (!count(tag, n) || !skip(n)) return false;
    }
    return true;
  }

  const std::vector<std::string>& lines_;
  std::string& error_;
  size_t at_ = 0;
};

std::string str(int v) { return std::to_string(v); }

// Keeps one entry per position, so a control and an icon target at the same point of the same page
// share a place line.
void addPlace(std::vector<Place>& places, const Place& place) {
  for (const Place& p : places)
    if (p.page == place.page && p.x == place.x && p.y == place.y) return;
  places.push_back(place);
}

// The place lines, the icons, the hot spots and the pages; the other lists are empty.
void panelBlock(std::vector<std::string>& out, const Section& s, const std::map<int, std::vector<Place>>& places,
                const std::vector<std::vector<std::string>>& icons, const Panel* root) {
  out.push_back("UP|0");
  out.push_back("BS|0");
  out.push_back("Comp|0|0");
  // Each parameter number up to childParams gets an entry, the unplaced ones as "none", because
  // the lines carry no number and are matched by their order alone.
  for (int p = 0; p < s.childParams; ++p) {
    const auto at = places.find(p);
    if (at == places.end()) {
      out.push_back("IParam|0|0");
      out.push_back("none");
      continue;
    }
    out.push_back("IParam|1|" + str(int(at->second.size())));
    for (const Place& place : at->second)
      out.push_back("IPos|0|0|" + str(place.page) + "|" + str(place.x) + "|" + str(place.y) + "|0");
  }
  out.push_back("ICON|" + str(int(icons.size())));
  for (const std::vector<std::string>& icon : icons) out.insert(out.end(), icon.begin(), icon.end());
  out.push_back("HS|" + str(root ? int(root->hotSpots.size()) : 0));
  if (root)
    for (const HotSpot& h : root->hotSpots)
      out.push_back(str(h.page) + "|" + str(h.target) + "|" + str(h.x) + "|" + str(h.y) + "|" + str(h.width) + "|" +
                    str(h.height) + "|0|1|" + h.bitmap + "|1|" + h.name);
  // Each of these lists is still written with a count of zero, in this order.
  for (const char* empty : {"HSS", "HSSF", "HSP", "OLV", "OD", "PSD", "Reseter", "CP", "TT", "MB", "SMB", "MC", "SMC",
                            "WJ", "Default", "VTLOM", "POM", "Image", "Sync", "TextField", "NTextField"})
    out.push_back(std::string(empty) + "|0");
  if (root) {
    out.push_back("P|" + str(int(root->pages.size())) + "|" + str(root->width) + "|" + str(root->height));
    for (size_t i = 0; i < root->pages.size(); ++i)
      out.push_back(str(int(i)) + "|0|" + (i == 0 ? "1|" : "0|") + root->pages[i].background);
  } else {
    out.push_back("P|0");
  }
  out.push_back("AS|0");
  out.push_back("MParamSize|0");
}

}  // namespace

bool addPanel(const std::string& graph, const Panel& panel, std::string& out, std::string& error) {
  const std::vector<std::string> lines = splitLines(graph);
  std::vector<Section> sections;
  if (!Reader(lines, error).read(sections)) return false;

  // The section whose own module holds each named parameter, and its line there. A
  // module's own unpublished parameter may share the name of a published one.
  struct Owned {
    size_t section;
    // Points into the owned list of a section, so sections must not be changed once the lookups
    // have begun.
    const ParamLine* param;
  };
  // Remembers the names already found. The pointers handed out stay valid while more names are
  // added, since a std::map does not move its elements.
  std::map<std::string, Owned> owner;
  // Goes through the sections in order and takes the first published match. An unpublished match
  // is remembered only to give a more exact error message.
  auto find = [&](const std::string& name) -> const Owned* {
    if (owner.count(name)) return &owner[name];
    std::string unpublishedIn;
    for (size_t s = 0; s < sections.size(); ++s)
      for (const ParamLine& p : sections[s].owned)
        if (p.name == name) {
          if (p.published) return &(owner[name] = Owned{s, &p});
          if (unpublishedIn.empty()) unpublishedIn = sections[s].name;
        }
    error = unpublishedIn.empty() ? "no module of the graph has a parameter named [" + name + "]"
                                  : "parameter [" + name + "] of [" + unpublishedIn + "] is not published";
    return nullptr;
  };
  std::map<size_t, size_t> lineOf;  // a bound parameter's line -> its section
  std::map<size_t, std::map<int, std::vector<Place>>> places;  // by section, by place line
  std::map<size_t, std::vector<std::vector<std::string>>> icons;  // an icon's lines, by section
  // Resolves all controls before anything is built. The later loops rely on this when they read
  // owner[c.name] without a check.
  for (const ParamControl& c : panel.controls) {
    const Owned* o = find(c.name);
    if (!o) return false;
    // Only controls are entered here; icon targets are not, so their parameter lines are not
    // lengthened below.
    lineOf[o->param->line] = o->section;
  }
  for (const Icon& icon : panel.icons) {
    if (icon.targets.empty()) {
      error = "icon [" + icon.name + "] has no target";
      return false;
    }
    // The first target decides which section gets the icon and lends it the first three fields of
    // its parameter line. Those fields exist because the reader recorded only lines with at least
    // six.
    const Owned* first = find(icon.targets.front().name);
    if (!first) return false;
    const std::vector<std::string> range = fields(lines[first->param->line]);
    std::vector<std::string> iconLines{str(int(icon.targets.size())) + "|" + range[0] + "|" + range[1] + "|" +
                                       range[2] + "|0|0|" + icon.name + "|0|1|0|1|255"};
    for (const Icon::Target& t : icon.targets) {
      const Owned* o = find(t.name);
      if (!o) return false;
      if (o->section != first->section) {
        error = "icon [" + icon.name + "] has targets in [" + sections[first->section].name + "] and [" +
                sections[o->section].name + "]";
        return false;
      }
      addPlace(places[o->section][o->param->place], {t.page, t.x, t.y});
      iconLines.push_back("IPos|" + str(t.page) + "|" + str(t.x) + "|" + str(t.y) + "|0");
    }
    icons[first->section].push_back(iconLines);
  }
  for (const ParamControl& c : panel.controls) {
    const Owned& o = owner[c.name];
    addPlace(places[o.section][o.param->place], {c.page, c.x, c.y});
  }

  std::vector<std::string> result{lines[0]};
  for (size_t s = 0; s < sections.size(); ++s) {
    const Section& sec = sections[s];
    std::vector<std::string> names;  // this section's controls, by first appearance
    std::map<std::string, std::vector<const ParamControl*>> byName;
    // A parameter may have several controls, such as one on each of two pages. They are gathered
    // under one name, and names keeps the order of the panel, which the sorted map would lose.
    for (const ParamControl& c : panel.controls)
      if (owner[c.name].section == s) {
        if (byName[c.name].empty()) names.push_back(c.name);
        byName[c.name].push_back(&c);
      }
    // A section without controls or icons is copied whole and keeps its M|0. The first section is
    // rewritten in any case, because it carries the pages and the hot spots.
    if (s != 0 && names.empty() && !icons.count(s)) {
      result.insert(result.end(), lines.begin() + long(sec.start), lines.begin() + long(sec.end));
      continue;
    }
    for (size_t i = sec.start; i < sec.tweakLine; ++i) {
      std::string l = i == sec.mLine ? "M|1" : lines[i];
      // A short parameter line gains the fields the reader takes after the name, as a
      // fresh parameter has them, and a colour: the control is then drawn transparently.
      if (lineOf.count(i) && fields(l).size() == 6) l += "|0|1|0|1|255|0|0|0";
      result.push_back(l);
    }
    // The tweaks in their panel form: a header per name, views and a tooltip per
    // parameter of that name.
    std::vector<std::string> tweaks;
    // Counts the header lines only, not the view lines under them.
    int entries = 0;
    for (const std::string& name : names) {
      // The strip and mode in the header come from the first control of the name; the others
      // contribute only their XY lines.
      const ParamControl& first = *byName[name].front();
      tweaks.push_back(name + "|" + first.strip + "|0|0|" + str(first.mode));
      ++entries;
      for (size_t k = 0; k < sec.published.count(name); ++k) {
        tweaks.push_back("View|" + str(int(byName[name].size())));
        for (const ParamControl* c : byName[name])
          tweaks.push_back("XY|" + str(c->page) + "|" + str(c->x) + "|" + str(c->y) + "|0|0|0|0|" + c->strip);
        tweaks.push_back("1|" + name);
      }
    }
    for (int t = 0; t < sec.tweakCount; ++t) {
      const std::vector<std::string> f = fields(lines[sec.tweakLine + 1 + size_t(t)]);
      // An old tweak gives way to a control of the same name. The others are carried over with
      // missing fields filled in, so "a|b|Name" becomes "Name||0|0|0".
      if (f.size() < 3 || byName.count(f[2])) continue;
      // Host values have no place in the panel form.
      tweaks.push_back(f[2] + "|" + (f.size() > 3 ? f[3] : "") + "|" + (f.size() > 4 ? f[4] : "0") + "|" +
                       (f.size() > 5 ? f[5] : "0") + "|" + (f.size() > 6 ? f[6] : "0"));
      ++entries;
      for (size_t k = 0; k < sec.published.count(f[2]); ++k) {
        tweaks.push_back("View|0");
        tweaks.push_back("0|");
      }
    }
    result.push_back(str(entries));
    result.insert(result.end(), tweaks.begin(), tweaks.end());
    result.insert(result.end(), lines.begin() + long(sec.tweakLine + 1 + size_t(sec.tweakCount)),
                  lines.begin() + long(sec.settingsLine));
    // Indexing places and icons here creates empty entries for a section that has none, which
    // gives "none" place lines and an icon count of 0. The block stands in for the settings line,
    // so copying resumes one line after it.
    panelBlock(result, sec, places[s], icons[s], s == 0 ? &panel : nullptr);
    result.insert(result.end(), lines.begin() + long(sec.settingsLine + 1), lines.begin() + long(sec.end));
  }
  // The result is written only after every check has passed, so a failure leaves out as it was.
  // The graph was copied into lines at the start, so out may even be the same string.
  out.clear();
  for (const std::string& l : result) out += l + "\n";
  return true;
}

}  // namespace panel_graph
