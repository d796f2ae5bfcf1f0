/*
 * Opens and closes the plug-in's window and connects the panel's views to the engine, the host and
 * the stored settings. The first openView with an engine builds the root view, subscribes to it
 * and its views, then applies text tables, settings and knob defaults; closeView drops only the
 * frame, so a later open reuses the same root view. Edits come back through update, which reports
 * them to the plug-in, saves the settings or rewires a rebuilt panel. Idle turns and user input
 * run inside a work scope of the plug-in when it is a Rhyvex.
 */
#include "editor/RhyvexEditor.h"

#include "editor/BendySliders.h"
#include "editor/KgAnimKnobHParam.h"
#include "editor/FileSelector.h"
#include "editor/KgMyViewContainer.h"
#include "editor/MemoryButtons.h"
#include "editor/ModalDialog.h"
#include "editor/OptionMenus.h"
#include "editor/PluginMultiPageView.h"
#include "editor/PluginObjView.h"
#include "editor/SaveButtons.h"
#include "editor/SmallViews.h"
#include "editor/TextTables.h"
#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgFrame.h"
#include "editor/toolkit/KgTooltip.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "modules/Globals.h"
#include "plugin/RegistrySettings.h"
#include "plugin/Rhyvex.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace {

KZOPlugin* pluginOf(KzoEffectBase* effect) { return dynamic_cast<KZOPlugin*>(effect); }

// A module that is not a compound gives an empty list, so callers can loop without testing the
// type.
std::vector<ADspModule*> childrenOf(ADspModule* module) {
  auto* compound = dynamic_cast<CompoundModule*>(module);
  return compound ? compound->getChildren() : std::vector<ADspModule*>();
}

// Every parameter of the module with exactly that name gets 1.0 or 0.0, with notification.
void setSwitch(ADspModule* module, const char* name, bool on) {
  for (ADspParam* param : module->getParamList())
    if (param->getName() == name) param->setValue(on ? 1.0f : 0.0f, NotifyCode::ValueChanged);
}

// Every enumerated parameter of that name selects the entry.
void selectEntry(ADspModule* module, const char* name, int entry) {
  for (ADspParam* param : module->getParamList())
    if (param->getName() == name)
      if (auto* e = dynamic_cast<EnumParam*>(param)) e->setSelectedIndex(entry);
}

// Only enumerated parameters are written: as bool (entry 1 selected) or as the entry index.
// False when a write failed.
bool writeEntry(const RegistrySettings& settings, ADspModule* module, const char* name, const char* value,
                bool asBool) {
  bool ok = true;
  for (ADspParam* param : module->getParamList()) {
    auto* e = dynamic_cast<EnumParam*>(param);
    if (!e || param->getName() != name) continue;
    // The write stands before the "&& ok", so an earlier failure does not skip the later writes;
    // it only keeps the result false. The same order is used throughout saveSettings.
    ok = (asBool ? settings.writeBool(value, e->getSelectedIndex() == 1)
                 : settings.writeInt(value, e->getSelectedIndex())) && ok;
  }
  return ok;
}

// What the shell adds to the panel's views by the name of their compound.
struct NamedList {
  const char* compound;
  std::vector<const char*> names;
};
// Names for the save dialogs, chosen by the exact name of the dialog's compound. A compound found
// in neither row gets no names.
const NamedList kSaveFilters[] = {
    {"ThePAAlgo", {"Play PA U", "Ambience PA U", "Stop PA U"}},
    {"ThePAAlgo:2", {"Play PA L", "Ambience PA L", "Stop PA L"}},
};
const NamedList kSilentSlotNames[] = {
    {"RX_algo", {"Play", "Fill", "Accent", "LEDs", "MemSlot", "MIDI Out", "MIDI Type"}},
    {"RX_algo:2", {"Play RX L", "Fill RX L", "Accent RX L", "LEDs", "MemSlot", "MIDI Out", "MIDI Type"}},
};
const char* const kAudioExtensions[] = {"wav", "aif", "aifc", "aiff", "ogg"};

