// rxpanel: the default front panel of the instrument.
//
//   rxpanel GRAPH.txt OUT-GRAPH.txt FOLDER BINDINGS.txt
//
// Writes the graph with its panel (five pages: Kit, Mixer, Style, Effects, Outputs), into
// FOLDER the pictures the panel names (page backgrounds, knob, switch and tab strips as
// PNG), the BMP pictures the editor falls back on, the output-count notice's pictures and
// "CommonFiles/Mouse.txt" and "CommonFiles/Genre.txt", and into BINDINGS.txt one line per
// parameter control: "page|x|y|name". Everything is drawn from code; the same input gives
// the same bytes.
#include "tools/content/ContentImages.h"
#include "tools/content/PanelGraph.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using panel_graph::HotSpot;
using panel_graph::Panel;
using panel_graph::ParamControl;

constexpr int kWidth = 900, kHeight = 560;
// The radii in drawKnob are pixel numbers chosen for this size, as are the lamp position and
// corner radius for the switch, so a new size needs those changed too.
constexpr int kKnob = 40;                  // knob frames are kKnob x kKnob
constexpr int kSwitchW = 40, kSwitchH = 20;
// Tabs are 6 pixels apart, and the fifth runs from 780 to 884, inside the page width of 900. The
// hot spots and the drawn tabs are both placed from these values.
constexpr int kTabX = 340, kTabY = 18, kTabW = 104, kTabH = 30, kTabStep = 110;

// Each name serves both as the strip name in the graph and as the file path under FOLDER. The
// number in it agrees with the frame count that main draws: 64 for the knob, 2 for the switch and
// the button.
const char* const kKnobStrip = "Panel/knob-064.png";
const char* const kToggleStrip = "Panel/switch-002.png";
const char* const kButtonStrip = "Panel/button-002.png";

// Channels are ints, not bytes, so that shade can go past either end of the range before it
// clamps.
struct Rgb {
  int r, g, b;
};

Rgb shade(Rgb c, int d) {
  // The lower limit is 8 and not 0, which keeps a shaded colour from becoming black; see drawKnob
  // for why that matters.
  auto clamp = [](int v) { return std::max(8, std::min(255, v)); };
  return {clamp(c.r + d), clamp(c.g + d), clamp(c.b + d)};
}

const Rgb kHeader{24, 26, 30};
const Rgb kOrange{240, 140, 40};
const Rgb kLabel{196, 200, 208};
const Rgb kTabIdle{58, 62, 70};
const Rgb kTabPressed{92, 96, 106};

// ---- drawing ----

// 5 x 7 capitals, digits and a few signs.
const std::map<char, const char*>& glyphs() {
  // Each string holds seven rows of five characters, top row first, with '#' for a set pixel, so
  // the pixel at (col, row) is character row * 5 + col. There are no small letters.
  static const std::map<char, const char*> table = {
      {'A', " ### #   ##   #######   ##   ##   #"}, {'B', "#### #   ##   ##### #   ##   ##### "},
      {'C', " #####    #    #    #    #     ####"}, {'D', "#### #   ##   ##   ##   ##   ##### "},
      {'E', "######    #    #### #    #    #####"}, {'F', "######    #    #### #    #    #    "},
      {'G', " #####    #    #  ###   ##   # ####"}, {'H', "#   ##   ##   #######   ##   ##   #"},
      {'I', "#####  #    #    #    #    #  #####"}, {'J', "  ###   #    #    #    # #  #  ##  "},
      {'K', "#   ##  # # #  ##   # #  #  # #   #"}, {'L', "#    #    #    #    #    #    #####"},
      {'M', "#   ### ### # ## # ##   ##   ##   #"}, {'N', "#   ###  ## # ##  ###   ##   ##   #"},
      {'O', " ### #   ##   ##   ##   ##   # ### "}, {'P', "#### #   ##   ##### #    #    #    "},
      {'Q', " ### #   ##   ##   ## # ##  #  ## #"}, {'R', "#### #   ##   ##### # #  #  # #   #"},
      {'S', " #####    #     ###     #    ##### "}, {'T', "#####  #    #    #    #    #    #  "},
      {'U', "#   ##   ##   ##   ##   ##   # ### "}, {'V', "#   ##   ##   ##   ##   # # #   #  "},
      {'W', "#   ##   ##   ## # ## # ### ###   #"}, {'X', "#   ##   # # #   #   # # #   ##   #"},
      {'Y', "#   ##   # # #   #    #    #    #  "}, {'Z', "#####    #   #   #   #   #    #####"},
      {'0', " ### #   ##  ### # ###  ##   # ### "}, {'1', "  #   ##    #    #    #    #   ### "},
      {'2', " ### #   #    #   #   #   #   #####"}, {'3', "####     #    # ###     #    ##### "},
      {'4', "#   ##   ##   ######    #    #    #"}, {'5', "######    #    ####     #    ##### "},
      {'6', " ### #    #    #### #   ##   # ### "}, {'7', "#####    #   #   #   #    #    #   "},
      {'8', " ### #   ##   # ### #   ##   # ### "}, {'9', " ### #   ##   # ####    #    # ### "},
      {'/', "    #    #   #   #   #   #    #    "}, {'&', " ##  #  # #  #  ##  # # ##  #  ## #"},
      {'-', "               #####               "}, {'.', "                                #  "},
      {' ', "                                   "},
  };
  return table;
}

