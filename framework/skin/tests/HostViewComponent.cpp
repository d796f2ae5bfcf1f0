// The host-view tests' component library: a hosted view that records every call of the host,
// answers as the test sets and draws the steps it is given through the drawing interface.
#include <cstring>

#include "framework/skin/tests/HostViewProbe.h"

namespace host_view_component {

bool sameHostViewId(const FUID& a, const FUID& b) {
  return std::memcmp(a.bytes(), b.bytes(), 16) == 0;
}

constexpr FUID kBasicId{0x00000000, 0x00000000, 0xC0000000, 0x00000046};

// One object carries several interface bases, at least two of them with their own FUnknown part,
// so a plain conversion to FUnknown would be ambiguous and every conversion names its path. All
// the faces share the one count in refs_, and the object deletes itself when that count reaches
// zero.
class TestHostedView final : public FHostedView, public FPlugView2, public FHostViewProbe {
 public:
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (!object) return kNoInterface;
    *object = nullptr;
    // The basic id goes through the FHostedView base, so it yields the same pointer the exported
    // function returns. The extended_ switch hides just the FPlugView2 id; a request for FPlugView
    // still succeeds when it is off.
    if (sameHostViewId(id, kBasicId)) {
      *object = static_cast<FHostedView*>(this);
    } else if (sameHostViewId(id, FPlugView::kInterfaceId) ||
               (extended_ && sameHostViewId(id, FPlugView2::kInterfaceId))) {
      *object = static_cast<FPlugView2*>(this);
    } else if (sameHostViewId(id, FHostViewProbe::kIid)) {
      *object = static_cast<FHostViewProbe*>(this);
    } else {
      return kNoInterface;
    }
    // Reached only when an interface was found, so a refused request leaves the count alone and
    // the caller has nothing to release.
    ++refs_;
    return kResultOk;
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++refs_); }
  uint32_t FW_COMCALL releaseThunk() override {
    // The new count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    const int32_t left = --refs_;
    if (left == 0) delete this;
    return uint32_t(left);
  }

  // FHostedView
  FResult FW_COMCALL draw(FHostDrawing* drawing, const FPlugRect* update) override {
    ++record_.draws;
    if (update) record_.lastUpdate = *update;
    // Result i belongs to step i. Entries past stepCount_ are not reset, so after a shorter list
    // they still hold the answers of an earlier draw.
    for (int32_t i = 0; i < stepCount_; ++i) record_.results[i] = drawStep(drawing, steps_[i]);
    return kResultOk;
  }
  FResult FW_COMCALL mouseDown(int32_t x, int32_t y, int32_t buttons) override {
    ++record_.mouseDowns;
    record_.lastX = x;
    record_.lastY = y;
    record_.lastButtons = buttons;
    return mouseAnswer_;
  }

  // FPlugView / FPlugView2
  FResult FW_COMCALL attached(void* parent) override {
    ++record_.attached;
    record_.parent = parent;
    return kResultOk;
  }
  FResult FW_COMCALL removed() override {
    ++record_.removed;
    return kResultOk;
  }
  void FW_COMCALL idle() override { ++record_.idles; }
  FResult FW_COMCALL onWheel(float distance) override {
    ++record_.wheels;
    record_.lastWheel = distance;
    return eventAnswer_;
  }
  FResult FW_COMCALL onKeyDown(char character, uint8_t keyCode, uint8_t modifiers) override {
    ++record_.keyDowns;
    noteKey(character, keyCode, modifiers);
    return eventAnswer_;
  }
  FResult FW_COMCALL onSize(FPlugRect* frame) override {
    ++record_.sizeChanges;
    // A call with a null frame is still counted, but the last rectangle stays as it was.
    if (frame) record_.lastFrame = *frame;
    return kResultOk;
  }
  FResult FW_COMCALL onFocus(int32_t gained) override {
    // The conditional picks the counter itself, not a copy, so exactly one of the two goes up per
    // call.
    ++(gained ? record_.focusGained : record_.focusLost);
    return kResultOk;
  }
  FResult FW_COMCALL getSize(FPlugRect* size) override {
    if (!size) return int32_t(0x80070057u);
    *size = size_;
    return kResultOk;
  }
  FResult FW_COMCALL setFrame(FPlugFrame* /*frame*/) override { return kResultOk; }
  FResult FW_COMCALL onKeyUp(char character, uint8_t keyCode, uint8_t modifiers) override {
    ++record_.keyUps;
    noteKey(character, keyCode, modifiers);
    return eventAnswer_;
  }

  // FHostViewProbe
  HostViewRecord* FW_COMCALL record() override { return &record_; }
  void FW_COMCALL setAnswers(bool extended, FResult events, FResult mouse) override {
    extended_ = extended;
    eventAnswer_ = events;
    mouseAnswer_ = mouse;
  }
  void FW_COMCALL setSize(const FPlugRect* size) override {
    if (size) size_ = *size;
  }
  // The steps are copied, so the caller's array may be a local. The polygon is stored without
  // adding a reference and must outlive every draw that uses it.
  void FW_COMCALL setSteps(const HostViewStep* steps, int32_t count, FUnknown* polygon) override {
    stepCount_ = 0;
    // A null array or a count of zero or less leaves an empty list, and a count of 10 stores the
    // first 8, which keeps both steps_ and the results array in bounds.
    for (int32_t i = 0; steps && i < count && i < HostViewRecord::kMaxSteps; ++i) steps_[stepCount_++] = steps[i];
    polygon_ = polygon;
  }
  int32_t FW_COMCALL references() override { return refs_; }

 private:
  // Private, so the object can't be put on the stack or deleted from outside; releaseThunk is the
  // way to end it.
  ~TestHostedView() = default;

  void noteKey(char character, uint8_t keyCode, uint8_t modifiers) {
    record_.lastCharacter = character;
    record_.lastKeyCode = keyCode;
    record_.lastModifiers = modifiers;
  }

  FResult drawStep(FHostDrawing* drawing, const HostViewStep& step) {
    switch (step.op) {
      case HostViewStep::kPen:
        return drawing->setPen(step.colour, 1, 1.0f);
      case HostViewStep::kBrush:
        return drawing->setBrush(step.colour, 1.0f);
      case HostViewStep::kRect:
        return drawing->drawRect(&step.rect, step.mode);
      case HostViewStep::kEllipse:
        return drawing->drawEllipse(&step.rect, step.mode);
      case HostViewStep::kPolygon:
        return drawing->drawPolygon(polygon_, step.mode);
      case HostViewStep::kLine: {
        const FHostPoint from{step.rect.left, step.rect.top};
        const FHostPoint to{step.rect.right, step.rect.bottom};
        return drawing->drawLine(&from, &to);
      }
      case HostViewStep::kClip: {
        const FResult set = drawing->setClipRect(&step.rect);
        // The clip is read back only after it was set, so a failed set reports its own code and
        // leaves the recorded clip untouched.
        return set != kResultOk ? set : drawing->getClipRect(&record_.clip);
      }
      case HostViewStep::kTextWidth:
        return drawing->getTextWidth("Wide text", &record_.textWidth);
      case HostViewStep::kBitmap: {
        const FHostPoint at{step.rect.left, step.rect.top};
        // The lent object serves bitmaps as well as polygons; whether it is of the right class is
        // left to the drawing interface to answer.
        return drawing->drawBitmap(polygon_, &at);
      }
      default:
        return kResultFalse;
    }
  }

  int32_t refs_ = 1;
  bool extended_ = true;
  FResult eventAnswer_ = kResultOk;
  FResult mouseAnswer_ = kResultOk;
  FPlugRect size_{0, 0, 0, 0};
  HostViewRecord record_;
  HostViewStep steps_[HostViewRecord::kMaxSteps];
  int32_t stepCount_ = 0;
  FUnknown* polygon_ = nullptr;  // lent by the test
};

}  // namespace host_view_component

// A new hosted view with one reference the caller releases.
extern "C" __declspec(dllexport) FUnknown* hostViewComponentObject() {
  // The path through FHostedView matters: the fixture casts the returned pointer straight back to
  // FHostedView.
  return static_cast<FHostedView*>(new host_view_component::TestHostedView());
}