// The parameter type accepts only tables of exactly two rows; a third row in either table needs a
// change here as well.
template <class F>
void forNamesOf(const NamedList (&lists)[2], const CompoundModule* compound, F add) {
  if (!compound) return;
  for (const NamedList& list : lists)
    if (compound->getName() == list.compound)
      for (const char* name : list.names) add(name);
}

// The children settings of the algorithm compounds: child module name, parameter,
// registry value, and whether it is a switch (else an entry).
struct ChildSetting {
  const char* child;
  const char* param;
  const char* value;
  bool isSwitch;
};
// The one row with isSwitch false is "MIDI Mute". loadSettings gives its midiMute value to every
// row that is not a switch, so another entry row would need its own case there.
constexpr ChildSetting kRxChildSettings[] = {
    {"RX3 Sampler", "Ambience Split", "Ambience Split", true},
    {"RX3 Sampler", "MuteKeyMode", "MIDI Mute", false},
    {"Classic Midi", "Crash", "Crash Symbol", true},
    {"Classic Midi", "SyncToHost", "Host Sync", true},
};
// The space at the end of "SA Midi " belongs to the name: children are matched by exact
// comparison, and without it these rows would find nothing.
constexpr ChildSetting kSaChildSettings[] = {
    {"REX Sampler", "Ambience Split", "Ambience Split", true},
    {"SA Midi ", "Crash", "Crash Symbol", true},
    {"SA Midi ", "SyncToHost", "Host Sync", true},
};
constexpr ChildSetting kPaChildSettings[] = {{"PA Midi ", "SyncToHost", "Host Sync", true}};

constexpr int32_t kPagesWithoutHideActions[] = {8, 11, 12, 13, 14, 22, 23, 24, 25, 26, 27, 28, 29};

}  // namespace

// ---- KZOGUIEditor ----

KZOGUIEditor::KZOGUIEditor(KzoEffectBase* effect) : KzoGuiEditorBase(effect) {
  // A placeholder size; openView replaces it through setSize with the result of getBounds.
  rect_ = KzoEditorRect{0, 0, 50, 50};
  KzoGuiEditorBase::setKnobStyle(kKnobMode);
}

KZOGUIEditor::~KZOGUIEditor() {
  if (kgFrame_) kgFrame_->removeAllViews(false);  // the views are not the frame's
  delete kgFrame_;
  kgFrame_ = nullptr;
  frame_ = nullptr;
}

// Takes the size from the Rhyvex if the effect is one, else from the plug-in's engine, else 100 by
// 100. The result points into this editor, so it is valid only while the editor lives, and the
// next call overwrites it.
bool KZOGUIEditor::getBounds(KzoEditorRect** rect) {
  if (!rect) return false;
  int width = 100, height = 100;
  if (auto* rhyvex = dynamic_cast<Rhyvex*>(effect_)) {
    width = rhyvex->getEditorWidth();
    height = rhyvex->getEditorHeight();
  } else if (KZOPlugin* plugin = pluginOf(effect_); plugin && plugin->getEngine()) {
    width = plugin->getEngine()->getEditorWidth();
    height = plugin->getEngine()->getEditorHeight();
  }
  // The rectangle is ordered top, left, bottom, right, so height comes before width: 800 wide and
  // 600 high gives {0, 0, 600, 800}.
  bounds_ = KzoEditorRect{0, 0, int16_t(height), int16_t(width)};
  *rect = &bounds_;
  return true;
}

void KZOGUIEditor::closeView() {
  if (kgFrame_) {
    kgFrame_->removeAllViews(false);  // the views stay: their owners hold them
    delete kgFrame_;
  }
  // openView creates a frame only when this pointer is null, so clearing it is what lets the
  // window open again.
  kgFrame_ = nullptr;
  frame_ = nullptr;
  KzoGuiEditorBase::closeView();
}

// The requested style is ignored: whatever the caller passes, kKnobMode stays in force.
bool KZOGUIEditor::setKnobStyle(int32_t) { return KzoGuiEditorBase::setKnobStyle(kKnobMode); }

