/*
 * Shows a clickable file name and keeps it in step with a string parameter. A left click runs
 * chooseFile, which asks for a file, checks that it loads as audio, stores it with setPath and
 * tells the listener; the view, being that listener, writes the path to its parameter and notifies
 * its own observers. In the other direction, a parameter change reaches handleUpdate, which calls
 * setPath. Since setPath never calls the listener, that direction does not echo back. The view
 * needs createControl before it has anything to show.
 */
#include "editor/FileSelector.h"

#include "editor/FileDialogs.h"
#include "editor/KgMyViewContainer.h"
#include "editor/VtlImageControl.h"
#include "editor/toolkit/KgDrawContext.h"
#include "engine/content/GraphicalObjects.h"
#include "engine/presets/StringParam.h"
#include "plugin/PluginUtils.h"
#include "plugin/RegistrySettings.h"
#include "samplers/AudioFileHandle.h"

#include <algorithm>
#include <cstring>

VTLFileSelector::VTLFileSelector(const ViewRect& size, KgControlListener* listener, int32_t tag,
                                 const std::string& text, KgBitmap* background, int32_t style, bool showName,
                                 int32_t page, GraphicalFileSelector* descriptor)
    : KgParamDisplay(size, background, style),
      AGraphicObj(page, size.left, size.top, size.width(), size.height()),
      descriptor_(descriptor),
      showName_(showName) {
  // Without a descriptor from the caller the control makes and owns one, because setPosition
  // dereferences descriptor_ without a check.
  if (!descriptor_) {
    ownDescriptor_ = std::make_unique<GraphicalFileSelector>();
    descriptor_ = ownDescriptor_.get();
    placeDescriptor(*descriptor_, size, page);
  }
  listener_ = listener;
  tag_ = tag;
  setFont(fontSmall);
  setFontColor(kgcolor::black);
  setDisplay(text);
}

VTLFileSelector::~VTLFileSelector() = default;

// Text longer than kTextSize - 1 bytes is cut, which leaves room for the closing zero.
void VTLFileSelector::setDisplay(const std::string& text) {
  const size_t n = std::min(text.size(), kTextSize - 1);
  std::memcpy(display_, text.data(), n);
  display_[n] = '\0';
}

void VTLFileSelector::draw(KgDrawContext* context) {
  // With showName_ off an empty string is drawn, while display_ still follows the path.
  drawText(context, showName_ ? display_ : "", nullptr);
  setDirty(false);
}

int32_t VTLFileSelector::mouseDown(ViewPoint, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  chooseFile();
  return kMouseHandled;
}

void VTLFileSelector::setPosition(int32_t x, int32_t y) { moveControl(*this, *this, *descriptor_, x, y); }

// An empty result means the file is usable. The reader is local and serves only this check;
// checkFormat runs only if open succeeded, and the error text is taken from the same reader.
std::string VTLFileSelector::checkAudioFile(const std::string& path) {
  AudioFileHandle reader;
  reader.setLoop(false);
  if (reader.open(path, true) && reader.checkFormat()) return std::string();
  return "Data Error - could not load sample file\n" + reader.getErrorText();
}

void VTLFileSelector::chooseFile() {
  const std::vector<std::string> extensions = extensions_;
  std::string folder;
  // A folder read from the settings replaces the remembered one; if the read fails, initialFolder_
  // stays as the starting point.
  if (settings_ && settings_->readString(valueName_, folder)) initialFolder_ = folder;
  std::string chosen;
  if (!chooseOpenFile(title_.c_str(), initialFolder_.c_str(), chosen, extensions)) return;
  // Cuts the file name off: "C:\Kits\kick.wav" gives the folder "C:\Kits".
  size_t cut = chosen.rfind('/');
  if (cut == std::string::npos) cut = chosen.rfind('\\');
  initialFolder_ = cut == std::string::npos ? std::string() : chosen.substr(0, cut);
  // Saved before the audio check, so the next dialog starts in this folder even when the file is
  // then rejected.
  if (settings_) settings_->writeString(valueName_, initialFolder_);
  const std::string error = checkAudioFile(chosen);
  if (!error.empty()) {
    showMessageBox("Error", error.c_str());
    return;
  }
  // The path must be set before the listener is called, because the view's valueChanged reads it
  // back through path().
  setPath(chosen);
  if (listener_) listener_->valueChanged(this);
}

