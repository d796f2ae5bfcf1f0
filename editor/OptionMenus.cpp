#include "editor/OptionMenus.h"

#include "editor/BendySliders.h"
#include "editor/KgMyViewContainer.h"
#include "editor/PluginMultiPageView.h"
#include "editor/VtlImageControl.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgFrame.h"
#include "engine/content/GraphicalObjects.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "plugin/KZOPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// An integer range lists at most this many numbers.
constexpr int32_t kMaxNumbers = KgOptionMenu::kMaxEntries;

// The numbers an integer parameter can take, within 0 .. kMaxNumbers.
int32_t numberCount(const ADspParam& p) {
  const double span = std::trunc(double(p.getMax())) - double(p.getMin()) + 1.0;
  if (!(span >= 1.0)) return 0;  // NaN too
  return span >= kMaxNumbers ? kMaxNumbers : int32_t(span);
}
}  // namespace

VTLOptionMenu::VTLOptionMenu(const ViewRect& size, KgControlListener* listener, int32_t tag, int32_t page,
                             bool numberDisplay, GraphicalImage* descriptor, KgBitmap* background,
                             KgBitmap* focusBitmap, int32_t style, CompoundModule* owner, VTLOptionMenuView* view)
    : KgOptionMenu(size, listener, tag, background, focusBitmap, style),
      AGraphicObj(page, size.left, size.top, size.width(), size.height()),
      owner_(owner),
      descriptor_(descriptor),
      view_(view),
      numberDisplay_(numberDisplay) {
  if (!descriptor_) {
    ownDescriptor_ = std::make_unique<GraphicalImage>();
    descriptor_ = ownDescriptor_.get();
    placeDescriptor(*descriptor_, size, page);
  }
  setFont(fontSmall);
  setFontColor(kgcolor::black);
}

VTLOptionMenu::~VTLOptionMenu() = default;

bool VTLOptionMenu::displayText(std::string& out) {
  out.clear();
  if (current() < 0 || entryCount() == 0) return false;
  EnumParam* first =
      view_ && view_->hasConnectables() ? dynamic_cast<EnumParam*>(view_->connectableAt(0)) : nullptr;
  if (numberDisplay_) {
    if (first) setCurrent(first->getSelectedIndex());
    out = std::to_string(current() + 1 + prefixWidth());
    return true;
  }
  char text[kTextSize] = {};
  if (KgOptionMenu* sub = submenuAt(current())) {
    sub->current(text);
    out = text;
    return true;
  }
  if (first) {
    setCurrent(first->getSelectedIndex());
    out = first->getSelectedText();
    return true;
  }
  // Any other parameter (or none): the entry's own text after its number prefix.
  current(text);
  out = std::strlen(text) >= size_t(prefixWidth()) ? text + prefixWidth() : "";
  return true;
}

void VTLOptionMenu::draw(KgDrawContext* context) {
  std::string text;
  const bool any = displayText(text);
  drawText(context, any ? text.c_str() : nullptr, nullptr);
  setDirty(false);
}

void VTLOptionMenu::setPosition(int32_t x, int32_t y) {
  moveControl(*this, *this, *descriptor_, x, y);
  setDirty(true);
}

// ---------------------------------------------------------------------------

VTLOptionMenuView::VTLOptionMenuView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag,
                                     CompoundModule* compound, KgMyViewContainer* page, bool numberDisplay,
                                     bool groups, GraphicalImage* descriptor, KgBitmap* background,
                                     KgBitmap* focusBitmap, int32_t style)
    : PluginObjView(root, compound, page ? page->pageIndex() : 0),
      rect_(rect),
      tag_(tag),
      pageView_(page),
      descriptor_(descriptor),
      background_(background),
      focusBitmap_(focusBitmap),
      style_(style),
      numberDisplay_(numberDisplay),
      groups_(groups) {
  setBounds(rect.left, rect.top, rect.width(), rect.height());
}

VTLOptionMenuView::~VTLOptionMenuView() {
  for (ADspConnectable* c : bound_) c->removeObserver(this);
}

void VTLOptionMenuView::createControl() {
  control_ = new VTLOptionMenu(rect_, this, tag_, page_, numberDisplay_, descriptor_, background_, focusBitmap_,
                               style_, compound_, this);
  menus_.assign(1, control_);
  if (pageView_) pageView_->addControlView(control_, this);
}