void KZOGUIEditor::setSize(int32_t width, int32_t height) {
  rect_.right = int16_t(rect_.left + width);
  rect_.bottom = int16_t(rect_.top + height);
}

// ---- RhyvexEditor ----

RhyvexEditor::RhyvexEditor(KzoEffectBase* effect, std::string settingsKey)
    : KZOGUIEditor(effect), ownSettings_(std::move(settingsKey), false) {}

RhyvexEditor::~RhyvexEditor() {
  if (root_) {
    // Unsubscribing comes before any teardown, so nothing the root view or its views notify while
    // they are destroyed reaches this editor.
    root_->removeObserver(this);
    for (PluginObjView* view : root_->copyViews()) view->removeObserver(this);
  }
  // The frame goes first: it holds the pages the root view is about to release.
  if (kgFrame_) kgFrame_->removeAllViews(false);
  delete kgFrame_;
  // The base class destructor runs after this one and deletes kgFrame_ too; null makes it skip the
  // frame already deleted here.
  kgFrame_ = nullptr;
  frame_ = nullptr;
  // The root view outlives the frame by a moment and must not hold a pointer to it during its own
  // destruction.
  if (root_) root_->setFrame(nullptr);
  delete root_;
  root_ = nullptr;
  if (tooltips_) tooltips_->release();
  tooltips_ = nullptr;
}

Rhyvex* RhyvexEditor::rhyvex() const { return dynamic_cast<Rhyvex*>(effect_); }

CompoundModule* RhyvexEditor::engine() const {
  KZOPlugin* plugin = pluginOf(effect_);
  return plugin ? plugin->getEngine() : nullptr;
}

// Uses the plug-in's settings when it has them, else the editor's own, so callers get a valid
// reference in both cases.
const RegistrySettings& RhyvexEditor::settings() const {
  Rhyvex* r = rhyvex();
  return r && r->getRegistrySettings() ? *r->getRegistrySettings() : ownSettings_;
}

bool RhyvexEditor::openView(void* parent) {
  parent_ = parent;
  KZOPlugin* plugin = pluginOf(effect_);
  CompoundModule* engine = plugin ? plugin->getEngine() : nullptr;
  // Skipped when a frame is already there, so a second open without a close keeps the existing
  // window and its size.
  if (!kgFrame_) {
    KzoEditorRect* size = nullptr;
    getBounds(&size);
    rect_.top = rect_.left = 0;
    setSize(size->right, size->bottom);
    kgFrame_ = new KgFrame(ViewRect(0, 0, size->right, size->bottom), static_cast<HWND>(parent), this);
    frame_ = kgFrame_;
    // One support for the editor's life (views keep it); a tooltip window per frame.
    if (!tooltips_) tooltips_ = new KgTooltipSupport(nullptr, 1000, systemEntries());
    tooltips_->attach(kgFrame_->window());
    kgFrame_->setMouseObserver(tooltips_);
  }
  if (root_) {
    root_->setFrame(kgFrame_);
  } else if (engine) {
    root_ = new PluginMultiPageView(this, kgFrame_, effect_);
    // The order matters from here on. setCompound creates the views; only then can the
    // EffectLoaded update subscribe to them and wire them, and the text tables, settings and knob
    // defaults find something to act on.
    root_->setCompound(engine);
    root_->addObserver(this);
    update(nullptr, NotifyCode::EffectLoaded);  // also wires the save, file and memory views
    setKnobStyle(0);
    applyTextTables();
    loadSettings();
    setKnobDefaults();
    feedHostInfo();
    clearPageFlags();
  }
  if (root_) {
    const int32_t page = root_->getCurrentPage();
    // showPage ignores a page outside the list, so a saved page that no longer exists would leave
    // the frame without a page. Page 0 is shown instead; the saved number is not changed.
    root_->showPage(root_->hasPage(page) ? page : 0);
  }
  // The queue is emptied after showing, so reopening the editor does not repeat the same messages.
  if (plugin && !plugin->getMessageQueue().empty()) {
    plugin->showQueuedMessages();
    plugin->getMessageQueue().clear();
  }
  return true;
}

