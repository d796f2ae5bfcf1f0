// A rectangle as "left top right bottom", for readable comparisons in tests.
#pragma once

#include <string>

#include "framework/views/Geometry.h"

namespace controls_test_support {

inline std::string rectText(const URect& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom);
}

}  // namespace controls_test_support
