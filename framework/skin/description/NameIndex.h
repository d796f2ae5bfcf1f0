// Name indexes for one resolution pass: the views below a template and the defines of a
// description, each made at its first look-up in the pass. They answer exactly as
// findViewElement and UIDescription::getDefine do (the first match in document order, variant
// conditions asked at every look-up) without walking the tree each time. The tree must not
// change while a pass is open.
#pragma once

#include <cstdint>

class UIDescription;
class UIDescriptionElement;

class UINameIndex {
 public:
  // Opens a pass; passes nest, the outermost one drops the indexes when it ends.
  class Pass {
   public:
    Pass();
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
  };

  // scope->findViewElement(name).
  static UIDescriptionElement* findView(const UIDescriptionElement* scope, const char* name);
  // description->getDefine(name, value).
  static bool getDefine(const UIDescription* description, const char* name, int32_t& value);
};
