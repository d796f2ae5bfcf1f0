// The file selector of a user-sample slot: VTLFileSelector (a text control that opens the
// open dialog and checks the chosen audio file) and its view VTLFileSelectorView, bound
// to one text parameter.
#pragma once

#include "editor/AGraphicObj.h"
#include "editor/PluginMultiPageView.h"
#include "editor/PluginObjView.h"
#include "editor/toolkit/KgControl.h"

#include <memory>
#include <string>
#include <vector>

class GraphicalFileSelector;
class KgMyViewContainer;
class RegistrySettings;
class StringParam;

class VTLFileSelector : public KgParamDisplay, public AGraphicObj {
 public:
  static constexpr size_t kTextSize = 256;  // the shown name: 255 characters and the zero

  // descriptor null: the control makes and keeps one from the rectangle and page.
  VTLFileSelector(const ViewRect& size, KgControlListener* listener, int32_t tag, const std::string& text,
                  KgBitmap* background, int32_t style, bool showName, int32_t page, GraphicalFileSelector* descriptor);
  ~VTLFileSelector() override;

  void draw(KgDrawContext* context) override;
  // The left button runs the file choice.
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  void setPosition(int32_t x, int32_t y) override;

  // Dialog, remembered folder, the reader's check; the listener hears of a file that passed.
  void chooseFile();
  // The path; the shown name follows the rule of the file name without folder and extension.
  void setPath(const std::string& path);
  std::string path() const { return path_; }
  const char* displayText() const { return display_; }

  void setDialogTitle(const std::string& title) { title_ = title; }
  void setInitialFolder(const std::string& folder) { initialFolder_ = folder; }
  void setRegistryAccess(const RegistrySettings* settings, const std::string& valueName) {
    settings_ = settings;
    valueName_ = valueName;
  }
  void addExtension(const std::string& extension) { extensions_.push_back(extension); }
  const std::vector<std::string>& extensions() const { return extensions_; }
  const std::string& dialogTitle() const { return title_; }
  const std::string& initialFolder() const { return initialFolder_; }

  // Empty when the file can be loaded, else the text of the error box.
  static std::string checkAudioFile(const std::string& path);

 private:
  void setDisplay(const std::string& text);

  GraphicalFileSelector* descriptor_;
  std::unique_ptr<GraphicalFileSelector> ownDescriptor_;
  bool showName_;
  char display_[kTextSize] = {};
  const RegistrySettings* settings_ = nullptr;
  std::vector<std::string> extensions_;
  std::string path_;
  std::string name_;
  std::string title_ = "Choose File";
  std::string initialFolder_;
  std::string valueName_;
};

class VTLFileSelectorView : public PluginObjView, public Observer {
 public:
  VTLFileSelectorView(PluginMultiPageView* root, const ViewRect& rect, std::string text, CompoundModule* compound,
                      KgMyViewContainer* page, int32_t tag, bool showName, GraphicalFileSelector* descriptor,
                      KgBitmap* bitmap, int32_t style);
  ~VTLFileSelectorView() override;

  void createControl();
  void setFlag(bool flag) override;
  void setPosition(int32_t x, int32_t y) override;
  // One parameter only: a new one takes the place of the old.
  bool addConnectable(ADspConnectable* c) override;
  void valueChanged(KgControl* control) override;
  void update(Observable* source, int code) override;

  VTLFileSelector* control() const { return control_; }

 protected:
  void handleUpdate(Observable* source, int code) override;

 private:
  VTLFileSelector* control_ = nullptr;
  ViewRect rect_;
  int32_t tag_;
  int32_t style_;
  bool showName_;
  std::string text_;
  GraphicalFileSelector* descriptor_;
  KgBitmap* bitmap_;
  KgMyViewContainer* pageView_;
  StringParam* param_ = nullptr;
};

// The page builder's maker of file-selector views.
PluginObjView* makeFileSelectorView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                    const PageBuilder::Made& made);
