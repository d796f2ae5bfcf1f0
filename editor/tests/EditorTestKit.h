// Shared pieces of the editor tests: a root compound with a module of parameters
// (plain, integer, enumerated and meter kinds) with tweak entries on page 0, the
// fixture bitmaps as content store, and the toolkit's host window and editor.
#pragma once

#include "editor/AGraphicObj.h"
#include "editor/BitmapCache.h"
#include "editor/KgAnimKnobHParam.h"
#include "editor/KgMyViewContainer.h"
#include "editor/PluginMultiPageView.h"
#include "editor/RhyvexEditor.h"
#include "editor/PluginObjView.h"
#include "editor/VtlImageControl.h"
#include "editor/toolkit/tests/ToolkitTestKit.h"
#include "engine/Platform.h"
#include "engine/content/DiskImage.h"
#include "engine/content/GraphicalObjects.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "modules/LevelMeter.h"
#include "plugin/KZOPlugin.h"
#include "plugin/RegistrySettings.h"

namespace edtest {
using namespace kgtest;

// Parameters: 0 and 1 plain 0..1, 2 integer 0..4, 3 enumerated with 4 entries, 4 a meter.
class PanelModule : public ADspModule {
 public:
  explicit PanelModule(CompoundModule* owner) : ADspModule(5, "panel", 44100, owner, false) {
    addParam(new ADspParam(this, "Level", 0.0f, 1.0f, 0.0f, true, false));
    addParam(new ADspParam(this, "Pan", 0.0f, 1.0f, 0.0f, true, false));
    addParam(new IntegerParam(this, "Step", 0.0f, 4.0f, 0.0f, true, false));
    addParam(new EnumParam(this, "Shape", std::vector<std::string>{"a", "b", "c", "d"}, true));
    addParam(new VuParam(this, "Meter", 0.0f, 1.0f, 0.0f, true, false));
  }
};

struct Rig {
  CompoundModule root{CompoundModule::kTypeId, "Drums", 44100, nullptr};
  PanelModule* module;
  Rig() {
    module = new PanelModule(&root);
    root.addModule(module);
    int index = 0;
    for (ADspParam* p : module->getParamList()) {
      root.setParamViews(p, true, {0});
      root.setParamViewBitmap(p, 0, "");  // the view's default for the kind
      p->setHostIndex(100 + index++);
    }
  }
  ADspParam* param(int i) const { return module->getParamList()[size_t(i)]; }
};

class EditorTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    KgBitmap::setContentStore(&store_);
  }
  void TearDown() override {
    destroyBitmapCache(false);
    KgBitmap::setContentStore(nullptr);
  }
  DiskImageStore store_{"fixtures"};
};


// Draws nothing, logs its name: placed over a control it counts that rectangle's paints.
class Probe : public KgView {
 public:
  Probe(const ViewRect& size, std::vector<std::string>* log, const char* name)
      : KgView(size), log_(log), name_(name) {
    setMouseEnabled(false);
  }
  void draw(KgDrawContext*) override {
    log_->push_back(name_);
    setDirty(false);
  }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

// A frame in the host window holding one page (index 0) of the rig's compound.
struct Panel {
  explicit Panel(int width = 300, int height = 200) : host(width, height) {
    frame = new KgFrame(ViewRect(0, 0, width, height), host.handle, &editor);
    page = new KgMyViewContainer(ViewRect(0, 0, width, height), frame, nullptr, 0);
    frame->addView(page);
  }
  ~Panel() { delete frame; }
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;
  void paint() {
    UpdateWindow(frame->window());
    pumpMessages();
  }
  HostWindow host;
  RecordingEditor editor;
  KgFrame* frame;
  KgMyViewContainer* page;
};

// A plug-in that owns the graph given to it and records what the editor reports.
class RecordingPlugin : public KZOPlugin {
 public:
  explicit RecordingPlugin(CompoundModule* engine) : KZOPlugin(nullptr, 1, 0) { engine_ = engine; }
  int32_t getVersionMajor() override { return 3; }
  int32_t getVersionMinor() override { return 0; }
  int32_t getVersionRelease() override { return 2; }
  int32_t getVersionBuild() override { return 14; }
  void readHostTime() override {}
  void renderBlock(float**, float**, int32_t) override {}
  void notifyParamEdited(ADspParam* param) override { edited.push_back(param->getName()); }
  bool announceEditStart(int32_t index) override {
    edits.push_back("begin " + std::to_string(index));
    return true;
  }
  bool announceEditEnd(int32_t index) override {
    edits.push_back("end " + std::to_string(index));
    return true;
  }
  std::vector<std::string> edited;
  std::vector<std::string> edits;  // the edit notices the host would get
};

// The real editor over a graph of the test, opened in a host window; the plug-in's
// settings key is emptied before and after.
class ShellTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    DiskImageStore::setVirtualRoot("C:/RX3/");
    platform::deleteRegistryKey(kRhyvexSettingsKey);
  }
  void TearDown() override {
    plugin.reset();  // the editor goes first, then the graph
    platform::deleteRegistryKey(kRhyvexSettingsKey);
    EditorTest::TearDown();
  }
  // The plug-in owns the graph and deletes the editor.
  RhyvexEditor* openEditor(CompoundModule* graph) {
    plugin = std::make_unique<RecordingPlugin>(graph);
    editor = new RhyvexEditor(plugin.get());
    EXPECT_TRUE(editor->openView(host.handle));
    return editor;
  }
  PluginMultiPageView& rootView() { return *editor->rootView(); }

  HostWindow host{400, 300};
  std::unique_ptr<RecordingPlugin> plugin;
  RhyvexEditor* editor = nullptr;
};

inline LPARAM at(int x, int y) { return MAKELPARAM(x & 0xFFFF, y & 0xFFFF); }

}  // namespace edtest