// An RGBA picture, rows top first, that starts fully transparent. The drawing methods all end in
// set, which overwrites the pixel and its alpha without blending, so whatever is drawn later
// covers what was there.
class Canvas {
 public:
  Canvas(int width, int height) : w(width), h(height), px(size_t(width) * height * 4, 0) {}

  void set(int x, int y, Rgb c, int a = 255) {
    // Clipping here lets the callers draw across the edge without checks of their own.
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = &px[(size_t(y) * w + x) * 4];
    p[0] = uint8_t(c.r);
    p[1] = uint8_t(c.g);
    p[2] = uint8_t(c.b);
    p[3] = uint8_t(a);
  }
  void fill(int x, int y, int width, int height, Rgb c) {
    for (int j = y; j < y + height; ++j)
      for (int i = x; i < x + width; ++i) set(i, j, c);
  }
  // Top to bottom from one colour to the other.
  void gradient(int x, int y, int width, int height, Rgb top, Rgb bottom) {
    for (int j = 0; j < height; ++j) {
      // Runs from exactly 0 in the first row to exactly 1 in the last, so three rows from 48 to 30
      // give 48, 39 and 30. A single row would divide by zero and takes the top colour.
      const double t = height > 1 ? double(j) / (height - 1) : 0.0;
      const Rgb c{int(top.r + (bottom.r - top.r) * t), int(top.g + (bottom.g - top.g) * t),
                  int(top.b + (bottom.b - top.b) * t)};
      fill(x, y + j, width, 1, c);
    }
  }
  // A filled rectangle with rounded corners and a one-pixel border.
  void panel(int x, int y, int width, int height, int radius, Rgb inside, Rgb border) {
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) {
        // How far the pixel lies into a corner zone, and 0 between the zones. With width 40 and
        // radius 5, x = 0 gives 5, x = 4 gives 1, x = 35 gives 1 and x = 39 gives 5, so both sides
        // match.
        const int dx = i < radius ? radius - i : (i >= width - radius ? i - (width - radius - 1) : 0);
        const int dy = j < radius ? radius - j : (j >= height - radius ? j - (height - radius - 1) : 0);
        const double d = std::sqrt(double(dx * dx + dy * dy));
        // Pixels outside the arc are left untouched, so the backdrop shows at the corners. With
        // radius 5 the outermost pixel is about 7.07 away and is skipped.
        if (d > radius + 0.5) continue;
        const bool edge = d > radius - 0.5 || i == 0 || j == 0 || i == width - 1 || j == height - 1;
        set(x + i, y + j, edge ? border : inside);
      }
  }
  // A character takes five columns and a gap of one, and the gap after the last one is taken off:
  // "KIT" at scale 1 is 3 * 6 - 1 = 17 pixels wide.
  int textWidth(const std::string& text, int scale) const { return int(text.size()) * 6 * scale - scale; }
  void text(int x, int y, const std::string& text, int scale, Rgb c) {
    for (size_t k = 0; k < text.size(); ++k) {
      auto g = glyphs().find(text[k]);
      // A character without a glyph leaves a blank of normal width, so captions have to be in
      // capitals before they get here.
      if (g == glyphs().end()) continue;
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g->second[row * 5 + col] == '#') fill(x + (int(k) * 6 + col) * scale, y + row * scale, scale, scale, c);
    }
  }
  // "KIT" centred on 100 at scale 1 starts at 92, half of 17 being rounded down to 8.
  void centred(int cx, int y, const std::string& s, int scale, Rgb c) { text(cx - textWidth(s, scale) / 2, y, s, scale, c); }
  void paste(const Canvas& from, int x, int y) {
    for (int j = 0; j < from.h; ++j)
      for (int i = 0; i < from.w; ++i) {
        const uint8_t* p = &from.px[(size_t(j) * from.w + i) * 4];
        // Fully transparent pixels are skipped, so the rounded corners of a key or knob keep the
        // background they are pasted on.
        if (p[3]) set(x + i, y + j, Rgb{p[0], p[1], p[2]}, p[3]);
      }
  }
  bool png(const std::string& path) const { return content_images::writeRgbaPng(path, w, h, px); }
  // 24-bit BMP, rows top first as blue, green, red.
  std::vector<uint8_t> bmp() const {
    std::vector<uint8_t> rows;
    rows.reserve(size_t(w) * h * 3);
    // Alpha is dropped, so a pixel that was not drawn comes out black, the zero it was initialised
    // with.
    for (size_t i = 0; i < size_t(w) * h; ++i) rows.insert(rows.end(), {px[i * 4 + 2], px[i * 4 + 1], px[i * 4]});
    return content_images::makeBmp(w, h, 24, {}, rows, false);
  }

  int w, h;
  std::vector<uint8_t> px;
};

