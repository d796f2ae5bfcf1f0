// Memory buttons: rows of slot buttons that select a program of the plug-in
// (MemoryButton) or keep a preset of their own in a slot file (SilentMemoryButton), and
// the copy buttons beside the rows (MemoryCopyButton), with their views.
#pragma once

#include "editor/PluginMultiPageView.h"
#include "editor/VtlImageControl.h"
#include "engine/presets/Preset.h"

#include <string>
#include <vector>

class MemoryButton : public VtlImageControl {
 public:
  enum State { kPlain = 0, kPressed = 1, kEdited = 2, kActive = 3 };

  MemoryButton(VtlImageControlView* view, CompoundModule* compound, const ViewRect& size,
               KgControlListener* listener, int32_t page, GraphicalImage* descriptor, KgBitmap* bitmap,
               int32_t frameWidth);

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  // The listener first, then active; the release position is not tested.
  int32_t mouseUp(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseMoved(ViewPoint where, MouseButtons buttons) override;

  int32_t state() const { return state_; }
  void setState(int32_t state) {
    state_ = state;
    setDirty(true);
  }
  // Back to plain or edited, disarmed.
  void deactivate() {
    setState(edited_ ? kEdited : kPlain);
    copyArmed_ = false;
  }
  bool edited() const { return edited_; }
  void setEdited(bool edited) { edited_ = edited; }
  bool copyArmed() const { return copyArmed_; }
  void setCopyArmed(bool armed) { copyArmed_ = armed; }

 private:
  int32_t state_ = kPlain;
  bool edited_ = false;
  int32_t frameWidth_;
  bool copyArmed_ = false;
};

class SilentMemoryButton : public MemoryButton {
 public:
  SilentMemoryButton(VtlImageControlView* view, CompoundModule* compound, const ViewRect& size,
                     KgControlListener* listener, int32_t page, GraphicalImage* descriptor, KgBitmap* bitmap,
                     int32_t frameWidth, std::string folder);
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

class MemoryCopyButton : public VtlImageControl {
 public:
  using VtlImageControl::VtlImageControl;
  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  bool isOn() const { return value_ != 0.0f; }
  void turnOff() {
    value_ = 0.0f;
    setDirty(true);
  }
};

class MemoryButtonView : public VtlImageControlView {
 public:
  MemoryButtonView(PluginMultiPageView* root, const ViewRect& rect, CompoundModule* compound, KgMyViewContainer* page,
                   GraphicalImage* descriptor, KgBitmap* bitmap, int32_t frameWidth, int32_t slot);
  ~MemoryButtonView() override;

  void createControl() override;
  // Observes the compound and every parameter of its list.
  virtual void bindCompound(CompoundModule* compound);
  virtual bool findCopySource(int32_t& out) const;
  virtual void deactivateOthers();

  void valueChanged(KgControl* control) override;
  void update(Observable* source, int code) override;

  MemoryButton* button() const { return static_cast<MemoryButton*>(control_); }
  int32_t slot() const { return slot_; }
  CompoundModule* boundCompound() const { return boundCompound_; }

 protected:
  void handleUpdate(Observable* source, int code) override;
  // Every memory view of the kind, as the page builder made them.
  std::vector<MemoryButtonView*> viewsOf(int kind) const;
  void turnOffCopyButtons(int kind) const;
  bool isBoundParam(Observable* source) const;

  int32_t frameWidth_;
  int32_t slot_;
  CompoundModule* boundCompound_ = nullptr;
  std::vector<ADspParam*> observed_;
};

class SilentMemoryButtonView : public MemoryButtonView {
 public:
  // folder: where the row's slot files lie; group: the row's name; minSlot..maxSlot: its slots.
  SilentMemoryButtonView(PluginMultiPageView* root, const ViewRect& rect, CompoundModule* compound,
                         KgMyViewContainer* page, GraphicalImage* descriptor, KgBitmap* bitmap, int32_t frameWidth,
                         int32_t slot, std::string folder, std::string group, int32_t minSlot, int32_t maxSlot);

  void createControl() override;
  void bindCompound(CompoundModule* compound) override;
  bool findCopySource(int32_t& out) const override;
  void deactivateOthers() override;
  void valueChanged(KgControl* control) override;

  // The slot file's preset, or a capture of the engine when there is no readable file.
  CmPreset loadSlotPreset(const std::string& fileName);
  void captureCurrent();
  // Writes the preset held in memory; a file that cannot be made is skipped.
  void saveSlotFile();
  // The editor's close step: an active slot takes the engine's state first.
  void closeSlot();
  void activateTwins();
  void addName(const std::string& name) { names_.push_back(name); }
  void setTarget(CompoundModule* compound) override { bindCompound(compound); }

  const CmPreset& preset() const { return preset_; }
  const std::string& group() const { return group_; }
  const std::string& fileName() const { return fileName_; }
  const std::string& folder() const { return folder_; }
  const std::vector<std::string>& names() const { return names_; }

 protected:
  void handleUpdate(Observable* source, int code) override;

 private:
  bool inRow(const SilentMemoryButtonView* other) const;
  std::vector<SilentMemoryButtonView*> row() const;
  // The preset applied to the compound, adapted first when the slot covers only a part.
  void applySlotPreset();

  std::string folder_;
  std::string fileName_;
  std::string slotName_;
  std::string group_;
  CmPreset preset_;
  int32_t minSlot_, maxSlot_;
  std::vector<std::string> names_;
};

class MemoryCopyButtonView : public VtlImageControlView {
 public:
  MemoryCopyButtonView(PluginMultiPageView* root, const ViewRect& rect, CompoundModule* compound,
                       KgMyViewContainer* page, GraphicalImage* descriptor, KgBitmap* bitmap, bool silent);
  void createControl() override;
  // Arms (or disarms) the active slot of the memory views of its kind.
  void valueChanged(KgControl* control) override;
  MemoryCopyButton* button() const { return static_cast<MemoryCopyButton*>(control_); }

 private:
  bool silent_;
};

class SilentMemoryCopyButtonView : public MemoryCopyButtonView {
 public:
  SilentMemoryCopyButtonView(PluginMultiPageView* root, const ViewRect& rect, CompoundModule* compound,
                             KgMyViewContainer* page, GraphicalImage* descriptor, KgBitmap* bitmap)
      : MemoryCopyButtonView(root, rect, compound, page, descriptor, bitmap, true) {}
};

// The page builder's makers of the four memory kinds. Plain slots follow the root
// compound's program changes; silent slots get their compound from the slot binding.
PluginObjView* makeMemoryButtonView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                    const PageBuilder::Made& made);
PluginObjView* makeSilentMemoryButtonView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                          const PageBuilder::Made& made);
PluginObjView* makeMemoryCopyButtonView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                        const PageBuilder::Made& made);
PluginObjView* makeSilentMemoryCopyButtonView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                              const PageBuilder::Made& made);
