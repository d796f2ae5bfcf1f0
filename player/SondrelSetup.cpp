/*
 * Builds the preferences dialog and applies its settings to the running player. SondrelSetupDialog
 * creates the controller SondrelSetup and has the wizard build the template with it; testCondition
 * picks the layout and createView supplies the routing matrix drawn by SondrelRoutingDef. A
 * changed value arrives in update, goes through applyValue to the device, the MIDI input or the
 * transport globals, and is followed by passing tempo and signature to the plug-in manager.
 * Routing changes arrive in update too, with the routing table as sender, and redraw the matrix.
 */
#include "player/SondrelSetup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/app/Menu.h"
#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/devices/PortRegistry.h"
#include "framework/devices/PortViews.h"
#include "framework/io/Defaults.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/MatrixView.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Window.h"
#include "framework/views/values/StringListValue.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/SondrelAudioBridge.h"
#include "player/SondrelMidiIn.h"
#include "player/SondrelRouting.h"
#include "player/ZepoAudioDevice.h"

CM_REGISTER_CLASS(SondrelSetup, FController, 0);
CM_REGISTER_CLASS(SondrelSetupDialog, UWindow, 0);

namespace sondrel_setup {

// The dialog's layout; attribute values in single quotes, made double before it is read.
const char kSetupText[] =
    "<skin><scheme>"
    "<color name='valuebar' value='#A0A0A0'/>"
    "<color name='valuebarback' value='#A0A0A0'/>"
    "<color name='valuebarhandle' value='#303030'/>"
    "</scheme><templates><template name='SondrelSetup'>"
    "<col attach='all'>"
    "<variant condition='zepoMode'>"
    "<decor style='groupframe' title='AUDIO' attach='all'><col attach='all'>"
    "<optmenu name='zepoDevice' size='0,0,300,22' title='ZEPO Device' style='border title-left'"
    " displaywidth='200' attach='top left'/>"
    "<view name='routingMatrix' size='0,0,300,100' attach='all'/>"
    "<switch name='zepoControlPanel' title='ZEPO Control Panel' style='push' attach='left bottom'/>"
    "</col></decor>"
    "<decor style='groupframe' title='MIDI' attach='left right bottom'><col attach='all'>"
    "<view size='0,0,300,1' attach='left right top'/>"
    "<checkbox name='hybridMode' title='Enable Hybrid Rewire Mode (requires restart!)'/>"
    "<optmenu name='midiInput' size='0,0,300,22' title='MIDI Input' style='border title-left'"
    " displaywidth='200' attach='left bottom'/>"
    "<switch name='midiReset' title='Reset MIDI' style='push' attach='left bottom'/>"
    "</col></decor>"
    "<decor style='groupframe' title='TEMPO' attach='left right bottom'>"
    "<view size='0,0,300,1' attach='left right top'/>"
    "<row>"
    "<label title='Tempo'/>"
    "<valuebox name='tempo' size='0,0,49,25' style='border popup-slider horiz-valuebar'/>"
    "<view size='0,0,20,25'/>"
    "<label title='Time Sign.'/>"
    "<valuebox name='sigNumerator' size='0,0,45,25' style='border popup-slider horiz-valuebar'/>"
    "<valuebox name='sigDenominator' size='0,0,45,25' style='border popup-slider horiz-valuebar'/>"
    "</row></decor>"
    "</variant>"
    "<variant condition='NOT zepoMode'>"
    "<decor style='groupframe' title='MIDI' attach='all'><col attach=''>"
    "<checkbox name='hybridMode' title='Enable Hybrid Rewire Mode (requires restart!)'/>"
    "<optmenu name='midiInput' size='0,0,300,22' title='MIDI Input' style='border title-left'"
    " displaywidth='200' attach=''/>"
    "<switch name='midiReset' title='Reset MIDI' style='push' attach=''/>"
    "</col></decor>"
    "</variant>"
    "<align size='0,0,300,30' style='right bottom' attach='right bottom left'>"
    "<switch name='close' title='Close' style='push'/>"
    "</align>"
    "</col></template></templates></skin>";

constexpr uint32_t kSetupPanelStyle = 0x430F3;
constexpr uint32_t kSetupMatrixStyle = 0x6001A;
constexpr int kSetupRowHeight = 16;
// Index of the third column added in createView, the only one that answers a click.
constexpr int kSetupRoutedColumn = 2;
constexpr int kSetupTextAlign = 1;
constexpr int kSetupTextFlags = 2;

// The player's transport, changed by the dialog's tempo and signature values.
int32_t gSetupTempo = 120;
int32_t gSetupNumerator = 4;
int32_t gSetupDenominator = 4;
// An input set here takes precedence over the bridge's, which makes the MIDI settings work without
// an audio bridge.
SondrelMidiIn* gSetupMidiInput = nullptr;

// With create false the result can be null when nothing has been stored yet, so callers test it.
FDefaults* setupSettings(bool create) {
  return FDefaultPool::global().getGroup(SondrelSetup::kSettingsGroup, 0, create);
}

// The stored integer, else the fallback.
int32_t setupStoredInt(const char* key, int32_t fallback) {
  int32_t value = fallback;
  if (FDefaults* group = setupSettings(false)) group->getInt(key, value);
  return value;
}

const char* setupText(const CmText& text) { return text.text() ? text.text() : ""; }

SondrelMidiIn* setupMidiInput() {
  if (gSetupMidiInput) return gSetupMidiInput;
  SondrelAudioBridge* bridge = SondrelAudioBridge::instance();
  return bridge ? bridge->getMidiInput() : nullptr;
}

}  // namespace sondrel_setup