void RhyvexEditor::closeView() {
  // The memory slots are closed while the frame still exists. The static_cast relies on the
  // builder's list for this kind holding nothing but SilentMemoryButtonView objects.
  if (root_ && root_->builder())
    for (PluginObjView* view : root_->builder()->silentMemoryButtons())
      static_cast<SilentMemoryButtonView*>(view)->closeSlot();
  if (root_) root_->setFrame(nullptr);
  // The support stays for the next open; its timer and its window go with the frame.
  if (tooltips_) tooltips_->detach();
  KZOGUIEditor::closeView();
}

void RhyvexEditor::idleTurn() {
  // The plug-in's own turn, a worker's whatever the host says of this thread; skipped while
  // another thread works in the plug-in (a loader's program change): the panel shows the state
  // that call leaves at the next turn.
  Rhyvex* plugin = rhyvex();
  // Declared outside the if so that the scope is held until the function returns, covering both
  // the base class turn and the root view's idle. Without a Rhyvex it stays empty and the turn
  // runs unguarded.
  std::optional<Rhyvex::WorkScope> work;
  if (plugin) {
    work.emplace(*plugin, Rhyvex::WorkScope::TryAsWorker);
    if (!work->held()) return;
  }
  KzoGuiEditorBase::idleTurn();
  if (root_) root_->idle();
}

void RhyvexEditor::handleInput(const std::function<void()>& input) {
  // A worker's turn whatever the host says of this thread (the user's, never a real-time
  // call): its controls' writes never meet another thread's call halfway.
  Rhyvex* plugin = rhyvex();
  if (!plugin) {
    input();
    return;
  }
  // The scope lasts to the end of the function, so loads asked for during the input run after it
  // has finished but still under the same hold.
  const Rhyvex::WorkScope work(*plugin, Rhyvex::WorkScope::WaitAsWorker);
  input();
  plugin->runAskedLoads();
}

std::shared_ptr<SystemEntries> RhyvexEditor::systemEntries() {
  Rhyvex* plugin = rhyvex();
  return plugin ? plugin->systemEntries() : nullptr;
}

// The code is tested before the source: EffectLoaded and Editor are handled whoever sent them, and
// openView passes a null source. Any other code counts as an edit, and the source's type decides
// which parameters are reported to the plug-in.
void RhyvexEditor::update(Observable* source, int code) {
  if (code == NotifyCode::EffectLoaded) {
    if (!root_) return;
    for (PluginObjView* view : root_->copyViews()) {
      view->removeObserver(this);  // once each, also after a rebuild
      view->addObserver(this);
    }
    // A rebuilt panel has new views: they are wired like the first ones.
    wireSaveDialogs();
    setupFileSelectors();
    wireMemoryButtons();
  } else if (code == NotifyCode::Editor) {
    const bool stored = saveSettings();
    // Only a save button gets the result of the save; another sender of the Editor code still
    // triggers the save.
    if (auto* view = dynamic_cast<DefaultSaveView*>(source)) view->setStored(stored);
  } else if (auto* sliders = dynamic_cast<BendySliderView*>(source)) {
    KZOPlugin* plugin = pluginOf(effect_);
    // A slider view can carry two sets of parameters, upper and lower, and the first of each is
    // reported. This branch must stay ahead of the PluginObjView one, which would report only
    // connectable 0.
    for (bool upper : {true, false})
      if (plugin && sliders->hasParameters(upper)) plugin->notifyParamEdited(sliders->firstParameter(upper));
  } else if (auto* view = dynamic_cast<PluginObjView*>(source)) {
    // connectableAt does not check its index, so an unbound view has to leave here.
    if (!view->hasConnectables()) return;
    auto* param = dynamic_cast<ADspParam*>(view->connectableAt(0));
    if (KZOPlugin* plugin = pluginOf(effect_); plugin && param) plugin->notifyParamEdited(param);
  }
}