void VTLOptionMenuView::setTooltipText(const std::string& text) {
  if (control_) control_->setAttribute(kAttrTooltip, int32_t(text.size() + 1), text.c_str());
}

void VTLOptionMenuView::setFlag(bool flag) { forwardFlag(flag, control_, control_); }

void VTLOptionMenuView::setPosition(int32_t x, int32_t y) { placeControl(control_, x, y); }

bool VTLOptionMenuView::isAt(int32_t x, int32_t y) const {
  return standsAt(control_ ? control_->descriptor() : descriptor_, x, y);
}

void VTLOptionMenuView::clearMenus() {
  if (!control_) return;
  control_->removeAllEntries();  // releases the submenus
  menus_.assign(1, control_);
}

bool VTLOptionMenuView::addConnectable(ADspConnectable* c) {
  if (!PluginObjView::addConnectable(c)) return false;
  c->addObserver(this);
  if (control_) {
    clearMenus();
    if (auto* e = dynamic_cast<EnumParam*>(c)) {
      fillFromEnum(e);
    } else if (auto* n = dynamic_cast<IntegerParam*>(c); n && !groups_) {
      // The numbers from minimum + 1; a range of none or less lists nothing.
      const int32_t first = int32_t(n->getMin());
      const int32_t count = numberCount(*n);
      for (int32_t i = 0; i < count; ++i) control_->addEntry(std::to_string(first + i + 1).c_str());
      control_->setCurrent(int32_t(n->valueAt(0)) - first);
    }
  }
  registerControlPlace(root_ ? root_->compound() : compound_, c, *this,
                       control_ ? control_->descriptor() : descriptor_);
  if (control_)
    for (CompoundModule* compound : panelCompounds(root_ ? root_->compound() : compound_))
      for (IconBinding* icon : compound->getIconList())
        if (icon->param && icon->param->controls(c)) control_->setTag(icon->param->getHostIndex());
  return true;
}

void VTLOptionMenuView::fillFromEnum(EnumParam* param) {
  const std::vector<std::string>& names = param->getEntryList();
  if (groups_) {
    buildGroups(param);
    showCurrent(param);
    return;
  }
  // The maximum gives the share of the names shown, never more than there are.
  const float wanted = float(names.size()) * param->getMax() + 0.5f;
  const size_t shown = wanted > 0.0f ? std::min(names.size(), size_t(wanted)) : 0;
  for (size_t i = 0; i < shown; ++i) control_->addEntry(names[i].c_str());
  control_->setValue(float(param->getSelectedIndex()));
}

void VTLOptionMenuView::buildGroups(EnumParam* param) {
  for (const GenreGroup& group : genres_) {
    auto* sub = new VTLOptionMenu(rect_, this, tag_, page_, numberDisplay_, descriptor_, background_,
                                  focusBitmap_, style_, compound_, this);
    for (const std::string& name : param->getEntryList())
      for (const std::string& member : group.members)
        if (member == name) sub->addEntry(name.c_str());
    menus_.push_back(sub);
    control_->addSubmenu(sub, group.name.c_str());
    sub->release();  // the main menu holds it from here
  }
}

void VTLOptionMenuView::showCurrent(EnumParam* param) {
  const std::string name = param->getSelectedText();
  char text[KgOptionMenu::kTextSize];
  for (size_t m = 1; m < menus_.size(); ++m)
    for (int32_t i = 0; i < menus_[m]->entryCount(); ++i)
      if (menus_[m]->entry(i, text) && name == text) {
        menus_[m]->setCurrent(i);
        control_->setCurrent(int32_t(m) - 1);
      }
}

void VTLOptionMenuView::setGroups(const std::vector<GenreGroup>& groups) {
  genres_ = groups;
  auto* first = hasConnectables() ? dynamic_cast<EnumParam*>(connectableAt(0)) : nullptr;
  if (!first || !control_) return;
  clearMenus();
  fillFromEnum(first);
  control_->setDirty(true);
}

void VTLOptionMenuView::valueChanged(KgControl* control) {
  if (std::find(menus_.begin(), menus_.end(), control) == menus_.end()) return;
  char text[KgOptionMenu::kTextSize] = {};
  static_cast<KgOptionMenu*>(control)->current(text);
  for (ADspConnectable* c : bound_) {
    if (auto* e = dynamic_cast<EnumParam*>(c)) e->selectText(text);
    else if (auto* n = dynamic_cast<IntegerParam*>(c)) n->setValue(float(std::atoi(text) - 1), NotifyCode::ValueChanged);
  }
  notify(NotifyCode::ValueChanged);
}

