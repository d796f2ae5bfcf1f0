/*
 * Creates controls through a table of creator functions indexed by kind, and answers layout
 * metrics through one replaceable source. Table and source are process-wide and start out null.
 */
#include "framework/views/StandardControls.h"

namespace {

UStandardControlCreator creators[kStandardControlKinds] = {};
USchemeMetricSource metricSource = nullptr;

}  // namespace

UStandardControlCreator setStandardControlCreator(int kind, UStandardControlCreator creator) {
  if (kind < 0 || kind >= kStandardControlKinds) return nullptr;
  UStandardControlCreator previous = creators[kind];
  creators[kind] = creator;
  return previous;
}

UView* createStandardControl(int kind, const URect& rect, int style, CmObject* value,
                             const char* title) {
  if (kind < 0 || kind >= kStandardControlKinds || !creators[kind]) return nullptr;
  return creators[kind](kind, rect, style, value, title);
}

void setSchemeMetricSource(USchemeMetricSource source) { metricSource = source; }

// An installed source answers for every index; the built-in values do not fill in for single
// indexes it lacks.
int32_t getSchemeMetric(int index) {
  if (metricSource) return metricSource(index);
  switch (index) {
    case 6: return 18;
    case 15: return 16;
    default: return 0;
  }
}