// Table records name a view by page, x and y. A record with no view at that exact place is
// skipped, so moving a view on the panel without changing the tables loses its extra mouse areas
// or genre groups.
void RhyvexEditor::applyTextTables() {
  if (!root_) return;
  NonMouseAreaReader mouse(kMouseTable, true);
  if (mouse.isGood()) {
    mouse.parse();
    for (const MouseRecord& record : mouse.records()) {
      PluginObjView* view = nullptr;
      if (!root_->findViewAt(record.page, record.x, record.y, view)) continue;
      for (const MouseRecord::Triple& t : record.triples) view->addArea(t.a, t.b, t.c);
    }
  }
  // Genre groups go to special bendy sliders and grouped option menus.
  GenreReader genres(kGenreTable, true);
  // Returning here is harmless to the mouse areas, which were applied above; the two tables do not
  // depend on each other.
  if (!genres.isGood()) return;
  genres.parse();
  for (const GuiRecord& record : genres.records()) {
    PluginObjView* view = nullptr;
    if (!root_->findViewAt(record.page, record.x, record.y, view)) continue;
    // A slider that is not special falls through to the menu test, where the cast decides again; a
    // view that passes neither test keeps its names.
    if (auto* slider = dynamic_cast<BendySliderView*>(view); slider && slider->isSpecial())
      slider->setNameGroups(record.groups);
    else if (auto* menu = dynamic_cast<VTLOptionMenuView*>(view); menu && menu->hasGroups())
      menu->setGroups(record.groups);
  }
}

void RhyvexEditor::loadSettings() {
  const RegistrySettings* settings = &this->settings();
  CompoundModule* engine = this->engine();
  if (!engine) return;
  // The variables start at their defaults, which apply wherever a read leaves them untouched:
  // tooltips on, crash symbol on, host sync on, the rest off or entry 0.
  bool tooltip = true;
  settings->readBool("Tooltip", tooltip);
  if (root_ && root_->builder())
    for (PluginObjView* view : root_->builder()->tooltipEnablers())
      if (TooltipEnabler* enabler = static_cast<TooltipEnablerView*>(view)->enabler()) enabler->setState(tooltip);
  bool gmOutput = false;
  int midiOutput = 0;
  settings->readBool("GM Output", gmOutput);
  settings->readInt("MIDI Output", midiOutput);
  for (ADspModule* module : engine->getChildren()) {
    if (module->getName() != "RX_algo") continue;
    setSwitch(module, "MIDI Type", gmOutput);
    selectEntry(module, "MIDI Out", midiOutput);
    // Remembered for saveSettings, which reads its values back from this module. Without an
    // "RX_algo" child algorithm_ is not set here, and saving then stops after the tooltip setting.
    algorithm_ = module;
  }
  bool ambienceSplit = false, crash = true, hostSync = true;
  int midiMute = 0;
  settings->readBool("Ambience Split", ambienceSplit);
  settings->readBool("Crash Symbol", crash);
  settings->readBool("Host Sync", hostSync);
  settings->readInt("MIDI Mute", midiMute);
  // Applies a table to the direct children of one algorithm. The row's registry value picks the
  // variable: "Ambience Split" and "Crash Symbol" take theirs, and any other switch takes
  // hostSync, so a new switch row needs its own case.
  auto apply = [&](ADspModule* module, const ChildSetting* begin, const ChildSetting* end) {
    for (ADspModule* child : childrenOf(module))
      for (const ChildSetting* s = begin; s != end; ++s) {
        if (child->getName() != s->child) continue;
        const std::string value = s->value;
        if (!s->isSwitch) selectEntry(child, s->param, midiMute);
        else setSwitch(child, s->param, value == "Ambience Split" ? ambienceSplit : value == "Crash Symbol" ? crash : hostSync);
      }
  };
  // A second pass, because the same stored values go to an algorithm and its ":2" counterpart
  // alike, while the MIDI output settings above go to "RX_algo" alone.
  for (ADspModule* module : engine->getChildren()) {
    const std::string& name = module->getName();
    if (name == "RX_algo" || name == "RX_algo:2") apply(module, std::begin(kRxChildSettings), std::end(kRxChildSettings));
    else if (name == "SAAlgo" || name == "SAAlgo:2") apply(module, std::begin(kSaChildSettings), std::end(kSaChildSettings));
    else if (name == "ThePAAlgo" || name == "ThePAAlgo:2") apply(module, std::begin(kPaChildSettings), std::end(kPaChildSettings));
  }
}

