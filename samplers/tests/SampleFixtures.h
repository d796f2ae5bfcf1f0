// Paths of the sample fixtures made at build time, relative to the test's build folder.
#pragma once

#include "tools/content/SampleSignals.h"

#include <string>

namespace sample_fixtures {

inline std::string path(const std::string& name) { return "sample_fixtures/" + name; }

}  // namespace sample_fixtures