using namespace sondrel_setup;

// ---------------------------------------------------------------- SondrelRoutingDef

SondrelRoutingDef::SondrelRoutingDef(KzoPlugin* plugin, ZepoAudioDevice* device,
                                     SondrelRouting* routing)
    : device_(device), routing_(routing) {
  // A null plug-in counts as 0 outputs, so the loops below never touch the pointer.
  const int32_t outputs = plugin ? plugin->numOutputs() : 0;
  char text[64];
  for (int32_t i = 0; i < outputs; ++i) {
    plugin->getOutputName(text, sizeof text, i);
    rowNames_.emplace_back(text);
  }
  // One label per output channel: each output gives the labels of its width, then the walk
  // goes on after them.
  for (int32_t i = 0; i < outputs;) {
    // With three channels, a width of 2 at output 0 gives two labels and moves on to output 2; a
    // width of 0 there gives "M" and still advances by one, so the walk ends.
    int32_t width = plugin->getOutputWidth(i);
    if (width < 1) {
      speakerLabels_.emplace_back("M");
      width = 1;
    } else {
      for (int32_t channel = 0; channel < width; ++channel) {
        char label[16] = "";
        plugin->getSpeakerLabel(i, channel, label);
        // Ends the text whatever the plug-in wrote into the last byte.
        label[sizeof label - 1] = 0;
        speakerLabels_.emplace_back(label);
      }
    }
    i += width;
  }
  // A width reaching past the last output would leave surplus labels. Cutting or padding to the
  // output count keeps one label per matrix row.
  speakerLabels_.resize(size_t(outputs));
  rebuildColumnNames();
}

// The position in columnNames_ is the driver channel itself, and cellText and cellClicked both
// index it that way; only the shown number starts at 1. The list has to be rebuilt whenever the
// driver changes, which refreshRouting does.
void SondrelRoutingDef::rebuildColumnNames() {
  columnNames_.clear();
  const int32_t count = device_ ? device_->getOutputCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    char name[32];
    device_->getOutputChannelName(name, i);
    char text[48];
    std::snprintf(text, sizeof text, "%02d: %s", int(i + 1), name);
    columnNames_.emplace_back(text);
  }
}

int SondrelRoutingDef::labelColor(const char* label) {
  if (!label) return kWhite;
  // The first match wins, so the order counts. "Lfe" also contains "L" and must be tested before
  // it, and a label with both "R" and "C" takes the colour for "R".
  if (std::strstr(label, "M")) return kWhite;
  if (std::strstr(label, "Lfe")) return kLightRed;
  if (std::strstr(label, "L")) return kLighter;
  if (std::strstr(label, "R")) return kLight;
  if (std::strstr(label, "C")) return kLightBlue;
  return kWhite;
}