bool RhyvexEditor::saveSettings() {
  const RegistrySettings* settings = &this->settings();
  // Stays true when the panel has no tooltip enabler. With several, the last one in the builder's
  // list decides.
  bool tooltip = true;
  if (root_ && root_->builder())
    for (PluginObjView* view : root_->builder()->tooltipEnablers())
      if (TooltipEnabler* enabler = static_cast<TooltipEnablerView*>(view)->enabler()) tooltip = enabler->isOn();
  bool ok = settings->writeBool("Tooltip", tooltip);
  if (!algorithm_) return ok;
  ok = writeEntry(*settings, algorithm_, "MIDI Type", "GM Output", true) && ok;
  ok = writeEntry(*settings, algorithm_, "MIDI Out", "MIDI Output", false) && ok;
  // The RX table is enough here because algorithm_ is only ever set to the "RX_algo" module;
  // changes made in other algorithms are not read back.
  for (ADspModule* child : childrenOf(algorithm_))
    for (const ChildSetting& s : kRxChildSettings)
      if (child->getName() == s.child) ok = writeEntry(*settings, child, s.param, s.value, s.isSwitch) && ok;
  // The algorithm itself comes first, then the modules collected from it, so the parameter is
  // found at either level. If several modules have it, each writes the same registry value and the
  // last one visited stays.
  std::vector<ADspModule*> modules{algorithm_};
  if (auto* compound = dynamic_cast<CompoundModule*>(algorithm_))
    for (ADspModule* m : compound->collectAllModules()) modules.push_back(m);
  for (ADspModule* module : modules)
    for (ADspParam* param : module->getParamList())
      if (param->getName() == "Limit Memory Usage") ok = settings->writeBool("LMU", param->getValue() > 0.0f) && ok;
  return ok;
}

void RhyvexEditor::wireSaveDialogs() {
  if (!root_ || !root_->builder()) return;
  for (PluginObjView* view : root_->builder()->saveDialogs()) {
    auto* dialog = static_cast<PresetSaveDialogView*>(view);
    dialog->setExtension("gfx");
    forNamesOf(kSaveFilters, dialog->compound(), [&](const char* name) { dialog->addFilterName(name); });
  }
}

void RhyvexEditor::setupFileSelectors() {
  // Cleared first so that a folder from an earlier call cannot remain if the read leaves the
  // string alone.
  lastAudioDir_.clear();
  settings().readString("LastAudioDir", lastAudioDir_);
  if (!root_ || !root_->builder()) return;
  for (PluginObjView* view : root_->builder()->fileSelectors()) {
    VTLFileSelector* selector = static_cast<VTLFileSelectorView*>(view)->control();
    if (!selector) continue;
    selector->setDialogTitle("Choose audio file");
    if (!lastAudioDir_.empty()) selector->setInitialFolder(lastAudioDir_);
    // The selector gets the same key that was read above, so the start folder and the selector's
    // registry access refer to one value.
    selector->setRegistryAccess(&settings(), "LastAudioDir");
    for (const char* extension : kAudioExtensions) selector->addExtension(extension);
  }
}

void RhyvexEditor::wireMemoryButtons() {
  if (!root_ || !root_->builder()) return;
  for (PluginObjView* view : root_->builder()->silentMemoryButtons()) {
    auto* slot = static_cast<SilentMemoryButtonView*>(view);
    // The names depend on boundCompound, the compound the page builder bound to the button, and
    // not on compound() as for the save dialogs.
    forNamesOf(kSilentSlotNames, slot->boundCompound(), [&](const char* name) { slot->addName(name); });
  }
}