// One knob frame: a shaded cap with a pointer inside a value ring that runs from -135 to
// +135 degrees. Pixels are opaque or fully transparent (alpha 0), and no opaque one is
// black, so a transparent draw that leaves black out shows the whole knob.
void drawKnob(Canvas& c, int ox, double value) {
  // With 40 pixels the centre is 19.5, between the two middle pixels, which makes the knob
  // symmetrical.
  const double centre = (kKnob - 1) / 2.0, pi = std::acos(-1.0);
  // Maps the value to the pointer's angle: 0 gives -135 degrees, 0.5 points straight up and 1
  // gives +135.
  const double limit = 135.0 * pi / 180.0, at = -limit + value * 2 * limit;
  for (int y = 0; y < kKnob; ++y)
    for (int x = 0; x < kKnob; ++x) {
      const double dx = x - centre, dy = y - centre, r = std::sqrt(dx * dx + dy * dy);
      const double angle = std::atan2(dx, -dy);  // 0 up, clockwise
      // The zones are tested from the outside in: nothing beyond 19.5, then the value ring down to
      // 15.5, a plain rim down to 14, and the cap inside it.
      if (r > 19.5) continue;
      if (r > 15.5) {
        if (std::fabs(angle) > limit) continue;  // the ring's gap at the bottom
        // The ring is lit from its left end up to the pointer's angle, so at value 0.5 the left
        // half is orange.
        c.set(ox + x, y, angle <= at ? kOrange : Rgb{62, 64, 70});
        continue;
      }
      if (r > 14.0) {
        c.set(ox + x, y, Rgb{86, 88, 94});
        continue;
      }
      // Lit from the upper left.
      const int light = int(40 * (-(dx + dy) / 28.0));
      Rgb cap = shade(Rgb{138, 142, 150}, light);
      // The pointer: near the segment from 3 to 12 pixels out along the value's angle.
      const double ux = std::sin(at), uy = -std::cos(at);
      // along is the distance in the pointer's direction and across the distance to the side of
      // it. As along must be positive, the mark appears on one side of the centre only.
      const double along = dx * ux + dy * uy, across = std::fabs(dx * uy - dy * ux);
      if (along > 3.0 && along < 12.5 && across < 1.4) cap = Rgb{250, 250, 250};
      c.set(ox + x, y, cap);
    }
}

// Frames stand side by side from left to right. Dividing by frames - 1 makes the last frame show
// the full value: with 64 frames, frame 63 has value 1. A single frame shows value 0, which is
// what the page backgrounds use.
Canvas knobStrip(int frames) {
  Canvas c(kKnob * frames, kKnob);
  for (int f = 0; f < frames; ++f) drawKnob(c, f * kKnob, frames > 1 ? double(f) / (frames - 1) : 0.0);
  return c;
}

// Two frames, off and on: a rounded key with a lamp; corners transparent.
Canvas switchStrip(Rgb lampOff, Rgb lampOn, Rgb keyOn) {
  Canvas c(kSwitchW * 2, kSwitchH);
  for (int f = 0; f < 2; ++f) {
    // Each frame is drawn on a canvas of its own and then pasted, so the coordinates inside a key
    // are the same for both.
    Canvas key(kSwitchW, kSwitchH);
    key.panel(0, 0, kSwitchW, kSwitchH, 5, f ? keyOn : Rgb{72, 76, 84}, Rgb{112, 116, 124});
    // The lamp is 12 by 6 and sits in the middle of the 40 by 20 key, with 14 pixels free at
    // either side and 7 above and below.
    key.fill(14, 7, 12, 6, f ? lampOn : lampOff);
    c.paste(key, f * kSwitchW, 0);
  }
  return c;
}

// A switch or button at rest: the first frame of their strips.
Canvas restingKey() {
  const Canvas strip = switchStrip(Rgb{90, 34, 30}, Rgb{255, 150, 40}, Rgb{72, 76, 84});
  Canvas c(kSwitchW, kSwitchH);
  // Copied row by row because the strip's rows are twice as long as the key's.
  for (int y = 0; y < kSwitchH; ++y)
    std::copy_n(&strip.px[size_t(y) * strip.w * 4], kSwitchW * 4, &c.px[size_t(y) * kSwitchW * 4]);
  return c;
}

// ---- the panel ----

const char* const kPageNames[] = {"KIT", "MIXER", "STYLE", "EFFECTS", "OUTPUTS"};
// The page tables are parallel: index 0 to 4 is the page number used in the graph, in the hot
// spots and in makeLayout. A change of order has to be made in all of them and in the numbers
// passed there.
const char* const kPageTitles[] = {"Kit", "Mixer", "Style", "Effects", "Outputs"};
const char* const kPageFiles[] = {"Panel/Kit.png", "Panel/Mixer.png", "Panel/Style.png", "Panel/Effects.png",
                                  "Panel/Outputs.png"};