const char* SondrelRoutingDef::cellText(int column, int row) const {
  if (row < 0) return "";
  const size_t at = size_t(row);
  switch (column) {
    case 0:
      return at < rowNames_.size() ? setupText(rowNames_[at]) : "";
    case 1:
      return at < speakerLabels_.size() ? setupText(speakerLabels_[at]) : "";
    // A port below 0 or beyond the driver's channels leaves the cell blank.
    case kSetupRoutedColumn: {
      const int32_t port = routing_ ? routing_->getPort(row) : -1;
      return port >= 0 && size_t(port) < columnNames_.size() ? setupText(columnNames_[size_t(port)])
                                                             : "";
    }
    default:
      return "";
  }
}

bool SondrelRoutingDef::drawCell(UDrawPort& port, const URect& cellRect, int column, int row) {
  // The colour comes from the speaker label in column 1 whichever cell is drawn, so a row has one
  // colour throughout.
  port.setBrushColor(labelColor(cellText(1, row)));
  port.fillRect(cellRect);
  const char* text = cellText(column, row);
  if (text && *text) port.drawStringInRect(text, cellRect, kSetupTextAlign, kSetupTextFlags);
  return true;
}

bool SondrelRoutingDef::cellClicked(const URect& cellRect, int column, int row, int /*byKeyboard*/) {
  if (column != kSetupRoutedColumn) return false;
  const int32_t current = routing_ ? routing_->getPort(row) : -1;
  UMenu menu(nullptr, UMenu::kNoMnemonics);
  // Every driver channel is offered in index order, including those other outputs already use,
  // because process sums outputs that share a channel.
  for (size_t i = 0; i < columnNames_.size(); ++i)
    menu.appendItem(setupText(columnNames_[i]), int32_t(i + 1));
  UPoint at(cellRect.left, cellRect.bottom);
  UMatrixView* view = getView();
  // The popup opens at the cell's lower left corner, which has to be turned from cell area into
  // screen coordinates.
  if (view && view->getCellArea()) view->getCellArea()->localToScreen(at);
  // A port without a name in the list gets no check mark.
  const int check = current >= 0 && size_t(current) < columnNames_.size() ? int(current) : -1;
  const int chosen = menu.trackPopup(at, check, nullptr, UMenu::kNoDefaultTag, nullptr);
  // A negative result or the present channel leaves the routing untouched.
  if (chosen >= 0 && chosen != current) chooseChannel(row, chosen);
  return true;
}

void SondrelRoutingDef::chooseChannel(int row, int32_t channel) {
  if (!routing_ || row < 0 || row >= routing_->getCount() || channel < 0) return;
  if (routing_->getPort(row) == channel) return;
  routing_->setPort(row, channel);
  // applyRouting stops and restarts a running device, so it is called only when the chosen channel
  // is not active yet. For an active channel the new port is enough, since process reads it in the
  // next block. The pair that was left is not switched off on this path.
  const bool active = device_ && device_->isOutputActive(channel);
  if (!active)
    if (SondrelAudioBridge* bridge = SondrelAudioBridge::instance()) bridge->applyRouting();
  if (UMatrixView* view = getView()) view->redrawRow(row);
}

// ---------------------------------------------------------------- SondrelSetup

void SondrelSetup::setMidiInput(SondrelMidiIn* midi) { gSetupMidiInput = midi; }
SondrelMidiIn* SondrelSetup::getMidiInput() { return setupMidiInput(); }
int32_t SondrelSetup::getTempo() { return gSetupTempo; }
int32_t SondrelSetup::getNumerator() { return gSetupNumerator; }
int32_t SondrelSetup::getDenominator() { return gSetupDenominator; }

void SondrelSetup::setTempoAndSignature(int32_t tempo, int32_t numerator, int32_t denominator) {
  gSetupTempo = tempo;
  gSetupNumerator = numerator;
  gSetupDenominator = denominator;
}

