/*
 * Runs rows of slot buttons and the copy buttons that let an active slot be copied to the next one
 * clicked. A click goes from the button's press and release to its view's valueChanged, which
 * looks for an armed source, deactivates the other slots and then loads its own. Plain slots hand
 * the work to the plug-in's programs; silent slots carry a preset in memory, read from and written
 * to a slot file. The views find each other through the root's page builder. Changes made
 * elsewhere arrive through update and handleUpdate, which adjust the button states.
 */
#include "editor/MemoryButtons.h"

#include "editor/KgMyViewContainer.h"
#include "editor/PluginMultiPageView.h"
#include "editor/SaveButtons.h"
#include "editor/SmallViews.h"
#include "editor/toolkit/KgBitmap.h"
#include "engine/content/ContentFolder.h"
#include "engine/content/GraphicalObjects.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "plugin/KZOPlugin.h"
#include "plugin/PluginUtils.h"

#include <algorithm>
#include <utility>

// ---- controls ----

MemoryButton::MemoryButton(VtlImageControlView* view, CompoundModule* compound, const ViewRect& size,
                           KgControlListener* listener, int32_t page, GraphicalImage* descriptor, KgBitmap* bitmap,
                           int32_t frameWidth)
    : VtlImageControl(view, compound, size, listener, "", page, descriptor, bitmap), frameWidth_(frameWidth) {}

// The state number picks the frame in a horizontal strip: with frames 40 wide, kEdited (2) draws
// from x = 80. The order of the State values must match the strip.
void MemoryButton::draw(KgDrawContext* context) {
  if (!drawOutline(context) && background_)
    background_->draw(context, size_, ViewPoint(frameWidth_ * state_, 0), transparent_);
  setDirty(false);
}

int32_t MemoryButton::mouseDown(ViewPoint, MouseButtons buttons) {
  if (!(buttons & kgmouse::left) || state_ == kActive) return kMouseNotHandled;
  setState(kPressed);
  return kMouseTracking;
}

int32_t MemoryButton::mouseUp(ViewPoint, MouseButtons) {
  // The views' valueChanged acts only while the state is kPressed, so the listener has to be
  // called before the button becomes active.
  if (listener_) listener_->valueChanged(this);
  setState(kActive);
  return kMouseTracking;
}

int32_t MemoryButton::mouseMoved(ViewPoint, MouseButtons) { return kMouseTracking; }

SilentMemoryButton::SilentMemoryButton(VtlImageControlView* view, CompoundModule* compound, const ViewRect& size,
                                       KgControlListener* listener, int32_t page, GraphicalImage* descriptor,
                                       KgBitmap* bitmap, int32_t frameWidth, std::string folder)
    : MemoryButton(view, compound, size, listener, page, descriptor, bitmap, frameWidth), folder_(std::move(folder)) {}

void MemoryCopyButton::draw(KgDrawContext* context) {
  if (!drawOutline(context)) drawTwoStateStrip(context, background_, size_, value_, transparent_);
  setDirty(false);
}

int32_t MemoryCopyButton::mouseDown(ViewPoint, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  // The value flips before the listener is called, because the view reads it to choose between
  // arming (1) and disarming (0).
  value_ = value_ == 0.0f ? 1.0f : 0.0f;
  setDirty(true);
  if (listener_) listener_->valueChanged(this);
  return kMouseHandled;
}

// ---- plain memory views ----

MemoryButtonView::MemoryButtonView(PluginMultiPageView* root, const ViewRect& rect, CompoundModule* compound,
                                   KgMyViewContainer* page, GraphicalImage* descriptor, KgBitmap* bitmap,
                                   int32_t frameWidth, int32_t slot)
    : VtlImageControlView(root, rect, "", compound, page, descriptor, bitmap), frameWidth_(frameWidth), slot_(slot) {}