const Rgb kPageTop[] = {{48, 56, 70}, {46, 62, 54}, {60, 48, 68}, {42, 60, 64}, {64, 54, 44}};
const Rgb kPageBottom[] = {{30, 36, 46}, {30, 42, 36}, {40, 32, 46}, {28, 40, 44}, {44, 36, 30}};
// These names are joined with endings such as " Level" to form parameter names, so their spelling
// has to match the graph exactly. The captions use upper() of them.
const char* const kSlots[] = {"Kick", "Snare", "Toms", "Hihat", "Ride", "Crash", "Perc A", "Perc B"};

std::string upper(std::string s) {
  // toupper takes an unsigned char value; a negative char passed to it directly would be undefined
  // behaviour.
  for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

struct Label {
  // cx is the middle of the text and y its top edge.
  int page, cx, y;
  std::string text;
  int scale;
  Rgb colour;
};

struct Box {
  int page, x, y, width, height;
  std::string title;
};

// The one description from which both the graph's panel and the page pictures are made, so a
// control and the picture under it cannot drift apart. Labels and boxes exist only in the
// pictures; controls go into both.
struct Layout {
  Panel panel;
  std::vector<Label> labels;
  std::vector<Box> boxes;

  // Adds the control and its caption together. The caption is centred under the knob with 4 pixels
  // between: a knob at (59, 118) gets its text centred on 79 with its top at 162.
  void knob(int page, const std::string& name, int x, int y, const std::string& label) {
    panel.controls.push_back({name, kKnobStrip, 0, page, x, y});
    labels.push_back({page, x + kKnob / 2, y + kKnob + 4, label, 1, kLabel});
  }
  void toggle(int page, const std::string& name, int x, int y, const std::string& label, bool momentary = false) {
    // The momentary flag picks strip and mode together: the button strip with mode 3, or the
    // switch strip with mode 4.
    panel.controls.push_back({name, momentary ? kButtonStrip : kToggleStrip, momentary ? 3 : 4, page, x, y});
    labels.push_back({page, x + kSwitchW / 2, y + kSwitchH + 4, label, 1, kLabel});
  }
  void heading(int page, int cx, int y, const std::string& text) { labels.push_back({page, cx, y, text, 2, kOrange}); }
};

// The kit compounds' icons: one moves a kind of control of every slot (or of a group of
// slots) together. Their targets share their default values and no program changes them:
// a program applies an icon's value after its targets'. The lower compound's targets take
// the places of the upper one's, without views.
void addIcons(Layout& l) {
  std::map<std::string, ParamControl> at;
  // emplace keeps the first control of a name, so a parameter placed on two pages is looked up at
  // its earlier place.
  for (const ParamControl& c : l.panel.controls) at.emplace(c.name, c);
  const std::vector<std::string> all = {"Kick", "Snare", "Toms", "Hihat", "Ride", "Crash", "Perc A", "Perc B"};
  struct Group {
    std::string name, kind;
    std::vector<std::string> slots;
  };
  std::vector<Group> groups;
  // These nine groups cover all eight slots. With the two compressor groups and the eight for
  // drums, cymbals and percussion there are 19 groups, and the two suffixes make 38 icons.
  for (const char* kind : {"Pitch", "Decay", "Mute", "Velocity", "Low", "Mid", "High", "Pan", "Reverb"})
    groups.push_back({std::string("All ") + kind, kind, all});
  groups.push_back({"All Comp Threshold", "Comp Threshold", {"Kick", "Snare", "Toms"}});
  groups.push_back({"All Comp Ratio", "Comp Ratio", {"Kick", "Snare", "Toms"}});
  for (const char* kind : {"Mute", "Pitch", "Decay"}) {
    groups.push_back({std::string("Drums ") + kind, kind, {"Kick", "Snare", "Toms"}});
    groups.push_back({std::string("Cymbals ") + kind, kind, {"Hihat", "Ride", "Crash"}});
    // There is no percussion group for Decay.
    if (std::string(kind) != "Decay") groups.push_back({std::string("Perc ") + kind, kind, {"Perc A", "Perc B"}});
  }
  for (const char* suffix : {"", " RX L"})
    for (const Group& g : groups) {
      panel_graph::Icon icon{g.name + suffix, {}};
      for (const std::string& slot : g.slots) {
        // Throws if a slot has no control of that kind, so a new kind needs a control for each
        // slot of its group in makeLayout.
        const ParamControl& c = at.at(slot + " " + g.kind);
        // The suffix changes the parameter but not the place, so "Kick Pitch RX L" is put where
        // "Kick Pitch" stands. addPanel refuses the whole panel if the graph does not publish a
        // target's name, or if one icon's targets lie in different sections.
        icon.targets.push_back({c.name + suffix, c.page, c.x, c.y});
      }
      l.panel.icons.push_back(icon);
    }
}

// Places everything in page pixels. Each pair table below holds the parameter name to be found in
// the graph first and the printed caption second, so a caption can be reworded freely but a name
// cannot.
Layout makeLayout() {
  Layout l;
  l.panel.width = kWidth;
  l.panel.height = kHeight;
  for (int p = 0; p < 5; ++p) l.panel.pages.push_back({kPageFiles[p]});
  // Every page has the tabs of the other four; its own tab is part of its background.
  for (int p = 0; p < 5; ++p)
    for (int t = 0; t < 5; ++t)
      if (t != p) {
        // Tab t has the same position on each page, so the row of tabs does not move when the page
        // changes. Five pages with four tabs each give 20 hot spots.
        l.panel.hotSpots.push_back({p, t, kTabX + t * kTabStep, kTabY, kTabW, kTabH,
                                    "Panel/tab-" + std::to_string(t) + ".png", std::string(kPageTitles[t]) + " page"});
      }

  // Kit: a strip per slot.
  for (int s = 0; s < 8; ++s) {
    // Strips are 98 wide and start 105 apart, the last one ending at 863. An offset of 29 centres
    // a 40-pixel knob in the strip, since 29 + 40 + 29 = 98.
    const int x = 30 + s * 105, k = x + 29;
    const std::string slot = kSlots[s];
    l.boxes.push_back({0, x, 78, 98, 450, ""});
    l.heading(0, x + 49, 90, upper(slot));
    l.knob(0, slot + " Kit", k, 118, "KIT");
    l.knob(0, slot + " Pitch", k, 188, "PITCH");
    l.knob(0, slot + " Decay", k, 258, "DECAY");
    l.knob(0, slot + " Velocity", k, 328, "VELOCITY");
    l.toggle(0, slot + " Mute", k, 420, "MUTE");
  }

  // Mixer: the levels, then the percussion phrases' strips.
  l.boxes.push_back({1, 30, 78, 840, 112, "LEVELS"});
  // Columns 0 to 7 are the slots, 8 is the phrase level and 9 the master volume. The last knob
  // ends at 833, inside the box that ends at 870.
  for (int s = 0; s < 10; ++s) {
    const int x = 46 + s * 83;
    if (s < 8) l.knob(1, std::string(kSlots[s]) + " Level", x, 112, upper(kSlots[s]));
    else if (s == 8) l.knob(1, "SA Level", x, 112, "PHRASES");
    else l.knob(1, "Master Volume", x, 112, "MASTER");
  }
  l.boxes.push_back({1, 30, 202, 840, 268, "PERCUSSION"});
  for (int i = 0; i < 8; ++i) {
    // Each strip has 104 pixels, of which the mute and solo keys take 90: two of 40 with 10
    // between them.
    const int x = 50 + i * 104;
    const std::string pa = "PA " + std::to_string(i + 1);
    // The heading is centred on x + 20, the middle of the knobs below it; the solo key stands to
    // the right of that column.
    l.heading(1, x + 20, 240, pa);
    l.knob(1, pa + " Level", x, 262, "LEVEL");
    l.knob(1, pa + " Pan", x, 336, "PAN");
    l.toggle(1, pa + " Mute", x, 420, "MUTE");
    l.toggle(1, "Solo PA Slot " + std::to_string(i + 1) + " U", x + 50, 420, "SOLO");
  }

  // Style: the Classic player, the style phrases and the percussion phrases.
  l.boxes.push_back({2, 30, 78, 564, 222, "CLASSIC STYLE"});
  const std::pair<const char*, const char*> classic[] = {
      {"Style", "STYLE"},   {"Kit", "KIT"},     {"Linked Style & Kit", "LINK"}, {"Variation", "VARIATION"},
      {"FillVar", "FILL VAR"}, {"Speed", "SPEED"}, {"Shuffle", "SHUFFLE"}, {"Humanise", "HUMANISE"},
      {"Accent", "ACCENT"}};
  for (int i = 0; i < 9; ++i) l.knob(2, classic[i].first, 44 + i * 60, 124, classic[i].second);
  const std::pair<const char*, const char*> switches[] = {
      {"Style Run", "RUN"},     {"Style Fill", "FILL"}, {"AutoFill", "AUTOFILL"}, {"Sidestick", "SIDESTICK"},
      {"1/2 Tempo", "1/2 TEMPO"}, {"RandFill", "RND FILL"}, {"Random", "RANDOM"}, {"Style Stop", "STOP"},
      {"Pause Active", "PAUSE"}};
  // Entries 1 and 7, fill and stop, are momentary and the others are toggles. The choice goes by
  // position, so reordering the table means changing these numbers.
  for (int i = 0; i < 9; ++i) l.toggle(2, switches[i].first, 44 + i * 60, 216, switches[i].second, i == 1 || i == 7);
  l.boxes.push_back({2, 606, 78, 264, 222, "PHRASES"});
  const std::pair<const char*, const char*> phrases[] = {
      {"SA Style", "STYLE"},     {"SA Variation", "VARIATION"}, {"SA Phrases", "PHRASES"}, {"SA Pitch", "PITCH"},
      {"SA FillVar", "FILL VAR"}, {"SA Shuffle", "SHUFFLE"},      {"SA Speed", "SPEED"},     {"SA Humanise", "HUMANISE"}};
  // Four to a row: item 5 lands in column 1 of row 1, at x = 622 + 62 = 684 and y = 110 + 62 =
  // 172.
  for (int i = 0; i < 8; ++i) l.knob(2, phrases[i].first, 622 + (i % 4) * 62, 110 + (i / 4) * 62, phrases[i].second);
  const std::pair<const char*, const char*> phraseSwitches[] = {
      {"SA Run", "RUN"}, {"SA Fill", "FILL"}, {"SA 1/2 Tempo", "HALF"}, {"SA AutoFill", "AUTO"}, {"SA Accent", "ACCENT"}};
  // Here only entry 1, the fill, is momentary, again chosen by its position in the table.
  for (int i = 0; i < 5; ++i) l.toggle(2, phraseSwitches[i].first, 622 + i * 50, 240, phraseSwitches[i].second, i == 1);
  l.boxes.push_back({2, 30, 312, 840, 216, "PERCUSSION PHRASES"});
  for (int i = 0; i < 8; ++i) {
    const int x = 48 + i * 104;
    const std::string pa = "PA " + std::to_string(i + 1);
    // The two knobs span 84 pixels, so x + 42 centres the heading over the pair, and the run key
    // at x + 22 is centred under it in the same way.
    l.heading(2, x + 42, 348, pa);
    l.knob(2, pa + " Style", x, 368, "STYLE");
    l.knob(2, pa + " Inst", x + 44, 368, "INST");
    l.toggle(2, pa + " Run", x + 22, 460, "RUN");
  }

  // Effects: a column a slot (ambience, equaliser, pan, reverb send), then the reverb's
  // room, the compressors and the ambience.
  l.boxes.push_back({3, 30, 78, 840, 350, ""});
  const std::pair<const char*, const char*> rows[] = {{" Ambience", "AMB"}, {" Low", "LOW"}, {" Mid", "MID"},
                                                      {" High", "HIGH"}, {" Pan", "PAN"}, {" Reverb", "REVERB"}};
  // The ninth column belongs to the phrases and has only the first row, the ambience. Rows are 54
  // apart, enough for a knob of 40, a gap of 4 and a caption of 7.
  for (int s = 0; s < 9; ++s) {
    const int x = 50 + s * 92;
    const std::string slot = s < 8 ? kSlots[s] : "SA";
    l.heading(3, x + kKnob / 2, 86, s < 8 ? upper(slot) : "PHRASES");
    for (int r = 0; r < 6; ++r)
      if (s < 8 || r == 0) l.knob(3, slot + rows[r].first, x, 104 + 54 * r, rows[r].second);
  }
  l.boxes.push_back({3, 30, 438, 840, 92, ""});
  const std::pair<const char*, const char*> effects[] = {
      {"Reverb Pre-Delay", "PRE-DELAY"}, {"Reverb Low Cut", "LOW CUT"}, {"Reverb High Cut", "HIGH CUT"},
      {"Reverb Size", "SIZE"},           {"Reverb Damp", "DAMP"},       {"Kick Comp Threshold", "KICK THR"},
      {"Kick Comp Ratio", "KICK RAT"},   {"Snare Comp Threshold", "SNR THR"}, {"Snare Comp Ratio", "SNR RAT"},
      {"Toms Comp Threshold", "TOMS THR"}, {"Toms Comp Ratio", "TOMS RAT"}, {"Ambience", "AMBIENCE"}};
  // The loop bound has to follow the table's length. Twelve knobs 69 apart end at 845, inside the
  // box that ends at 870.
  for (int i = 0; i < 12; ++i) l.knob(3, effects[i].first, 46 + i * 69, 450, effects[i].second);

  // Outputs: the count of stereo outputs, the master volume, then a trim and a route a bus.
  l.boxes.push_back({4, 30, 78, 300, 200, "OUTPUTS"});
  l.knob(4, "Num Outs", 80, 140, "STEREO OUTS");
  // The same parameter also has a knob on the mixer page. addPanel writes one tweak header for the
  // name, with a place and a view position for each of the two.
  l.knob(4, "Master Volume", 200, 140, "MASTER");
  l.boxes.push_back({4, 350, 78, 520, 452, "BUSES"});
  for (int i = 0; i < 12; ++i) {
    // Two rows of six: bus 7 has i = 6 and starts the second row at x = 372, y = 116 + 204 = 320.
    const int x = 372 + (i % 6) * 82, y = 116 + (i / 6) * 204;
    const std::string bus = std::to_string(i + 1);
    l.heading(4, x + kKnob / 2, y, "BUS " + bus);
    l.knob(4, "Bus " + bus + " Trim", x, y + 22, "TRIM");
    l.knob(4, "Route " + bus, x, y + 96, "ROUTE");
  }
  // Has to come last, because the icons take their targets' places from the controls added above.
  addIcons(l);
  return l;
}

void drawTab(Canvas& c, int x, int y, const std::string& name, Rgb fill, Rgb text) {
  // The header colour goes down first so that the rounded corners match the page header. The tab
  // strips are drawn on an empty canvas, where the corners would otherwise be transparent.
  c.fill(x, y, kTabW, kTabH, kHeader);
  c.panel(x, y, kTabW, kTabH, 4, fill, shade(fill, 30));
  c.centred(x + kTabW / 2, y + (kTabH - 7) / 2, name, 1, text);
}

// Paints from back to front: gradient, header and footer, tabs, boxes, labels and finally the
// controls. Since drawing overwrites, a box painted after the labels would hide them.
Canvas pageBackground(const Layout& l, int page, bool withTabs) {
  Canvas c(kWidth, kHeight);
  // The gradient covers the 472 rows between the header of 64 and the footer of 24.
  c.gradient(0, 64, kWidth, kHeight - 64 - 24, kPageTop[page], kPageBottom[page]);
  c.fill(0, 0, kWidth, 64, kHeader);
  c.fill(0, 63, kWidth, 1, kOrange);
  c.text(24, 14, "RHYVEX 3", 3, kOrange);
  c.text(26, 44, "DRUM INSTRUMENT", 1, kLabel);
  c.fill(0, kHeight - 24, kWidth, 24, kHeader);
  const std::string footer = std::string(kPageNames[page]) + " PAGE";
  c.text(24, kHeight - 16, footer, 1, kLabel);
  if (withTabs)
    for (int t = 0; t < 5; ++t)
      drawTab(c, kTabX + t * kTabStep, kTabY, kPageNames[t], t == page ? kOrange : kTabIdle,
              t == page ? Rgb{30, 30, 34} : kLabel);
  for (const Box& b : l.boxes)
    if (b.page == page) {
      // The box takes its colours from the page's own top colour, slightly lighter inside and
      // clearly lighter at the border, so it suits each page without another table.
      c.panel(b.x, b.y, b.width, b.height, 6, shade(kPageTop[page], 12), shade(kPageTop[page], 48));
      if (!b.title.empty()) c.text(b.x + 12, b.y + 10, b.title, 2, kOrange);
    }
  for (const Label& t : l.labels)
    if (t.page == page) c.centred(t.cx, t.y, t.text, t.scale, t.colour);
  // The knobs at rest, so that the picture alone reads as the panel.
  const Canvas knob = knobStrip(1), key = restingKey();
  // The strip name decides the picture: the knob strip gets the knob, and any other strip gets the
  // key.
  for (const ParamControl& k : l.panel.controls)
    if (k.page == page) c.paste(k.strip == kKnobStrip ? knob : key, k.x, k.y);
  return c;
}

// ---- text tables ----

// "Mouse.txt": each tab's rounded top corners are left out of its hot spot.
std::string mouseTable(const Panel& panel) {
  // For a tab at (340, 18) that is 104 wide the spans are 340|18|2, 340|19|0, 441|18|2 and
  // 443|19|0. The right-hand ones mirror the left: 441 plus 2 reaches the last column, 443.
  std::ostringstream out;
  out << "Size|" << panel.hotSpots.size() << "\n";
  out << "Rhyvex 3 panel: spans left out of the page tabs (x|y|length)\n";
  for (const HotSpot& h : panel.hotSpots) {
    // The 4 agrees with the four span lines written for each tab and has to change along with
    // them.
    out << "Page|1|4\n";
    out << "Info|" << h.page << "|" << h.x << "|" << h.y << "|0\n";
    out << h.x << "|" << h.y << "|2\n";
    out << h.x << "|" << h.y + 1 << "|0\n";
    out << h.x + h.width - 3 << "|" << h.y << "|2\n";
    out << h.x + h.width - 1 << "|" << h.y + 1 << "|0\n";
    out << "end of tab\n";
  }
  return out.str();
}

// "Genre.txt": the Classic styles by feel; no control takes groups yet.
std::string genreTable() {
  // A vector of pairs and not a map, so the groups are written in the order given here. The counts
  // in the text come from the sizes, so groups and members can be added without other changes.
  const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
      {"Straight", {"Rock 8ths", "Half-time", "Disco"}},
      {"Funk", {"Funk 16ths"}},
      {"Swing", {"Shuffle", "Waltz"}},
      {"Latin", {"Bossa"}},
      {"Showcase", {"Showcase"}},
  };
  std::ostringstream out;
  out << "Size|" << groups.size() << "\nRhyvex 3 style groups\nSize|0\nend of GUI lines\n";
  for (const auto& g : groups) {
    out << g.second.size() << "|" << g.first << "\n";
    for (const std::string& member : g.second) out << member << "\n";
    out << "end of group\n";
  }
  return out.str();
}

