// Helpers of the tests that play the plug-in library in the Kzo test host.
#pragma once

#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>

#include <string>

// Loads the library into host and opens a fresh instance at rate and block, 120 beats a
// minute in 4/4 with the transport stopped, not switched on yet; false, with the load's error
// as a test failure, when the library does not load.
inline bool openInstance(KzoHost& host, const std::string& library, int rate, int block) {
  std::string error;
  if (host.load(windowsPath(library), error) != KzoHost::LoadResult::Loaded) {
    ADD_FAILURE() << error;
    return false;
  }
  host.dispatch(kzo::op::Open);
  host.setSampleRate(static_cast<float>(rate));
  host.setBlockSize(block);
  host.setTempo(120.0);
  host.setMeter(4, 4);
  host.setPlaying(false);
  return true;
}

// The index of the host parameter titled name; -1, with a test failure, when there is none.
inline int findParameter(KzoHost& host, const std::string& name) {
  for (int i = 0; i < host.record()->parameterCount; ++i) {
    char text[kzo::kParamTextSize] = {};
    host.dispatch(kzo::op::GetParamTitle, i, 0, text);
    if (name == text) return i;
  }
  ADD_FAILURE() << "no parameter " << name;
  return -1;
}