void VTLOptionMenuView::update(Observable* source, int code) {
  if (code == NotifyCode::ValueChanged) receiveUpdate(source, code);
}

void VTLOptionMenuView::handleUpdate(Observable* source, int) {
  if (!control_) return;
  for (ADspConnectable* c : bound_) {
    if (source && source != c) continue;
    if (auto* e = dynamic_cast<EnumParam*>(c)) {
      // The engine's own change: shown, never reported as the user's edit.
      if (groups_) showCurrent(e);
      else control_->setCurrent(e->getSelectedIndex());
      control_->setDirty(true);
    } else if (auto* n = dynamic_cast<IntegerParam*>(c)) {
      control_->setCurrent(int32_t(n->valueAt(0)) - int32_t(n->getMin()));
    }
  }
}

// ---------------------------------------------------------------------------

PresetOptionMenuView::PresetOptionMenuView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag,
                                           CompoundModule* compound, KgMyViewContainer* page,
                                           GraphicalImage* descriptor, KgBitmap* background)
    : VTLOptionMenuView(root, rect, tag, compound, page, false, false, descriptor, background) {}

PresetOptionMenuView::~PresetOptionMenuView() {
  // A plug-in that has dropped its engine has dropped the compound with it.
  auto* plugin = root_ ? dynamic_cast<KZOPlugin*>(root_->plugin()) : nullptr;
  if (!plugin || plugin->getEngine()) unbind();
}

void PresetOptionMenuView::unbind() {
  if (presets_) presets_->removeObserver(this);
  presets_ = nullptr;
}

void PresetOptionMenuView::bindCompound(CompoundModule* compound) {
  unbind();
  presets_ = compound;
  if (!presets_) return;
  presets_->addObserver(this);
  build();
}

void PresetOptionMenuView::build() {
  if (!control_ || !presets_) return;
  clearMenus();
  control_->addEntry("--");
  for (const CmPreset* preset : presets_->getPresetList()) control_->addEntry(preset->getName().c_str());
  if (const CmPreset* selected = presets_->getSelectedPreset()) {
    char text[KgOptionMenu::kTextSize];
    for (int32_t i = 0; i < control_->entryCount(); ++i)
      if (control_->entry(i, text) && selected->getName() == text) control_->setCurrent(i);
  } else {
    control_->setValue(0.0f);
  }
}

void PresetOptionMenuView::update(Observable* source, int code) {
  if (code == NotifyCode::PresetsApplied) receiveUpdate(source, code);
}

void PresetOptionMenuView::handleUpdate(Observable*, int code) {
  if (code != NotifyCode::PresetsApplied || !control_) return;
  build();
  control_->setDirty(true);
}

void PresetOptionMenuView::valueChanged(KgControl* control) {
  if (!control_ || control != control_ || !presets_) return;
  control_->setDirty(true);
  const int32_t index = control_->current();
  if (index == 0) {
    presets_->applyPreset(presets_->getDefaultPreset());
    presets_->setSelectedPreset(-1);
  } else if (index > 0 && index - 1 < presets_->getPresetCount()) {
    presets_->applyPresetByIndex(index - 1);
    presets_->setSelectedPreset(index - 1);
  }
}

// ---------------------------------------------------------------------------

BendyOptionMenu::BendyOptionMenu(const ViewRect& size, ADspModule* module, KgControlListener* listener,
                                 int32_t tag, BendySlider* slider, bool upper)
    : KgOptionMenu(size, listener, tag),
      slider_(slider),
      upper_(upper),
      param_(slider && slider->view() ? slider->view()->firstParameter(upper) : nullptr),
      module_(module) {}

void BendyOptionMenu::setEntries(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) addEntry(text == "Separator" ? "-" : text.c_str());
}

void BendyOptionMenu::focusTaken() {
  KgOptionMenu::focusTaken();
  if (lastCommand() != -1 || !slider_ || !slider_->view()) return;
  // Nothing chosen: the sliders go back to what their parameters hold.
  BendySliderView* view = slider_->view();
  if (param_) view->update(param_, NotifyCode::ValueChanged);
  if (view->isLinked())
    if (ADspParam* other = view->firstParameter(!upper_)) view->update(other, NotifyCode::ValueChanged);
  if (frame_) frame_->setDirty(true);
}