// Each value is created whether or not there is a bridge; without one, the device, control panel
// and transport values are only disabled. This lets both layouts find their values by name.
SondrelSetup::SondrelSetup() {
  SondrelAudioBridge* bridge = SondrelAudioBridge::instance();
  SondrelMidiIn* midi = setupMidiInput();

  auto* devices = static_cast<UStringListValue*>(values_.addStringListValue(this, kZepoDevice, "zepoDevice"));
  if (devices) devices->setEnabled(bridge != nullptr);
  // Looks the menu up by its tag, so the value must have been added above.
  fillDeviceMenu();

  if (UValue* panel = values_.addValue(this, kZepoControlPanel, "zepoControlPanel"))
    panel->setEnabled(bridge != nullptr);

  PMidiInput* port = midi ? midi->getInputPort() : nullptr;
  // With a port the menu lists MIDI output ports through a PPortValue. Without one an empty,
  // disabled list takes the same tag, which is why connectMidiInput checks the kind before using
  // it.
  if (port) {
    PPortFilter filter(PPortFilter::kOutputKind, "midi");
    values_.add(CmRef<UValue>::adopt(new PPortValue(port, filter)), this, kMidiInput, "midiInput");
  } else if (UValue* none = values_.addStringListValue(this, kMidiInput, "midiInput")) {
    none->setEnabled(false);
  }
  if (UValue* reset = values_.addValue(this, kMidiReset, "midiReset")) reset->setEnabled(port != nullptr);

  struct IntSpec {
    int32_t tag;
    const char* name;
    int32_t low, high, current;
    const char* key;
  };
  const IntSpec ints[] = {{kTempo, "tempo", 20, 240, gSetupTempo, "Tempo"},
                          {kSigNumerator, "sigNumerator", 2, 16, gSetupNumerator, "SigNumerator"},
                          {kSigDenominator, "sigDenominator", 2, 16, gSetupDenominator, "SigDenominator"}};
  for (const IntSpec& spec : ints) {
    UValue* value = values_.addIntDefValue(spec.low, spec.high, spec.current, this, spec.tag, spec.name);
    if (!value) continue;
    // A stored number wins over the current transport; on a first run without one, the current
    // value is shown.
    value->setValue(setupStoredInt(spec.key, spec.current));
    applyValue(value);  // the transport follows what the dialog shows
    value->setEnabled(bridge != nullptr);
  }

  values_.addValue(this, kClose, "close");
  if (UValue* hybrid = values_.addValue(this, kHybridMode, "hybridMode"))
    hybrid->setValue(setupStoredInt("HybridRewireMode", 0));

  // Must be done before the template is built, because createView hands followed_ to the matrix
  // definition.
  followRouting(bridge != nullptr);
}

SondrelSetup::~SondrelSetup() {
  // Tempo and signature are stored only here, when the controller goes, whereas the hybrid mode is
  // stored as soon as it changes.
  if (FDefaults* group = setupSettings(true)) {
    group->setInt("Tempo", values_.getIntByTag(kTempo));
    group->setInt("SigNumerator", values_.getIntByTag(kSigNumerator));
    group->setInt("SigDenominator", values_.getIntByTag(kSigDenominator));
  }
  followRouting(false);
}

void SondrelSetup::followRouting(bool on) {
  // The old table is dropped before a new one is taken, so repeated calls do not pile up
  // references or registrations.
  if (followed_) {
    followed_->removeDependent(this);
    followed_->release();
    followed_ = nullptr;
  }
  if (!on) return;
  SondrelAudioBridge* bridge = SondrelAudioBridge::instance();
  followed_ = bridge ? bridge->getRouting() : nullptr;
  if (!followed_) return;
  // The extra reference keeps the table alive if the bridge, which releases only its own, is
  // deleted first.
  followed_->addRef();
  followed_->addDependent(this);
}

// The existence of the bridge decides between the full layout and the MIDI-only one; any other
// condition name is false.
bool SondrelSetup::testCondition(const char* name) {
  return name && std::strcmp(name, "zepoMode") == 0 && SondrelAudioBridge::instance() != nullptr;
}

CmObject* SondrelSetup::createView(UIDescriptionElement* element, CmObject* /*description*/) {
  // Answers only for the routing matrix and only once per controller, since matrix_ and
  // routingDef_ can track a single view. Null is returned for everything else.
  if (!element || matrix_ || std::strcmp(element->getName().text(), "routingMatrix") != 0)
    return nullptr;
  SondrelAudioBridge* bridge = SondrelAudioBridge::instance();
  KzoPlugin* plugin = bridge ? bridge->getPlugin() : nullptr;
  URect rect;
  if (element->isType(kUITagView)) static_cast<UIViewElement*>(element)->getRect(rect);
  auto* definition = new SondrelRoutingDef(plugin, ZepoAudioDevice::instance(), followed_);
  auto* columns = new UColumnList;
  columns->addColumn(100, translateText("ZURe Output"));
  columns->addColumn(15, "");
  columns->addColumn(300, translateText("ZEPO Output"));
  matrix_ = new UMatrixView(rect, kSetupMatrixStyle, 0, definition, columns);
  columns->release();  // the view holds its own
  matrix_->setRowHeight(kSetupRowHeight);
  // One row per output channel, matching the row names and labels the definition collected from
  // the same plug-in.
  matrix_->setRowCount(plugin ? plugin->numOutputs() : 0);
  routingDef_ = definition;
  return matrix_;
}