MemoryButtonView::~MemoryButtonView() {
  // A rebuild deletes the views while the engine goes on: no observer may stay behind.
  if (boundCompound_) boundCompound_->removeObserver(this);
  for (ADspParam* param : observed_) param->removeObserver(this);
}

void MemoryButtonView::createControl() {
  control_ = new MemoryButton(this, compound_, rect_, this, page_, descriptor_, bitmap_, frameWidth_);
  if (pageView_) pageView_->addControlView(control_, this);
}

// Rebinding first leaves the old compound and its parameters, so their updates stop. A null
// compound leaves the view unbound, and handleUpdate then does nothing. Parameters that join the
// list after this call are not observed.
void MemoryButtonView::bindCompound(CompoundModule* compound) {
  if (boundCompound_) boundCompound_->removeObserver(this);
  for (ADspParam* param : observed_) param->removeObserver(this);
  observed_.clear();
  boundCompound_ = compound;
  compound_ = compound;
  if (!compound) return;
  compound->addObserver(this);
  for (ADspParam* param : compound->getParamList()) {
    param->addObserver(this);
    observed_.push_back(param);
  }
}

// The cast is unchecked: kind must be one whose views derive from MemoryButtonView, which the copy
// button views do not.
std::vector<MemoryButtonView*> MemoryButtonView::viewsOf(int kind) const {
  std::vector<MemoryButtonView*> out;
  if (!root_ || !root_->builder()) return out;
  for (PluginObjView* view : root_->builder()->viewsOf(PageBuilder::Kind(kind)))
    out.push_back(static_cast<MemoryButtonView*>(view));
  return out;
}

// turnOff does not call the listener, so the slots' armed flags stay as they are; deactivate
// clears those.
void MemoryButtonView::turnOffCopyButtons(int kind) const {
  if (!root_ || !root_->builder()) return;
  for (PluginObjView* view : root_->builder()->viewsOf(PageBuilder::Kind(kind))) {
    MemoryCopyButton* copy = static_cast<MemoryCopyButtonView*>(view)->button();
    if (copy && copy->isOn()) copy->turnOff();
  }
}

bool MemoryButtonView::isBoundParam(Observable* source) const {
  return std::find(observed_.begin(), observed_.end(), source) != observed_.end();
}

// Skipping this view keeps a slot from copying onto itself. If several slots are armed, the last
// in the builder's order wins; with none, out keeps its old value.
bool MemoryButtonView::findCopySource(int32_t& out) const {
  bool found = false;
  for (MemoryButtonView* other : viewsOf(PageBuilder::kMemoryButtons))
    if (other != this && other->button() && other->button()->copyArmed()) {
      out = other->slot();
      found = true;
    }
  return found;
}

void MemoryButtonView::deactivateOthers() {
  for (MemoryButtonView* other : viewsOf(PageBuilder::kMemoryButtons))
    if (other != this && other->button()) other->button()->deactivate();
  turnOffCopyButtons(PageBuilder::kMemoryCopyButtons);
}

// With slot 2 armed and slot 5 clicked, source becomes 2, the others are deactivated, program 2 is
// copied to 5 and program 5 is selected. The search comes first because deactivating clears the
// armed flag, and the copy precedes the selection so that the program is already filled.
void MemoryButtonView::valueChanged(KgControl* control) {
  if (!control_ || control != control_ || button()->state() != MemoryButton::kPressed) return;
  int32_t source = 0;
  const bool found = findCopySource(source);
  deactivateOthers();
  KzoEffectBase* plugin = root_ ? root_->plugin() : nullptr;
  if (found) {
    if (auto* kzo = dynamic_cast<KZOPlugin*>(plugin)) kzo->copyProgram(source, slot_);
    button()->setEdited(true);
  }
  if (plugin) plugin->selectProgram(slot_);
}

void MemoryButtonView::update(Observable* source, int code) {
  if (code == NotifyCode::ValueChanged || code == NotifyCode::ProgramChanged) receiveUpdate(source, code);
}

