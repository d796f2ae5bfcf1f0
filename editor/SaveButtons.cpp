/*
 * Turns a click on a front-panel save button into a preset file or a request to store defaults.
 * VTLSaveFile tracks the mouse and its mouseUp calls the subclass's runAction; the control then
 * reports to its view through listener_->valueChanged. For a preset, the file is written first and
 * the view reads the same path back before anything enters the preset lists. For defaults, the
 * view notifies its observers and the button then shows what they answered. A view has no control
 * until createControl has run, and a change of compound must reach both the view and its control.
 */
#include "editor/SaveButtons.h"

#include "editor/FileDialogs.h"
#include "editor/KgMyViewContainer.h"
#include "editor/SmallViews.h"
#include "editor/VtlImageControl.h"
#include "engine/content/ContentFolder.h"
#include "engine/content/GraphicalObjects.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "plugin/PluginUtils.h"

#include <cstdio>
#include <memory>

namespace {

// The whole file as bytes; false when it cannot be opened or read.
bool readBytes(const std::string& path, std::vector<char>& bytes) {
  // The unique_ptr closes the file on every return path and skips fclose when fopen gave null.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file.get());
  // ftell gives -1 on failure and 0 for an empty file; both stop here, so the resize below gets a
  // positive size. The seek back is needed because the size was found by moving to the end.
  if (size <= 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
  bytes.resize(size_t(size));
  return std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

}  // namespace

// preset is assigned only once the whole file is in memory, so it keeps its old content when this
// returns false.
bool readPresetFile(CompoundModule& compound, const std::string& path, CmPreset& preset) {
  std::vector<char> bytes;
  if (!readBytes(path, bytes)) return false;
  std::string firstLine;
  preset = compound.readPreset(bytes.data(), int(bytes.size()), firstLine, false);
  return true;
}

bool writePresetFile(CompoundModule& compound, const std::string& path, const CmPreset& preset) {
  std::FILE* file = std::fopen(path.c_str(), "w");  // text mode: the lines end in CR LF
  if (!file) return false;
  const std::vector<char> block = compound.writePreset(preset, false);
  const bool written = std::fwrite(block.data(), 1, block.size(), file) == block.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // too, because buffered data may reach the disk only at the close.
  return std::fclose(file) == 0 && written;
}

// ---- the button ----

VTLSaveFile::VTLSaveFile(const ViewRect& size, KgControlListener* listener, int32_t tag, int32_t page,
                         GraphicalSaveDialog* descriptor, KgBitmap* bitmap)
    : KgControl(size, listener, tag, bitmap),
      AGraphicObj(page, size.left, size.top, size.width(), size.height()),
      descriptor_(descriptor) {
  // Without a descriptor from the page builder the button makes one of its own, so descriptor_ is
  // set from here on and setPosition can use it unchecked. ownDescriptor_ keeps that object alive
  // as long as the button.
  if (!descriptor_) {
    ownDescriptor_ = std::make_unique<GraphicalSaveDialog>();
    descriptor_ = ownDescriptor_.get();
    placeDescriptor(*descriptor_, size, page);
  }
}

// Defined here and not in the header, where GraphicalSaveDialog is only declared: the unique_ptr
// needs the complete type to delete it.
VTLSaveFile::~VTLSaveFile() = default;

void VTLSaveFile::draw(KgDrawContext* context) {
  drawTwoStateStrip(context, background_, size_, value_, transparent_);
  setDirty(false);
}

int32_t VTLSaveFile::mouseDown(ViewPoint, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  value_ = 1.0f;
  pressed_ = true;
  setDirty(true);
  return kMouseTracking;
}

// Only value_, the drawn state, follows the pointer; pressed_ stays true until the release, so
// coming back over the button shows it pressed again. The edges count as inside: with left 10 and
// right 30, x = 30 is still a hit.
int32_t VTLSaveFile::mouseMoved(ViewPoint where, MouseButtons buttons) {
  if ((buttons & kgmouse::left) && pressed_) {
    const bool inside = where.x >= size_.left && where.x <= size_.right && where.y >= size_.top &&
                        where.y <= size_.bottom;
    value_ = inside ? 1.0f : 0.0f;
    invalidate();
  }
  return kMouseTracking;
}

// The button is put back to rest before the action runs, so its state is already settled while
// runAction has a dialog or message box open.
int32_t VTLSaveFile::mouseUp(ViewPoint, MouseButtons) {
  value_ = 0.0f;
  pressed_ = false;
  setDirty(true);
  runAction();
  return kMouseHandled;
}

void VTLSaveFile::setPosition(int32_t x, int32_t y) { moveControl(*this, *this, *descriptor_, x, y); }

// ---- preset save ----

PresetSaveDialog::PresetSaveDialog(const ViewRect& size, PresetSaveDialogView* view, CompoundModule* module,
                                   int32_t tag, int32_t page, bool captureBound, GraphicalSaveDialog* descriptor,
                                   KgBitmap* bitmap)
    : VTLSaveFile(size, view, tag, page, descriptor, bitmap), module_(module), captureBound_(captureBound), view_(view) {}

// "C:\Sounds\Lead.gfx" has no slash, so it is cut at the last backslash to "Lead.gfx" and then to
// "Lead". A backslash is looked for only when the path has no slash. A file part of "abc" stays
// whole, while ".gfx" gives an empty name.
std::string PresetSaveDialog::presetNameOf(const std::string& path) {
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) cut = path.rfind('\\');
  const std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
  return file.size() < 4 ? file : file.substr(0, file.size() - 4);
}

void PresetSaveDialog::runAction() {
  std::string folder, error;
  // The dialog starts in the descriptor's folder below the install directory, or in the install
  // directory itself when the name is "NotAvailable". If the install directory is not found, the
  // start folder is empty and the save still goes on.
  if (getInstallDirectory(folder, error)) {
    bool flag = false;
    const std::string name = descriptor_->getFolder(flag);
    if (name != "NotAvailable") folder += "\\" + name;
  } else {
    folder.clear();
  }
  std::string path;
  if (!chooseSaveFile("Save as", folder.c_str(), view_ ? view_->extension() : std::string(), path)) return;
  // A text left in error by getInstallDirectory is not shown: saveToFile sets its own on each
  // failing path.
  if (!saveToFile(path, error)) showMessageBox("Save Error", error.c_str());
}

bool PresetSaveDialog::saveToFile(const std::string& path, std::string& error) {
  if (!module_) {
    error = "Could not save file\n" + path;
    return false;
  }
  CmPreset preset;
  const std::vector<std::string> filter = view_ ? view_->filterNames() : std::vector<std::string>();
  // The bound parameters take precedence over the filter names; with neither, the whole sound is
  // captured. Connectables that are not ADspParam are left out of the bound list.
  if (captureBound_) {
    std::vector<ADspParam*> params;
    if (view_)
      for (ADspConnectable* c : view_->boundParameters())
        if (auto* param = dynamic_cast<ADspParam*>(c)) params.push_back(param);
    preset = module_->captureRequestedPreset(params);
  } else if (!filter.empty()) {
    preset = module_->capturePresetFiltered(filter);
  } else {
    preset = module_->capturePreset();
  }
  // The name must be set before the write, since it is part of the preset handed to
  // writePresetFile.
  preset.setName(presetNameOf(path));
  const bool written = writePresetFile(*module_, path, preset);
  if (!written) error = "Could not save file\n" + path;
  // Must be set before the listener is called: the view's valueChanged asks for this path to find
  // the file.
  lastSavedPath_ = path;
  // Only a written file is read back.
  if (written && listener_) listener_->valueChanged(this);
  return written;
}

// ---- default save ----

DefaultSavePoints::DefaultSavePoints(const ViewRect& size, DefaultSaveView* view, CompoundModule* module,
                                     int32_t tag, int32_t page, GraphicalSaveDialog* descriptor, KgBitmap* bitmap)
    : VTLSaveFile(size, view, tag, page, descriptor, bitmap), module_(module), view_(view) {}

// valueChanged resets the view's stored flag and notifies the observers, so the answer must be
// given through setStored before that call returns. With no answer the flag stays false and the
// error box is shown.
void DefaultSavePoints::runAction() {
  if (listener_) listener_->valueChanged(this);
  if (view_ && view_->stored())
    showMessageBox("Info", "All settings are now stored as default.");
  else
    showMessageBox("Save Error", "The settings could not be stored as default.");
}

// ---- views ----

VTLSaveFileView::VTLSaveFileView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag,
                                 CompoundModule* compound, KgMyViewContainer* page, GraphicalSaveDialog* descriptor,
                                 KgBitmap* bitmap)
    : PluginObjView(root, compound, page ? page->pageIndex() : 0),
      descriptor_(descriptor),
      bitmap_(bitmap),
      tag_(tag),
      rect_(rect),
      pageView_(page) {
  // The control is not made here, as createControl is pure virtual at this level; whoever makes
  // the view calls it afterwards.
  setBounds(rect.left, rect.top, rect.width(), rect.height());
}