// ---- files ----

bool writeText(const std::string& path, const std::string& text) {
  // Goes through a byte vector, so the '\n' line ends are handed on exactly as they were built.
  return content_images::writeAll(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The notice the editor shows when the output count changes, and its button.
Canvas outputSplash() {
  Canvas c(450, 220);
  c.panel(0, 0, 450, 220, 8, Rgb{40, 44, 52}, kOrange);
  return c;
}

Canvas emptyButton() {
  Canvas c(62, 26);
  c.panel(0, 0, 62, 26, 5, kTabIdle, kLabel);
  c.centred(31, 10, "OK", 1, kLabel);
  return c;
}

// The default meter: 37 frames of a vertical row of lamps, lit from the bottom.
Canvas meterStrip() {
  const int frames = 37, fw = 12, fh = 60, lamps = 12;
  Canvas c(fw * frames, fh);
  for (int f = 0; f < frames; ++f) {
    c.fill(f * fw, 0, fw, fh, Rgb{20, 22, 26});
    // Rounds to the nearest lamp: (f * 12 + 18) / 36 gives 0 for frame 0, 1 for frame 2 and 12 for
    // frame 36, so the first frame is dark and the last fully lit.
    const int lit = (f * lamps + frames / 2) / (frames - 1);
    for (int i = 0; i < lamps; ++i) {
      // Counted from the bottom, lamps 0 to 7 are green, 8 and 9 orange, and 10 and 11 red.
      const Rgb on = i >= 10 ? Rgb{240, 60, 40} : i >= 8 ? kOrange : Rgb{80, 200, 90};
      // Lamps are 3 high and 5 apart: lamp 0 starts at y = 55 and lamp 11 at y = 0, so twelve just
      // fit the frame height of 60.
      c.fill(f * fw + 2, fh - 5 - i * 5, fw - 4, 3, i < lit ? on : Rgb{44, 48, 54});
    }
  }
  return c;
}

std::string readFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  // Reports whether the file could be opened. An empty file counts as read and gives an empty
  // text, which addPanel then refuses.
  ok = bool(in);
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong argument count ends with 2, while a failure in reading, building or writing ends with
  // 1.
  if (argc != 5) {
    std::fputs("usage: rxpanel GRAPH.txt OUT-GRAPH.txt FOLDER BINDINGS.txt\n", stderr);
    return 2;
  }
  const std::string folder = argv[3];
  bool ok = true;
  const std::string graph = readFile(argv[1], ok);
  if (!ok) {
    std::fprintf(stderr, "rxpanel: cannot read %s\n", argv[1]);
    return 1;
  }
  const Layout layout = makeLayout();
  std::string withPanel, error;
  // Comes before the first write, so a graph that cannot take the panel leaves no output behind.
  if (!panel_graph::addPanel(graph, layout.panel, withPanel, error)) {
    std::fprintf(stderr, "rxpanel: %s\n", error.c_str());
    return 1;
  }
  ok = writeText(argv[2], withPanel);
  std::ostringstream bindings;
  // One line per control and not per parameter, so a parameter with two knobs appears twice. Icons
  // are not listed.
  for (const ParamControl& c : layout.panel.controls)
    bindings << c.page << "|" << c.x << "|" << c.y << "|" << c.name << "\n";
  // The call stands to the left of && ok, here and below, so that each file is still attempted
  // after an earlier one failed, while one failure is enough to keep ok false.
  ok = writeText(argv[4], bindings.str()) && ok;

  // Passing ec keeps create_directories from throwing. The folders have to exist before the
  // pictures below are written into them.
  std::error_code ec;
  for (const char* sub : {"Panel", "CommonFiles", "Private/Backgrounds"})
    std::filesystem::create_directories(folder + "/" + sub, ec);
  for (int p = 0; p < 5; ++p) ok = pageBackground(layout, p, true).png(folder + "/" + kPageFiles[p]) && ok;
  for (int t = 0; t < 5; ++t) {
    // Two frames side by side, the idle tab and then the pressed one. The page's own tab is drawn
    // in orange on its background instead and needs no frame here.
    Canvas tab(kTabW * 2, kTabH);
    drawTab(tab, 0, 0, kPageNames[t], kTabIdle, kLabel);
    drawTab(tab, kTabW, 0, kPageNames[t], kTabPressed, Rgb{250, 250, 250});
    ok = tab.png(folder + "/Panel/tab-" + std::to_string(t) + ".png") && ok;
  }
  ok = knobStrip(64).png(folder + "/" + kKnobStrip) && ok;
  ok = switchStrip(Rgb{90, 34, 30}, Rgb{255, 150, 40}, Rgb{72, 76, 84}).png(folder + "/" + kToggleStrip) && ok;
  ok = switchStrip(Rgb{52, 56, 62}, Rgb{250, 250, 250}, Rgb{110, 114, 124}).png(folder + "/" + kButtonStrip) && ok;
  ok = outputSplash().png(folder + "/Private/Backgrounds/OutputSplash.png") && ok;
  ok = emptyButton().png(folder + "/Private/Backgrounds/EmptyButton.png") && ok;
  // What the editor asks for when the panel names nothing: a plain page, a knob drawn over
  // a black key and a meter.
  ok = content_images::writeAll(folder + "/bg-standard-v2.bmp", pageBackground(Layout(), 0, false).bmp()) && ok;
  // This fallback strip has 60 frames, as its file name says, and not the 64 of the panel's own
  // knob strip, so the value step between frames is slightly larger.
  ok = content_images::writeAll(folder + "/knob-060.bmp", knobStrip(60).bmp()) && ok;
  ok = content_images::writeAll(folder + "/m-meterLED1-037.bmp", meterStrip().bmp()) && ok;
  ok = writeText(folder + "/CommonFiles/Mouse.txt", mouseTable(layout.panel)) && ok;
  ok = writeText(folder + "/CommonFiles/Genre.txt", genreTable()) && ok;
  if (!ok) std::fputs("rxpanel: could not write every file\n", stderr);
  return ok ? 0 : 1;
}