void RhyvexEditor::setKnobDefaults() {
  if (!root_) return;
  for (PluginParamView* view : root_->copyKnobViews()) {
    KgAnimKnobHParam* knob = view->control();
    // Strips of 10 frames or fewer keep their default value: 10 is skipped, 11 gets one. The
    // default is the middle of the range, except for "Humanise", which starts at 0.
    if (!knob || view->frameCount() <= 10) continue;
    knob->setDefaultValue(view->param()->getName() == "Humanise" ? 0.0f : 0.5f);
  }
}

// Pushes the current tempo and bar position into the LCD modules, once, when openView builds the
// panel. Without an engine or its time info nothing is changed.
void RhyvexEditor::feedHostInfo() {
  KZOPlugin* plugin = pluginOf(effect_);
  CompoundModule* engine = plugin ? plugin->getEngine() : nullptr;
  HostTimeInfo* time = engine ? engine->getHostTimeInfo() : nullptr;
  if (!time) return;
  for (ADspModule* module : engine->collectAllModules())
    if (auto* lcd = dynamic_cast<LCDHostInfo*>(module)) {
      lcd->setTempo(float(time->getTempo()));
      lcd->setPosition(time->formatBarBeat());
    }
}

void RhyvexEditor::clearPageFlags() {
  if (!root_) return;
  // The hasPage test is needed because pageAt does not check its index and a panel may have fewer
  // pages than the list names.
  for (int32_t page : kPagesWithoutHideActions)
    if (root_->hasPage(page)) root_->pageAt(page)->setHideActionsEnabled(false);
}

// Maps a normalized value to 1 to 13 outputs: 0 gives 1, 0.5 gives floor(7.0) = 7 and 1.0 gives
// 13. Values outside the range are clamped before the conversion to int, so a huge one cannot
// overflow it.
int RhyvexEditor::outputCountFor(float value) {
  const double n = std::floor(double(value) * 12.0 + 1.0);
  if (!(n >= 1.0)) return 1;  // NaN too
  return n > 13.0 ? 13 : int(n);
}

// Builds the dialog and returns it to the caller, or null without a view or an open frame. The
// text depends on the view's first connectable: a parameter gives the output count, anything else
// the error text.
KZOModalDialog* RhyvexEditor::showOutputSplash(PluginObjView* view, int32_t targetPage) {
  if (!view || !kgFrame_) return nullptr;
  auto* background = new KgBitmapEx;
  background->loadNamed("Private/Backgrounds/OutputSplash.png", false);
  auto* button = new KgBitmapEx;
  button->loadNamed("Private/Backgrounds/EmptyButton.png", false);
  auto* dialog = new KZOModalDialog(kgFrame_, background, 154, 172);
  auto* close = new KZOModalButtonCloseJumper(
      dialog, ViewRect(194, 190, 194 + button->width(), 190 + button->height()), this, 0, button, "");
  if (root_ && root_->hasPage(targetPage)) close->setTarget(root_->pageAt(targetPage));
  // This function's own references are dropped only now, after both bitmaps were handed over and
  // the button's size was read for its rectangle.
  background->release();
  button->release();
  auto* param = view->hasConnectables() ? dynamic_cast<ADspParam*>(view->connectableAt(0)) : nullptr;
  if (param) {
    const std::string first = "Rhyvex will have " + std::to_string(outputCountFor(param->getValue())) + " stereo";
    dialog->addText(first.c_str(), ViewRect(80, 60, 370, 170));
    dialog->addText("outputs the next time it is started.", ViewRect(80, 110, 370, 170));
    dialog->setTitle("Info", ViewRect(200, 30, 240, 60));
  } else {
    dialog->setTitle("Error", ViewRect(200, 30, 240, 60));
    dialog->addText("No Param connected", ViewRect(80, 60, 370, 170));
  }
  // Placed after both branches because each of them sets the title whose font is changed here.
  dialog->title()->setTextFont(fontLarge);
  return dialog;
}
