// The front panel written into an instrument graph's effect text (version 9): the sections
// that own the panel's parameters get their views, the root section the pages and the
// hot spots. The graph itself is left as it is.
#pragma once

#include <string>
#include <vector>

namespace panel_graph {

// A control bound to an engine parameter: a film strip at (x, y) on a page.
struct ParamControl {
  std::string name;   // the parameter's name, unique in the graph
  std::string strip;  // the film strip's archive name
  int mode;           // 0 knob, 3 momentary, 4 toggle
  int page, x, y;
};

// A page switch on a page: a two-frame picture that shows page `target`.
struct HotSpot {
  int page, target, x, y, width, height;
  std::string bitmap, name;
};

// A control parameter the host sees ("ICON" line): moving it moves every target, the
// parameters placed where the targets are. A target needs no view: its place alone binds it.
struct Icon {
  std::string name;
  struct Target {
    std::string name;  // a published parameter of the section that gets the icon
    int page, x, y;
  };
  std::vector<Target> targets;
};

struct Page {
  std::string background;
};

struct Panel {
  int width = 0, height = 0;
  std::vector<Page> pages;
  std::vector<HotSpot> hotSpots;
  std::vector<ParamControl> controls;
  std::vector<Icon> icons;
};

// The effect text with the panel; false with the reason in error when a control or an
// icon's target names a parameter that no module of the graph owns and publishes, an
// icon's targets lie in two sections, or the text is not a version-9 graph.
bool addPanel(const std::string& graph, const Panel& panel, std::string& out, std::string& error);

}  // namespace panel_graph
