// The save buttons of the front panel: VTLSaveFile (a push button whose release runs an
// action), PresetSaveDialog (saves the sound as a preset file and reads it back into the
// preset lists) and DefaultSavePoints (stores the editor's settings as defaults), with
// their views.
#pragma once

#include "editor/AGraphicObj.h"
#include "editor/PluginMultiPageView.h"
#include "editor/PluginObjView.h"
#include "editor/toolkit/KgControl.h"

#include <memory>
#include <string>
#include <vector>

class CmPreset;
class GraphicalSaveDialog;
class KgMyViewContainer;
class PresetSaveDialogView;
class DefaultSaveView;

// Preset files are written in text mode (CR LF) and read as bytes. False when the file
// cannot be opened or written whole; reading fails on an empty file too.
bool writePresetFile(CompoundModule& compound, const std::string& path, const CmPreset& preset);
bool readPresetFile(CompoundModule& compound, const std::string& path, CmPreset& preset);

class VTLSaveFile : public KgControl, public AGraphicObj {
 public:
  VTLSaveFile(const ViewRect& size, KgControlListener* listener, int32_t tag, int32_t page,
              GraphicalSaveDialog* descriptor, KgBitmap* bitmap);
  ~VTLSaveFile() override;

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseMoved(ViewPoint where, MouseButtons buttons) override;
  // Runs the action on every release after a press, inside the control or not.
  int32_t mouseUp(ViewPoint where, MouseButtons buttons) override;
  void setPosition(int32_t x, int32_t y) override;

  virtual bool saveToFile(const std::string& path, std::string& error) = 0;
  virtual void runAction() {}

  GraphicalSaveDialog* descriptor() const { return descriptor_; }
  bool isPressed() const { return pressed_; }

 protected:
  bool pressed_ = false;
  GraphicalSaveDialog* descriptor_;
  std::unique_ptr<GraphicalSaveDialog> ownDescriptor_;
};

class PresetSaveDialog : public VTLSaveFile {
 public:
  PresetSaveDialog(const ViewRect& size, PresetSaveDialogView* view, CompoundModule* module, int32_t tag,
                   int32_t page, bool captureBound, GraphicalSaveDialog* descriptor, KgBitmap* bitmap);

  // Folder, save dialog, file; a failure shows one "Save Error" box.
  void runAction() override;
  bool saveToFile(const std::string& path, std::string& error) override;
  void setModule(CompoundModule* module) { module_ = module; }
  std::string lastSavedPath() const { return lastSavedPath_; }

  // The file part of the path without its last four characters (the dot and "gfx");
  // a shorter file part names the preset whole.
  static std::string presetNameOf(const std::string& path);

 private:
  CompoundModule* module_;
  std::string lastSavedPath_;
  bool captureBound_;
  PresetSaveDialogView* view_;
};

class DefaultSavePoints : public VTLSaveFile {
 public:
  DefaultSavePoints(const ViewRect& size, DefaultSaveView* view, CompoundModule* module, int32_t tag, int32_t page,
                    GraphicalSaveDialog* descriptor, KgBitmap* bitmap);

  // Asks the editor to store its settings; "Info" when every value was written, else
  // "Save Error".
  void runAction() override;
  bool saveToFile(const std::string&, std::string&) override { return false; }
  void setModule(CompoundModule* module) { module_ = module; }

 private:
  CompoundModule* module_;
  DefaultSaveView* view_;
};

class VTLSaveFileView : public PluginObjView {
 public:
  VTLSaveFileView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag, CompoundModule* compound,
                  KgMyViewContainer* page, GraphicalSaveDialog* descriptor, KgBitmap* bitmap);

  void setFlag(bool flag) override;
  void setPosition(int32_t x, int32_t y) override;
  void valueChanged(KgControl*) override {}
  virtual void createControl() = 0;
  virtual void setTooltip(const std::string& text);
  virtual void setModule(CompoundModule* module);
  bool isAt(int32_t x, int32_t y) const;

  VTLSaveFile* control() const { return control_; }

 protected:
  GraphicalSaveDialog* descriptor_;
  KgBitmap* bitmap_;
  int32_t tag_;
  ViewRect rect_;
  VTLSaveFile* control_ = nullptr;
  KgMyViewContainer* pageView_;
};

class PresetSaveDialogView : public VTLSaveFileView {
 public:
  PresetSaveDialogView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag, CompoundModule* compound,
                       KgMyViewContainer* page, bool captureBound, GraphicalSaveDialog* descriptor,
                       KgBitmap* bitmap);

  void createControl() override;
  void setModule(CompoundModule* module) override;
  // Reads the saved file back into the preset lists of the compounds it fits.
  void valueChanged(KgControl* control) override;

  void setExtension(const std::string& extension) { extension_ = extension; }
  std::string extension() const { return extension_; }
  void addFilterName(const std::string& name) { filterNames_.push_back(name); }
  std::vector<std::string> filterNames() const { return filterNames_; }
  std::vector<ADspConnectable*> boundParameters() const { return bound_; }
  PresetSaveDialog* dialog() const { return static_cast<PresetSaveDialog*>(control_); }

 private:
  bool captureBound_;
  std::vector<std::string> filterNames_;
  std::string extension_;
};

class DefaultSaveView : public VTLSaveFileView {
 public:
  using VTLSaveFileView::VTLSaveFileView;

  void createControl() override;
  void setModule(CompoundModule* module) override;
  // Asks the observers (the editor) to store the settings.
  void valueChanged(KgControl* control) override;
  // The editor's answer to the request.
  void setStored(bool stored) { stored_ = stored; }
  bool stored() const { return stored_; }

 private:
  bool stored_ = false;
};

// The page builder's makers of preset-save and default-save views.
PluginObjView* makePresetSaveView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                  const PageBuilder::Made& made);
PluginObjView* makeDefaultSaveView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                   const PageBuilder::Made& made);
