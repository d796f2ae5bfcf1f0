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

struct Page {
  std::string background;
};

struct Panel {
  int width = 0, height = 0;
  std::vector<Page> pages;
  std::vector<HotSpot> hotSpots;
  std::vector<ParamControl> controls;
};

// The effect text with the panel; false with the reason in error when a control names a
// parameter that no module of the graph owns, or the text is not a version-9 graph.
bool addPanel(const std::string& graph, const Panel& panel, std::string& out, std::string& error);

}  // namespace panel_graph
