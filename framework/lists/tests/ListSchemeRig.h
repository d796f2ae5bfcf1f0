// The rig of the string list tests outside windows: the lists registered and a current scheme
// whose rows are kRowHeight high.
#pragma once

#include <gtest/gtest.h>

#include "framework/base/Dependencies.h"
#include "framework/lists/Registration.h"
#include "framework/views/Scheme.h"

namespace list_scheme_rig {

constexpr int32_t kRowHeight = 18;

class SchemeRig : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registerFrameworkLists();
    FDependencies::instance();
  }
  void SetUp() override {
    scheme_ = new UScheme;
    scheme_->setMetric(7, kRowHeight);
    UScheme::setCurrent(scheme_);
  }
  void TearDown() override {
    FDependencies::instance()->flushDeferred(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
  }
  UScheme* scheme_ = nullptr;
};

}  // namespace list_scheme_rig
