// KZOGUIEditor (the toolkit editor: frame, rectangle, knob mode) and RhyvexEditor (the
// instrument's editor: root view, tooltips, text tables, settings and wiring).
#pragma once

#include "editor/toolkit/KgControl.h"
#include "engine/kernel/Observable.h"
#include "plugin/KzoEditorBase.h"
#include "plugin/RegistrySettings.h"

#include <string>

class ADspModule;
class CompoundModule;
class KgFrame;
class KgTooltipSupport;
class KZOModalDialog;
class PluginMultiPageView;
class PluginObjView;
class Rhyvex;

class KZOGUIEditor : public KzoGuiEditorBase, public Observer, public KgControlListener {
 public:
  static constexpr int32_t kKnobMode = 2;

  explicit KZOGUIEditor(KzoEffectBase* effect);
  ~KZOGUIEditor() override;

  // The plug-in's editor size (not this editor's rectangle).
  bool getBounds(KzoEditorRect** rect) override;
  void closeView() override;
  // Whatever a host asks, the knob mode stays 2; the answer is true.
  bool setKnobStyle(int32_t style) override;
  void setSize(int32_t width, int32_t height);
  void valueChanged(KgControl*) override {}

  KgFrame* frame() const { return kgFrame_; }
  const KzoEditorRect& rectangle() const { return rect_; }

 protected:
  KgFrame* kgFrame_ = nullptr;  // the base's frame_, as the toolkit's type

 private:
  KzoEditorRect bounds_{};
};

class RhyvexEditor : public KZOGUIEditor {
 public:
  static constexpr const char* kMouseTable = "C:/RX3/CommonFiles/Mouse.txt";
  static constexpr const char* kGenreTable = "C:/RX3/CommonFiles/Genre.txt";

  // settingsKey: the key the editor keeps its settings under when the plug-in has none.
  explicit RhyvexEditor(KzoEffectBase* effect, std::string settingsKey = kRhyvexSettingsKey);
  ~RhyvexEditor() override;

  bool openView(void* parent) override;
  void closeView() override;
  void idleTurn() override;
  void update(Observable* source, int code) override;
  // A worker's turn (the host lock held): the controls' writes, then the loads they asked for
  // (a "Style" or "Kit" choice), made at once.
  void handleInput(const std::function<void()>& input) override;
  std::shared_ptr<SystemEntries> systemEntries() override;

  // The notice that the number of outputs changes at the next start; null without view.
  // The closing button shows targetPage. The caller shows and keeps the dialog.
  KZOModalDialog* showOutputSplash(PluginObjView* view, int32_t targetPage);
  // N of the notice's first line: the parameter value x 12 + 1, cut to 1..13.
  static int outputCountFor(float value);

  void applyTextTables();
  void loadSettings();
  // True when every registry value was written.
  bool saveSettings();
  // The shell's settings of the builder's save dialogs, file selectors and silent slots.
  void wireSaveDialogs();
  void setupFileSelectors();
  void wireMemoryButtons();
  void setKnobDefaults();
  void feedHostInfo();
  void clearPageFlags();

  PluginMultiPageView* rootView() const { return root_; }
  KgTooltipSupport* tooltips() const { return tooltips_; }
  ADspModule* algorithmModule() const { return algorithm_; }
  const std::string& lastAudioFolder() const { return lastAudioDir_; }

  // The plug-in's settings object, or one of the editor's own over the same key.
  const RegistrySettings& settings() const;

 private:
  Rhyvex* rhyvex() const;
  CompoundModule* engine() const;

  RegistrySettings ownSettings_;

  KgTooltipSupport* tooltips_ = nullptr;
  PluginMultiPageView* root_ = nullptr;
  ADspModule* algorithm_ = nullptr;
  std::string lastAudioDir_;
};