void SondrelSetup::fillDeviceMenu() {
  UValue* found = values_.findValueByTag(kZepoDevice);
  if (!found || !found->isKindOf("UStringListValue")) return;
  auto* menu = static_cast<UStringListValue*>(found);
  menu->removeAll();
  ZepoAudioDevice* device = ZepoAudioDevice::instance();
  const int32_t count = device ? device->getDriverCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    char name[32];
    if (device->getDriverName(name, i)) menu->addString(name);
  }
  // Entries are numbered from 0, so three drivers allow the values 0 to 2.
  menu->setMax(menu->getCount() - 1);
  const int32_t current = device ? device->getCurrentDriverIndex() : -1;
  menu->setValue(current < 0 ? 0 : current);
}

void SondrelSetup::refreshRouting() {
  // Nothing to refresh when the layout without a matrix was built or the template has not been
  // created yet.
  if (!matrix_ || !routingDef_) return;
  routingDef_->rebuildColumnNames();
  matrix_->invalidate();
}

// The order matters: stop the device, save the old driver's routing, open the new driver, load its
// routing, then start. If the open fails, the user is told and the previous driver is opened
// again, and the remaining steps run for whichever driver is then current.
void SondrelSetup::selectDevice(int32_t index) {
  ZepoAudioDevice* device = ZepoAudioDevice::instance();
  if (!device) return;
  SondrelAudioBridge* bridge = SondrelAudioBridge::instance();
  const int32_t previous = device->getCurrentDriverIndex();
  device->stop();
  // saveRouting files the table under the device's current driver, so it must run before
  // openDriver changes that.
  if (bridge) bridge->saveRouting();
  // The device may fall back to another driver by itself: only the chosen one counts.
  const bool opened = device->openDriver(index) && device->getCurrentDriverIndex() == index;
  if (!opened) {
    // The name is read from the menu now, because fillDeviceMenu empties and refills it below.
    CmText chosen;
    if (UValue* menu = values_.findValueByTag(kZepoDevice)) {
      if (menu->isKindOf("UStringListValue")) {
        const char* entry = static_cast<UStringListValue*>(menu)->getStringAt(index);
        chosen.assign(entry ? entry : "");
      }
    }
    char message[160];
    std::snprintf(message, sizeof message, translateFormatText("Failed to open ZEPO Device \"%s\"!"),
                  setupText(chosen));
    showAlert(message);
    if (previous >= 0) device->openDriver(previous);
  }
  if (bridge) bridge->loadRouting();
  // The new driver brings its own channel names, so the routed column has to be rebuilt even if no
  // port number changed.
  refreshRouting();
  // Puts the selection on the driver that is really open, which after a failure is not the one the
  // user picked.
  fillDeviceMenu();
  // Started last, with the output pairs already set. applyRouting restarts only a device it found
  // running, so this call is needed.
  device->start();
}

void SondrelSetup::connectMidiInput(UValue* value) {
  SondrelMidiIn* midi = setupMidiInput();
  PMidiInput* port = midi ? midi->getInputPort() : nullptr;
  if (!port || !value->isKindOf("PPortValue")) return;
  // Clearing all connections first means the input follows only the chosen port, and choosing "not
  // connected" needs no further step.
  port->disconnectAll();
  const int32_t number = value->getValue();
  if (number == PPortValue::kNotConnected) return;
  if (PPort* chosen = PPortRegistry::instance().portByNumber(number)) port->connect(chosen);
}

