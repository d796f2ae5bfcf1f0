// KzoPlugEditorWind: the document window that holds the plug-in's editor in a native child
// of the class "KZOPluginWindow", and passes idle time, keys and the wheel on to the plug-in.
#pragma once

#include "framework/editing/DocWindow.h"

class KzoPlugin;
class KzoPluginManager;
struct UKeyCode;

class KzoPlugEditorWind : public UDocWindow {
  CM_CLASS(KzoPlugEditorWind, UDocWindow)
 public:
  static constexpr const char* kChildClassName = "KZOPluginWindow";
  static constexpr uint32_t kStyle = 218;

  KzoPlugEditorWind() = default;
  KzoPlugEditorWind(const URect& frame, KzoPlugin* plugin, const char* title);
  // A copy shows the same plug-in (without a native window).
  KzoPlugEditorWind(const KzoPlugEditorWind& other);
  CmObject* clone() const override { return new KzoPlugEditorWind(*this); }

  int notify(FMessage& message) override;
  bool open() override { return UWindow::open(); }
  bool onKeyDown(const UKeyCode& key) override;
  void onIdle(uint32_t ticks) override;
  bool requestClose() override;
  void close() override;

  bool translateKey(const UKeyCode& key);
  void idle();
  void closeEditor() { close(); }
  KzoPlugin* getPlugin() const { return plugin_; }

 private:
  KzoPlugin* plugin_ = nullptr;
};

// Opens the plug-in's editor (or brings it to the front); false when the plug-in has none.
bool openPluginEditor(KzoPluginManager* manager, KzoPlugin* plugin);
// Closes the editor when one is open (the manager's unload).
void closePluginEditor(KzoPlugin* plugin);
// The native child class; both answer true.
bool registerPluginWindowClass();
bool unregisterPluginWindowClass();
// The class record and the start-up and exit hooks of the native class.
void registerPlayerClasses();