// Keeps the full path and shows the bare name: "C:\Kits\kick.wav" loses its extension at the last
// dot, then everything up to the last separator, leaving "kick". An empty path blanks the display.
void VTLFileSelector::setPath(const std::string& path) {
  path_ = path;
  if (path.empty()) {
    setDisplay("");
  } else {
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos) {
      const std::string stem = path.substr(0, dot);
      size_t cut = stem.rfind('/');
      if (cut == std::string::npos) cut = stem.rfind('\\');
      if (cut != std::string::npos) name_ = stem.substr(cut + 1);
    }
    setDisplay(name_);
  }
  setDirty(true);
}

// ---------------------------------------------------------------------------

VTLFileSelectorView::VTLFileSelectorView(PluginMultiPageView* root, const ViewRect& rect, std::string text,
                                         CompoundModule* compound, KgMyViewContainer* page, int32_t tag,
                                         bool showName, GraphicalFileSelector* descriptor, KgBitmap* bitmap,
                                         int32_t style)
    : PluginObjView(root, compound, page ? page->pageIndex() : 0),
      rect_(rect),
      tag_(tag),
      style_(style),
      showName_(showName),
      text_(std::move(text)),
      descriptor_(descriptor),
      bitmap_(bitmap),
      pageView_(page) {
  setBounds(rect.left, rect.top, rect.width(), rect.height());
}

// Whatever is still bound would otherwise keep a pointer to a destroyed observer.
VTLFileSelectorView::~VTLFileSelectorView() {
  for (ADspConnectable* c : bound_) c->removeObserver(this);
}

void VTLFileSelectorView::createControl() {
  // The view passes itself as listener, which is how a chosen file gets to valueChanged.
  control_ = new VTLFileSelector(rect_, this, tag_, text_, bitmap_, style_, showName_, page_, descriptor_);
  if (pageView_) pageView_->addControlView(control_, this);
}

void VTLFileSelectorView::setFlag(bool flag) { forwardFlag(flag, control_, control_); }

void VTLFileSelectorView::setPosition(int32_t x, int32_t y) { placeControl(control_, x, y); }

// Holds at most one binding: the old one is unregistered before the new one replaces it. c must
// not be null. An object that is not a StringParam is still observed, but param_ is then null and
// no text is exchanged.
bool VTLFileSelectorView::addConnectable(ADspConnectable* c) {
  for (ADspConnectable* old : bound_) old->removeObserver(this);
  param_ = dynamic_cast<StringParam*>(c);
  bound_.assign(1, c);
  c->addObserver(this);
  // Shows the parameter's current text at once, without waiting for its next change.
  if (param_ && control_) control_->setPath(param_->getText());
  return true;
}

void VTLFileSelectorView::valueChanged(KgControl* control) {
  if (!control_ || control != control_) return;
  // The parameter is written before notify, so observers that read it find the new path.
  if (param_) param_->setText(control_->path());
  notify(NotifyCode::ValueChanged);
}

void VTLFileSelectorView::update(Observable* source, int code) {
  if (code == NotifyCode::ValueChanged) receiveUpdate(source, code);
}

void VTLFileSelectorView::handleUpdate(Observable*, int) {
  // The comparison skips the redraw when both sides already agree, as they do after the control
  // itself supplied the text.
  if (param_ && control_ && param_->getText() != control_->path()) control_->setPath(param_->getText());
}

// If d is not a GraphicalFileSelector, the null selector turns the name off and makes the control
// create its own descriptor. The rectangle comes from d either way, with size turned into edges: x
// 10 and width 80 give a right edge of 90.
PluginObjView* makeFileSelectorView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                    const PageBuilder::Made& made) {
  auto* selector = dynamic_cast<GraphicalFileSelector*>(&d);
  const ViewRect rect(d.getX(), d.getY(), d.getX() + d.getWidth(), d.getY() + d.getHeight());
  auto* view = new VTLFileSelectorView(&root, rect, "", root.compound(), page, 0, selector && selector->getFirstFlag(),
                                       selector, made.bitmap, 0);
  view->createControl();
  return view;
}
