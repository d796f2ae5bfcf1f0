// The editor's root view: PluginView (pages, views, learn menus and the engine compound
// they show), PluginMultiPageView (builds them from the front-panel model) and
// PageBuilder (one view per front-panel descriptor, bound to the parameters at its place).
#pragma once

#include "editor/toolkit/KgControl.h"
#include "engine/kernel/Observable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ADspParam;
class CompoundModule;
class GraphicalImage;
class KgFrame;
class KgMyOptionMenu;
class KgMyViewContainer;
class KzoEffectBase;
class ParamTweaks;
class PluginMultiPageView;
class PluginObjView;
class PluginParamView;
class RhyvexEditor;

// One place of an engine parameter on the front panel.
struct ParamPlace {
  ADspParam* param;
  int32_t page, x, y;
  ParamTweaks* tweaks;
  int32_t mode;  // the place's kind, or the entry's mode for a view position
};

class PageBuilder {
 public:
  // The descriptor kinds, in the order run makes them.
  enum Kind {
    kHotSpots, kHotSpotParams, kBendySliders, kMultiParams, kFileSelectors, kHotSpotStoppers, kSaveDialogs,
    kWebsites, kOptionMenus, kImages, kTimeTextFields, kTextFields, kHotSpotPartners, kAboutScreens,
    kPresetMenus, kResetters, kCopyPasteButtons, kTooltipEnablers, kMemoryButtons, kMemoryCopyButtons,
    kSilentMemoryButtons, kSilentMemoryCopyButtons, kDefaultSaves, kPageParams, kOverlays, kKindCount
  };
  enum class Bitmap { kNone, kPlain, kPlainUnlessNotAvailable, kFilmStrip };
  enum class Binding { kNone, kPosition, kMemorySlotOwner, kOwnerThenPosition, kPagePairs };

  // What the builder needs to make one view of a kind.
  struct Made {
    std::string bitmapName;
    KgBitmap* bitmap = nullptr;
    int32_t frameCount = 0, frameWidth = 0, frameHeight = 0;
  };
  using Factory = PluginObjView* (*)(PluginMultiPageView& root, GraphicalImage& descriptor, KgMyViewContainer* page,
                                     const Made& made);
  struct KindEntry {
    const char* name;
    std::vector<GraphicalImage*> (*descriptors)(const CompoundModule& compound);
    Factory factory;  // null: the view class is not part of the editor yet
    Bitmap bitmap;
    bool tooltip;
    Binding binding;
  };
  static const std::array<KindEntry, kKindCount>& kinds();

  explicit PageBuilder(PluginMultiPageView& root);
  void run();

  // Records on the descriptor's page at its x and y, in index order.
  std::vector<ParamPlace> findParamsAt(const GraphicalImage& descriptor) const;
  std::vector<ParamPlace> placesAt(int32_t page, int32_t x, int32_t y) const;
  const std::vector<ParamPlace>& placesOnPage(int32_t page) const;
  const std::vector<PluginObjView*>& viewsOf(Kind kind) const { return made_[size_t(kind)]; }
  const std::vector<PluginObjView*>& tooltipEnablers() const { return viewsOf(kTooltipEnablers); }
  const std::vector<PluginObjView*>& saveDialogs() const { return viewsOf(kSaveDialogs); }
  const std::vector<PluginObjView*>& fileSelectors() const { return viewsOf(kFileSelectors); }
  const std::vector<PluginObjView*>& silentMemoryButtons() const { return viewsOf(kSilentMemoryButtons); }

 private:
  void bindPagePairs();
  // Pairs each partner view with the hot spot or stopper its descriptor names.
  void bindPartners();
  // Tells the view the compound whose memory slot lies at its place.
  void bindSlotOwner(PluginObjView* view);

  PluginMultiPageView& root_;
  std::vector<std::vector<ParamPlace>> index_;  // one list per page
  std::array<std::vector<PluginObjView*>, kKindCount> made_;
};

