// The application's file opener as the drop tests see it: opens only the paths it is given
// and records what it was asked and what it opened.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/editing/FileDrop.h"

namespace drop_test_support {

struct Opener : UFileOpener {
  std::vector<std::string> openable;
  std::vector<std::string> asked, opened;
  bool canOpenFile(const char* path) override {
    asked.push_back(path);
    return isOpenable(path);
  }
  bool openFile(const char* path, int flags) override {
    EXPECT_EQ(flags, 0);
    asked.push_back(path);
    if (!isOpenable(path)) return false;
    opened.push_back(path);
    return true;
  }
  bool isOpenable(const std::string& path) const {
    return std::find(openable.begin(), openable.end(), path) != openable.end();
  }
};

}  // namespace drop_test_support
