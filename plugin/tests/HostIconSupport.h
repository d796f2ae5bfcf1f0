// The icons of a plug-in instance by host index, for the tests that write them in both
// plug-in forms.
#pragma once

#include "engine/kernel/ParamKinds.h"
#include "plugin/HostParam.h"
#include "plugin/KZOPlugin.h"

#include <algorithm>
#include <vector>

struct HostIcon {
  int index;
  std::vector<int> targets;  // the drum controls under it, in the icon's order
};

// Every parameter over drum controls, in index order; a target without a host index is -1.
inline std::vector<HostIcon> hostIconsOf(const KZOPlugin& plugin) {
  std::vector<HostIcon> icons;
  for (const auto& entry : plugin.getParamMap()) {
    const auto* host = dynamic_cast<const VtlParam*>(entry.second);
    const auto* icon = host ? dynamic_cast<const ControlParam*>(host->getEngineParam()) : nullptr;
    if (!icon || icon->getControlled().empty()) continue;
    HostIcon found{entry.first, {}};
    for (const ADspParam* target : icon->getControlled()) found.targets.push_back(target->getHostIndex());
    icons.push_back(found);
  }
  return icons;
}

// The first drum control under each icon, once each: an edit of every kind of drum control
// an icon groups.
inline std::vector<int> firstTargetsOf(const std::vector<HostIcon>& icons) {
  std::vector<int> firsts;
  for (const HostIcon& icon : icons)
    if (std::find(firsts.begin(), firsts.end(), icon.targets.front()) == firsts.end())
      firsts.push_back(icon.targets.front());
  return firsts;
}

// A value away from what a parameter reads: across the middle, so that a switch changes its
// state and a choice its entry.
inline float awayFrom(float read) { return read < 0.5f ? 0.875f : 0.125f; }
