// Runs a change of a view with its sub-view resizing suspended, then restores the flag.
#pragma once

#include "framework/views/View.h"

template <typename Change>
void withSubViewsKept(UView& view, Change change) {
  const bool was = (view.getFlags() & UView::kNoSubViewResize) != 0;
  view.setNoSubViewResize(true);
  change();
  view.setNoSubViewResize(was);
}