class PluginView : public Observer, public Observable, public KgControlListener {
 public:
  PluginView(RhyvexEditor* editor, KgFrame* frame, KzoEffectBase* plugin);
  ~PluginView() override;

  void update(Observable*, int) override {}
  virtual void setNormalMode(bool flag) = 0;
  virtual void idle() = 0;
  virtual void setCompound(CompoundModule* compound) = 0;

  int32_t pageCount() const { return int32_t(pages_.size()); }
  KgMyViewContainer* pageAt(int32_t index) const { return pages_[size_t(index)]; }
  bool hasPage(int32_t index) const { return index >= 0 && index < pageCount(); }
  // Puts page index alone into the frame; a page outside the list is ignored.
  void showPage(int32_t index);
  // The current page the root compound keeps (saved with the plug-in's presets).
  int32_t getCurrentPage() const;
  // Ignores a page outside the list; does not show it.
  void setCurrentPage(int32_t index);
  void setFrame(KgFrame* frame) { frame_ = frame; }
  KgFrame* frame() const { return frame_; }
  CompoundModule* compound() const { return compound_; }
  KzoEffectBase* plugin() const { return plugin_; }
  RhyvexEditor* editor() const { return editor_; }
  bool isLearnMenu(const KgControl* control) const;
  void addPage(KgMyViewContainer* page) { pages_.push_back(page); }
  void addView(PluginObjView* view) { views_.push_back(view); }
  std::vector<PluginObjView*> findViews(int32_t page) const;
  bool findViewAt(int32_t page, int32_t x, int32_t y, PluginObjView*& out) const;
  std::vector<PluginObjView*> copyViews() const;
  std::vector<PluginParamView*> copyKnobViews() const { return knobViews_; }
  const std::vector<PluginParamView*>& meterViews() const { return meterViews_; }
  const std::vector<KgMyOptionMenu*>& learnMenus() const { return learnMenus_; }
  const std::vector<PluginObjView*>& genericViews() const { return genericViews_; }
  void setLearnTarget(ADspParam* param) { learnTarget_ = param; }
  bool isNormalMode() const { return normalMode_; }

 protected:
  ADspParam* learnTarget_ = nullptr;
  KgFrame* frame_;
  CompoundModule* compound_ = nullptr;
  bool normalMode_ = true;
  std::vector<KgMyViewContainer*> pages_;
  RhyvexEditor* editor_;
  KzoEffectBase* plugin_;
  std::vector<PluginObjView*> views_;
  std::vector<KgMyOptionMenu*> learnMenus_;
  std::vector<PluginParamView*> meterViews_;
  std::vector<PluginParamView*> knobViews_;
  std::vector<PluginObjView*> genericViews_;  // the pictures of the view groups
};

class PluginMultiPageView : public PluginView {
 public:
  PluginMultiPageView(RhyvexEditor* editor, KgFrame* frame, KzoEffectBase* plugin);
  ~PluginMultiPageView() override;

  // Builds every page and view from the compound; null does nothing.
  void setCompound(CompoundModule* compound) override;
  void update(Observable* source, int code) override;
  void setNormalMode(bool flag) override;
  // Runs the views' pending engine updates, then marks the meters dirty.
  void idle() override;
  // The learn menus' handler.
  void valueChanged(KgControl* control) override;

  PageBuilder* builder() const { return builder_.get(); }

 private:
  void clear();
  void addPage(int32_t index, const std::string& name, bool flag);
  void makeGenericViews();
  void makeParamViews();

  std::unique_ptr<PageBuilder> builder_;
  unsigned long guiThread_;  // the thread that made the root view
  std::atomic<bool> rebuildPending_{false};
};

// The compounds whose parameters and positions make the panel: every compound of the
// graph, or the root alone.
std::vector<CompoundModule*> panelCompounds(CompoundModule* root);