void VTLSaveFileView::setFlag(bool flag) { forwardFlag(flag, control_, control_); }

void VTLSaveFileView::setPosition(int32_t x, int32_t y) { placeControl(control_, x, y); }

// The length includes the closing zero: "Save" is passed as 5. A text given before createControl
// is dropped, because the view keeps no copy.
void VTLSaveFileView::setTooltip(const std::string& text) {
  if (control_) control_->setAttribute(kAttrTooltip, int32_t(text.size() + 1), text.c_str());
}

void VTLSaveFileView::setModule(CompoundModule* module) { compound_ = module; }

// The control's descriptor is preferred because it exists even when the view was given none;
// descriptor_ serves until the control is made.
bool VTLSaveFileView::isAt(int32_t x, int32_t y) const {
  return standsAt(control_ ? control_->descriptor() : descriptor_, x, y);
}

PresetSaveDialogView::PresetSaveDialogView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag,
                                           CompoundModule* compound, KgMyViewContainer* page, bool captureBound,
                                           GraphicalSaveDialog* descriptor, KgBitmap* bitmap)
    : VTLSaveFileView(root, rect, tag, compound, page, descriptor, bitmap), captureBound_(captureBound) {}

void PresetSaveDialogView::createControl() {
  control_ = new PresetSaveDialog(rect_, this, compound_, tag_, page_, captureBound_, descriptor_, bitmap_);
  // Without a page the control is still made and kept in control_, but it is not added to a
  // container.
  if (pageView_) pageView_->addControlView(control_, this);
}

