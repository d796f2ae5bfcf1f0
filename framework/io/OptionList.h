// FOptionList: titled choices for a menu or pop-up that the menus build from. Each entry keeps
// the index it stands for and, where its maker has one, a text such as a class id.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Text.h"

class FOptionList {
 public:
  struct Entry {
    CmText title;
    int32_t index;
    CmText tag;
  };

  void add(const char* title, int32_t index, const char* tag = nullptr) {
    entries_.push_back(Entry{CmText(title ? title : ""), index, CmText(tag ? tag : "")});
  }
  int32_t getCount() const { return int32_t(entries_.size()); }
  // Null outside the list.
  const Entry* getAt(int32_t i) const {
    return i >= 0 && i < getCount() ? &entries_[size_t(i)] : nullptr;
  }
  void clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
};
