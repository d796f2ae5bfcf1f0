/*
 * Builds the setup view for the system MIDI ports and resets their names and visibility. One
 * filter, systemMidiFilter, picks the ports for the reset, the timestamp check boxes and the
 * matrix, so the three cover the same ports. doCommand finds the merged input and hands it to
 * createSetupView, which stacks the check boxes at the bottom and gives the matrix the height that
 * is left. Registration adds start-up hooks, and one of them puts the device into the studio.
 */
#include "framework/devices/MidiPortSetup.h"

#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/devices/MergedMidiInput.h"
#include "framework/devices/Studio.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/CheckBox.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixView.h"
#include "framework/skin/description/Description.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Scheme.h"
#include "framework/views/View.h"

CM_REGISTER_CLASS(PMidiPortSetupDevice, PDevice, 0);

namespace midiportsetup {

constexpr uint32_t kMatrixFlags = 0xE001B;
constexpr int32_t kMatrixBorder = 16;

// Without an application scheme there is no metric to read, so callers pass a usable size as the
// fallback.
int32_t schemeMetric(int index, int32_t fallback) {
  UScheme* scheme = UScheme::getApplicationScheme();
  return scheme ? scheme->getMetric(index) : fallback;
}

// The option value of a device that has one (lent), else null.
UValue* timestampOption(PDevice& device) {
  return device.getController()->findValue(PMidiPortSetupDevice::kTimestampOption);
}

}  // namespace midiportsetup


PMidiPortSetupDevice::PMidiPortSetupDevice() : PDevice(kName, translateText(kTitle)) {}

PPortFilter PMidiPortSetupDevice::systemMidiFilter() {
  PPortFilter filter(PPortFilter::kBothKinds, "midi");
  // Hidden ports must match too, or the reset could not make them visible again and the matrix
  // could not list them.
  filter.visibility = PPortFilter::kAnyVisibility;
  filter.addIncludedSubtype("system");
  return filter;
}

void PMidiPortSetupDevice::resetPortSettings() {
  CmArray ports(20, 20);
  PPortRegistry::instance().queryPorts(systemMidiFilter(), ports);
  for (int32_t i = 0; i < ports.getCount(); ++i) {
    auto* port = static_cast<PPort*>(ports.at(i));
    port->getInterface()->setVisible(true);
    port->setUserName("");
  }
}

bool PMidiPortSetupDevice::reactivate() {
  // An answer of 1 is the first button, Reset; another answer leaves the ports as they are, and
  // the method returns true in both cases.
  if (askAlert(translateText("This will reset all port names and make all ports visible!"),
               translateText("Reset"), translateText("Cancel")) == 1)
    resetPortSettings();
  return true;
}

CmObject* PMidiPortSetupDevice::getDeviceIcon() {
  UIDescription* skin = UIDescription::getLoaded();
  return skin ? skin->getBitmap("bmMidiTrack", false) : nullptr;
}

CmObject* PMidiPortSetupDevice::doCommand(int32_t number) {
  if (number != 100) return nullptr;
  PStudio* studio = PStudio::instance();
  // A missing studio or merged input still gives a view; the matrix definition then holds null.
  return createSetupView(studio ? studio->findDeviceOfClass("PMergedMidiInput") : nullptr);
}

void PMidiPortSetupDevice::collectTimestampOptions(CmArray& devices, CmArray& options) {
  CmArray ports(20, 20);
  PPortRegistry::instance().queryPorts(systemMidiFilter(), ports);
  for (int32_t i = 0; i < ports.getCount(); ++i) {
    auto* device = dynamic_cast<PDevice*>(static_cast<PPort*>(ports.at(i))->getOwner());
    // An interface with several ports turns up once per port, so the identity check keeps it to
    // one check box.
    if (!device || devices.indexOfIdentical(device) >= 0) continue;
    UValue* option = midiportsetup::timestampOption(*device);
    if (!option) continue;
    // Both arrays grow together, so index i names a device and its own option.
    devices.add(device);
    options.add(option);
  }
}

UView* PMidiPortSetupDevice::createSetupView(PDevice* merged) const {
  UColumnList* columns = PPortSetupDef::columns();
  const int32_t width = midiportsetup::schemeMetric(UScheme::kScrollBarWidth, 16) +
                        columns->getTotalVisibleWidth() + 4;
  auto* view = new UView(URect(0, 0, width, kViewHeight), translateText(kTitle));
  CmArray devices(0, 10), options(0, 10);
  collectTimestampOptions(devices, options);
  const int32_t boxHeight = midiportsetup::schemeMetric(9, 20);
  // The lower edge of the space still free. With a box height of 20 and two options, the boxes
  // take 330 to 350 and 310 to 330, and the matrix gets 0 to 310.
  int32_t bottom = kViewHeight;
  for (int32_t i = 0; i < options.getCount(); ++i) {
    CmText name, title;
    if (UStringValue* shown = static_cast<PDevice*>(devices.at(i))->getDisplayName())
      shown->getText(name);
    title.format(translateFormatText("Use System Timestamp for '%s' Inputs"),
                 name.text() ? name.text() : "");
    auto* box = new UCheckBox(URect(0, bottom - boxHeight, width, bottom),
                              static_cast<UValue*>(options.at(i)), title.text());
    box->setAttachment(UView::kAttachLeft | UView::kAttachBottom);
    view->addSubView(box);  // takes over the reference
    bottom -= boxHeight;
  }
  auto* definition = new PMidiPortMatrixDef(systemMidiFilter(), merged);
  auto* matrix =
      new UMatrixView(URect(0, 0, width, bottom), midiportsetup::kMatrixFlags, 0, definition, columns, midiportsetup::kMatrixBorder);
  columns->release();
  matrix->setAttachment(UView::kAttachMask);
  view->addSubView(matrix);
  return view;
}

// ---- Registration

namespace midiportsetup {

bool noStartupWork() { return true; }

// The studio's "MidiPort" device, not removable; without a studio nothing is made.
bool addPortSetupDevice() {
  PStudio* studio = PStudio::instance();
  if (!studio) return true;
  auto* device = new PMidiPortSetupDevice;
  // A refused device has no other holder, so the reference from new is dropped here.
  if (!studio->addDevice(device, PDeviceNode::kNotRemovable)) device->release();
  return true;
}

}  // namespace midiportsetup

void registerMidiPortClasses() {
  CmClassRegistry::registerClasses({
      &PPortSetupDef::kMetaClass,
      &PPortValue::kMetaClass,
      &PPortSelectionDef::kMetaClass,
      &PMidiPortSetupDevice::kMetaClass,
      &PMergedMidiInput::kMetaClass,
      &PMidiDevice::kMetaClass,
      &PMidiSetupView::kMetaClass,
  });
  // A function-local static runs its initializer once, so a second call does not add the hooks
  // again.
  static const bool hooks = (new FInitializer(&midiportsetup::noStartupWork, "PMergedMidiInput"),
                             new FInitializer(&midiportsetup::addPortSetupDevice, "MidiPortSetupDevice"), true);
  (void)hooks;
}