// A program change is handled by the view whose slot matches the root compound's current program:
// it turns active and deactivates the rest. A null source counts as the bound compound. A
// parameter change sets only the edited flag, which shows once the slot is deactivated.
void MemoryButtonView::handleUpdate(Observable* source, int code) {
  if (!control_ || !boundCompound_) return;
  const bool current = boundCompound_->getRootCompound()->getCurrentProgram() == slot_;
  if (code == NotifyCode::ProgramChanged && (!source || source == boundCompound_) && current) {
    button()->setState(MemoryButton::kActive);
    deactivateOthers();
  } else if (code == NotifyCode::ValueChanged && isBoundParam(source) &&
             button()->state() == MemoryButton::kActive && current) {
    button()->setEdited(true);
  }
}

// ---- silent memory views ----

SilentMemoryButtonView::SilentMemoryButtonView(PluginMultiPageView* root, const ViewRect& rect,
                                               CompoundModule* compound, KgMyViewContainer* page,
                                               GraphicalImage* descriptor, KgBitmap* bitmap, int32_t frameWidth,
                                               int32_t slot, std::string folder, std::string group, int32_t minSlot,
                                               int32_t maxSlot)
    : MemoryButtonView(root, rect, compound, page, descriptor, bitmap, frameWidth, slot),
      folder_(std::move(folder)),
      group_(std::move(group)),
      minSlot_(minSlot),
      maxSlot_(maxSlot) {
  // Group "A" and slot 3 give the preset name A_3 and the file A_3.mem.
  slotName_ = group_ + "_" + std::to_string(slot);
  fileName_ = slotName_ + ".mem";
}

void SilentMemoryButtonView::createControl() {
  control_ = new SilentMemoryButton(this, compound_, rect_, this, page_, descriptor_, bitmap_, frameWidth_, folder_);
  if (pageView_) pageView_->addControlView(control_, this);
}

// The base call comes first because reading the preset needs boundCompound_. Names that limit the
// slot have to be added before this, since the fallback capture uses them.
void SilentMemoryButtonView::bindCompound(CompoundModule* compound) {
  MemoryButtonView::bindCompound(compound);
  if (compound) preset_ = loadSlotPreset(fileName_);
}

// A preset from the file is renamed to the slot's name. With no folder, no file or a failed read,
// captureCurrent overwrites preset_ and that is returned; with no bound compound the held preset
// comes back unchanged.
CmPreset SilentMemoryButtonView::loadSlotPreset(const std::string& fileName) {
  const std::string path = folder_ + "/" + fileName;
  CmPreset preset;
  if (boundCompound_ && !folder_.empty() && fileExists(path) && readPresetFile(*boundCompound_, path, preset)) {
    preset.setName(slotName_);
    return preset;
  }
  captureCurrent();
  return preset_;
}

// An empty names_ means the slot covers the whole compound.
void SilentMemoryButtonView::captureCurrent() {
  if (!boundCompound_) return;
  preset_ = names_.empty() ? boundCompound_->capturePreset() : boundCompound_->capturePresetFiltered(names_);
}

void SilentMemoryButtonView::saveSlotFile() {
  if (!boundCompound_ || folder_.empty()) return;
  preset_.setName(slotName_);
  writePresetFile(*boundCompound_, folder_ + "/" + fileName_, preset_);
}

// An inactive slot was captured when it lost its place, and capturing it now would put the active
// slot's settings into its file.
void SilentMemoryButtonView::closeSlot() {
  if (button() && button()->state() == MemoryButton::kActive) captureCurrent();
  saveSlotFile();
}

// Both limits are inclusive and are this view's own: with group "A" and slots 1 to 4, slot 4 of
// "A" is in the row, slot 5 of "A" and slot 2 of "B" are not.
bool SilentMemoryButtonView::inRow(const SilentMemoryButtonView* other) const {
  return other->group_ == group_ && other->slot_ >= minSlot_ && other->slot_ <= maxSlot_;
}