// The control captures and writes through its own module pointer, so it must follow the view's;
// otherwise the save and the read-back would use different compounds.
void PresetSaveDialogView::setModule(CompoundModule* module) {
  VTLSaveFileView::setModule(module);
  if (control_) dialog()->setModule(module);
}

void PresetSaveDialogView::valueChanged(KgControl* control) {
  if (!control_ || control != control_ || !compound_) return;
  CmPreset preset;
  if (!readPresetFile(*compound_, dialog()->lastSavedPath(), preset)) return;
  // A preset of bound parameters belongs to this view's compound alone, so it is stored and
  // applied there without being adapted or offered to the others.
  if (captureBound_) {
    compound_->storePreset(preset);
    compound_->applyPresetCopy(preset);
    compound_->notify(NotifyCode::PresetsApplied);
    return;
  }
  const CmPreset current = compound_->adaptPreset(preset);
  std::vector<CompoundModule*> compounds;
  compound_->getRootCompound()->collectCompoundModules(compounds);
  for (CompoundModule* compound : compounds) {
    // Each compound gets a fresh copy, so what the fitting step changes for one does not carry
    // over to the next. A compound it does not fit is skipped without a notification.
    CmPreset prepared = current;
    if (!CompoundModule::applyPresetToCompound(*compound, prepared)) continue;
    compound->storePreset(prepared);
    compound->applyPresetCopy(prepared);
    // Sent last, so observers find the preset already stored and applied.
    compound->notify(NotifyCode::PresetsApplied);
  }
}

void DefaultSaveView::createControl() {
  control_ = new DefaultSavePoints(rect_, this, compound_, tag_, page_, descriptor_, bitmap_);
  if (pageView_) pageView_->addControlView(control_, this);
}

void DefaultSaveView::setModule(CompoundModule* module) {
  VTLSaveFileView::setModule(module);
  if (control_) static_cast<DefaultSavePoints*>(control_)->setModule(module);
}

void DefaultSaveView::valueChanged(KgControl* control) {
  if (!control_ || control != control_) return;
  // Cleared before each request, so a success from an earlier click cannot pass for the answer to
  // this one.
  stored_ = false;
  notify(NotifyCode::Editor);
}

namespace {
// Turns position and size into edges: x 10, y 20, width 30, height 40 give 10, 20, 40, 60.
ViewRect rectOf(const GraphicalImage& d) {
  return ViewRect(d.getX(), d.getY(), d.getX() + d.getWidth(), d.getY() + d.getHeight());
}
}  // namespace

// If d is not a GraphicalSaveDialog, the cast gives null: bound capture is off and the button
// makes its own descriptor. The tag is fixed at 0, while makeDefaultSaveView takes it from d.
PluginObjView* makePresetSaveView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                  const PageBuilder::Made& made) {
  auto* dialog = dynamic_cast<GraphicalSaveDialog*>(&d);
  auto* view = new PresetSaveDialogView(&root, rectOf(d), 0, root.compound(), page, dialog && dialog->getSecondFlag(),
                                        dialog, made.bitmap);
  view->createControl();
  return view;
}

PluginObjView* makeDefaultSaveView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                   const PageBuilder::Made& made) {
  auto* view = new DefaultSaveView(&root, rectOf(d), d.getTag(), root.compound(), page,
                                   dynamic_cast<GraphicalSaveDialog*>(&d), made.bitmap);
  view->createControl();
  return view;
}