// Reached from update for changes in the dialog and directly from the constructor for the three
// transport values. The transport cases only set the globals; handing them to the plug-in manager
// is left to update.
void SondrelSetup::applyValue(UValue* value) {
  switch (value->getTag()) {
    case kZepoDevice:
      selectDevice(value->getValue());
      break;
    case kZepoControlPanel:
      // A push also reports its release, with a value of 0, so the panel opens once per press.
      if (value->getValue())
        if (ZepoAudioDevice* device = ZepoAudioDevice::instance()) device->openControlPanel();
      break;
    case kMidiInput:
      connectMidiInput(value);
      break;
    case kMidiReset:
      // A push reports its press and its release: one reset a press.
      if (value->getValue())
        if (SondrelMidiIn* midi = setupMidiInput()) midi->resetMidi();
      break;
    case kTempo:
      gSetupTempo = value->getValue();
      break;
    case kSigNumerator:
      gSetupNumerator = value->getValue();
      break;
    case kSigDenominator:
      gSetupDenominator = value->getValue();
      break;
    case kClose:
      // The close is posted rather than done here: the dialog's destructor releases this
      // controller, whose update is still running.
      if (value->getValue() && dialog_) postCloseWindow(dialog_);
      break;
    case kHybridMode:
      if (FDefaults* group = setupSettings(true)) group->setInt("HybridRewireMode", value->getValue());
      break;
    default:
      break;
  }
}

void SondrelSetup::update(CmObject* sender, int32_t hint) {
  // The routing table is the sender after driverChanged, for example. It is tested first because
  // it is not one of the dialog's values.
  if (sender && sender == followed_) {
    refreshRouting();
    return;
  }
  auto* value = sender && sender->isKindOf("UValue") ? static_cast<UValue*>(sender) : nullptr;
  // Values that are not in this controller's own list are left to the base class.
  if (!value || values_.indexOf(value) < 0) {
    FController::update(sender, hint);
    return;
  }
  applyValue(value);
  // Runs after every value of the dialog, not just the transport ones, since picking another
  // device can also change the sample rate passed along.
  ZepoAudioDevice* device = ZepoAudioDevice::instance();
  if (device && KzoPluginManager::instance())
    KzoPluginManager::setTempoAndSignature(device->getSampleRate(), gSetupTempo, gSetupNumerator, gSetupDenominator);
}

// ---------------------------------------------------------------- SondrelSetupDialog

SondrelSetupDialog::SondrelSetupDialog()
    : UPanel(URect(40, 60, 380, 400), kSetupPanelStyle, translateText("Preferences")) {
  // The controller must exist before the template is built: the wizard is given it as the source
  // of the values, the layout conditions and the matrix view.
  setup_ = new SondrelSetup;
  setup_->setDialog(this);
  UIWizard* wizard = UIWizard::instance();
  UView* view = wizard ? wizard->createViewFromTemplate(SondrelSetup::kTemplateName, setup_, nullptr)
                       : nullptr;
  // Without a wizard or template the panel stays empty at its initial size.
  if (view) {
    addSubView(view);  // the reference passes on
    // The panel's native window exists already: its client area takes the view's size (a
    // view's fit would only change the frame the native window resets).
    const URect& fitted = view->getFrameRect();
    setSize(UPoint(fitted.right, fitted.bottom));
    view->setAttachment(UView::kAttachMask);
    const UPoint size = getSize();
    // The fitted size becomes the minimum. A view of 340 by 300 may grow to 390 by 450.
    setSizeLimits(URect(size.x, size.y, size.x + 50, size.y + 150));
  }
  setTopmost(true);
}

SondrelSetupDialog::~SondrelSetupDialog() {
  // The views go before the controller whose values they show.
  removeAllSubViews();
  if (setup_) {
    // The controller may outlive the dialog if something else holds a reference; with the pointer
    // cleared, its close case does nothing.
    setup_->setDialog(nullptr);
    setup_->release();
  }
}

// ---------------------------------------------------------------- start-up

bool loadSondrelSetupDescription() {
  // The quotes are swapped in a copy, as the layout is constant. Every single quote is replaced,
  // so a title in the layout cannot contain an apostrophe.
  std::string text(kSetupText);
  for (char& c : text)
    if (c == '\'') c = '"';
  if (UIWizard* wizard = UIWizard::instance()) wizard->loadDescriptionText(text.c_str());
  return true;
}

void registerSondrelSetup() {
  // The static's initialiser runs once, however often the function is called. It registers both
  // classes and then sets up the initializer that loads the layout, so a second call neither
  // registers nor loads anything twice.
  static const bool done =
      (CmClassRegistry::registerClasses({&SondrelSetup::kMetaClass, &SondrelSetupDialog::kMetaClass}),
       new FInitializer(&loadSondrelSetupDescription, "SondrelSetup"), true);
  (void)done;
}