// Only this very view is left out, so another view showing the same slot can be a member too.
std::vector<SilentMemoryButtonView*> SilentMemoryButtonView::row() const {
  std::vector<SilentMemoryButtonView*> out;
  for (MemoryButtonView* view : viewsOf(PageBuilder::kSilentMemoryButtons)) {
    auto* other = static_cast<SilentMemoryButtonView*>(view);
    if (other != this && other->button() && inRow(other)) out.push_back(other);
  }
  return out;
}

bool SilentMemoryButtonView::findCopySource(int32_t& out) const {
  bool found = false;
  for (SilentMemoryButtonView* other : row())
    if (other->button()->copyArmed()) {
      out = other->slot();
      found = true;
    }
  return found;
}

void SilentMemoryButtonView::deactivateOthers() {
  for (SilentMemoryButtonView* other : row()) {
    // The state is tested before deactivate changes it, so that the slot being left takes the
    // engine's settings into its preset.
    if (other->button()->state() == MemoryButton::kActive) other->captureCurrent();
    other->button()->deactivate();
  }
  turnOffCopyButtons(PageBuilder::kSilentMemoryCopyButtons);
}

// A twin is another view with the same group and slot. This has to run after deactivateOthers,
// which can switch twins off as members of the row.
void SilentMemoryButtonView::activateTwins() {
  for (MemoryButtonView* view : viewsOf(PageBuilder::kSilentMemoryButtons)) {
    auto* other = static_cast<SilentMemoryButtonView*>(view);
    if (other != this && other->button() && other->group_ == group_ && other->slot_ == slot_)
      other->button()->setState(MemoryButton::kActive);
  }
}

// A slot limited to named parts keeps the adapted preset in preset_, so later comparisons and
// saves use that form.
void SilentMemoryButtonView::applySlotPreset() {
  if (!boundCompound_) return;
  if (!names_.empty()) preset_ = boundCompound_->adaptPreset(preset_);
  boundCompound_->applyPresetCopy(preset_);
}

// With slot 1 active and armed and slot 3 clicked, source is 1; deactivateOthers captures the
// engine into slot 1, and slot 3 then takes over that preset under its own name.
void SilentMemoryButtonView::valueChanged(KgControl* control) {
  if (!control_ || control != control_ || button()->state() != MemoryButton::kPressed) return;
  int32_t source = 0;
  const bool found = findCopySource(source);
  deactivateOthers();  // the source, the active slot, has just taken the engine's state
  activateTwins();
  if (found) {
    for (SilentMemoryButtonView* other : row())
      if (other->slot() == source) preset_ = other->preset_;
    preset_.setName(slotName_);
    button()->setEdited(true);
  }
  // Applied last, because an earlier call would let the slot being left capture the new slot's
  // settings as its own.
  applySlotPreset();
}

void SilentMemoryButtonView::handleUpdate(Observable* source, int code) {
  if (!control_ || !boundCompound_) return;
  if (code == NotifyCode::ProgramChanged) {
    if ((source && source != boundCompound_) || !root_ || root_->getCurrentPage() != page_ ||
        boundCompound_->getRootCompound()->getCurrentProgram() != slot_)
      return;
    button()->setState(MemoryButton::kActive);
    preset_ = loadSlotPreset(fileName_);
    applySlotPreset();
    deactivateOthers();
  } else if (code == NotifyCode::ValueChanged && isBoundParam(source) &&
             button()->state() == MemoryButton::kActive) {
    // The parameter is compared with the held preset, so a change that merely arrives at the
    // stored value does not mark the slot. A mark already set is not taken back here.
    if (boundCompound_->paramDiffersFromPreset(preset_, dynamic_cast<ADspParam*>(source))) button()->setEdited(true);
  }
}

// ---- copy buttons ----

MemoryCopyButtonView::MemoryCopyButtonView(PluginMultiPageView* root, const ViewRect& rect, CompoundModule* compound,
                                           KgMyViewContainer* page, GraphicalImage* descriptor, KgBitmap* bitmap,
                                           bool silent)
    : VtlImageControlView(root, rect, "", compound, page, descriptor, bitmap), silent_(silent) {}

void MemoryCopyButtonView::createControl() {
  control_ = new MemoryCopyButton(this, compound_, rect_, this, "", page_, descriptor_, bitmap_);
  if (pageView_) pageView_->addControlView(control_, this);
}

// Nothing is copied yet: the copy happens when another slot is clicked. Every active slot of the
// kind is marked, so with several silent rows each row copies from its own.
void MemoryCopyButtonView::valueChanged(KgControl* control) {
  if (!control_ || control != control_ || !root_ || !root_->builder()) return;
  const bool armed = control->value() == 1.0f;
  for (PluginObjView* view :
       root_->builder()->viewsOf(silent_ ? PageBuilder::kSilentMemoryButtons : PageBuilder::kMemoryButtons)) {
    MemoryButton* slot = static_cast<MemoryButtonView*>(view)->button();
    if (slot && slot->state() == MemoryButton::kActive) slot->setCopyArmed(armed);
  }
}

// ---- page builder ----

namespace {
ViewRect rectOf(const GraphicalImage& d, const PageBuilder::Made& made) {
  // A slot shows one frame of its strip.
  const int32_t width = made.frameWidth > 0 ? made.frameWidth : d.getWidth();
  // A frame size of 0 falls back to the descriptor's: at x 10, y 20, a 160 by 24 image with
  // frameWidth 40 and frameHeight 0 gives the rectangle 10, 20, 50, 44.
  const int32_t height = made.frameHeight > 0 ? made.frameHeight : d.getHeight();
  return ViewRect(d.getX(), d.getY(), d.getX() + width, d.getY() + height);
}
}  // namespace

PluginObjView* makeMemoryButtonView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                    const PageBuilder::Made& made) {
  auto* button = dynamic_cast<GraphicalMemoryButton*>(&d);
  auto* view = new MemoryButtonView(&root, rectOf(d, made), root.compound(), page, &d, made.bitmap, made.frameWidth,
                                    button ? button->getSlot() : 0);
  view->createControl();
  view->bindCompound(root.compound());
  return view;
}

PluginObjView* makeSilentMemoryButtonView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                          const PageBuilder::Made& made) {
  auto* button = dynamic_cast<SilentGraphicalMemoryButton*>(&d);
  // The group and the slot limits come from this descriptor class, so another class yields no view
  // and the caller must cope with null.
  if (!button) return nullptr;
  // The effect file makes the slot files' folder under the name of the descriptor's file
  // text; without an install folder the slots keep no files.
  std::string install, error, folder;
  if (getInstallDirectory(install, error)) folder = install + "/" + button->getFile();
  // getFile names the directory and getFolder the group: file text Mem, folder text A and slot 2
  // lead to Mem/A_2.mem below the install folder.
  auto* view = new SilentMemoryButtonView(&root, rectOf(d, made), root.compound(), page, &d, made.bitmap,
                                          made.frameWidth, button->getSlot(), folder, button->getFolder(),
                                          button->getFirstNumber(), button->getSecondNumber());
  view->createControl();
  return view;
}

PluginObjView* makeMemoryCopyButtonView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                        const PageBuilder::Made& made) {
  auto* view = new MemoryCopyButtonView(&root, rectOf(d, made), root.compound(), page, &d, made.bitmap, false);
  view->createControl();
  return view;
}

PluginObjView* makeSilentMemoryCopyButtonView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                              const PageBuilder::Made& made) {
  auto* view = new SilentMemoryCopyButtonView(&root, rectOf(d, made), root.compound(), page, &d, made.bitmap);
  view->createControl();
  return view;
}
