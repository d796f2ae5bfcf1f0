/*
 * Turns a compound's graphical descriptors into the pages, controls and parameter bindings of a
 * plugin panel, and tears them down again. setCompound() drives a build: it clears the old panel,
 * makes one page per view group, adds the static images and the parameter views, then runs a
 * PageBuilder over its table of descriptor kinds. Views and parameters are joined by page and
 * exact coordinates, through an index the builder takes once from the parameter tweaks, so the
 * pages must exist before the builder does. Reports from the compound arrive in update(); a reload
 * reported on another thread is parked in a flag that idle() picks up on the GUI thread.
 */
#include "editor/PluginMultiPageView.h"

#include "editor/BendySliders.h"
#include "editor/BitmapCache.h"
#include "editor/KgAnimKnobHParam.h"
#include "editor/KgMyViewContainer.h"
#include "editor/PluginObjView.h"
#include "editor/HotSpots.h"
#include "editor/MultiParam.h"
#include "editor/FileSelector.h"
#include "editor/MemoryButtons.h"
#include "editor/OptionMenus.h"
#include "editor/PanelButtons.h"
#include "editor/SaveButtons.h"
#include "editor/SmallViews.h"
#include "editor/TextFields.h"
#include "editor/VtlImageControl.h"
#include "plugin/KZOPlugin.h"
#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgFrame.h"
#include "editor/toolkit/KgOptionMenu.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/ParamTweaks.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "modules/LevelMeter.h"

#include <windows.h>

#include <algorithm>
#include <set>
#include <type_traits>

// Falls back to the root itself when the collection finds nothing, so callers get an empty list
// only for a null root.
std::vector<CompoundModule*> panelCompounds(CompoundModule* root) {
  std::vector<CompoundModule*> list;
  if (!root) return list;
  root->collectCompoundModules(list);
  if (list.empty()) list.push_back(root);
  return list;
}

// ---- the kinds of descriptors ----

namespace {

// A kind's descriptors from one of the compound's counted lists.
template <class D>
std::vector<GraphicalImage*> collect(const CompoundModule& c, int (CompoundModule::*count)() const,
                                     D* (CompoundModule::*get)(int) const) {
  // Null descriptors are kept in the list; PageBuilder::run() skips them.
  std::vector<GraphicalImage*> out;
  for (int i = 0, n = (c.*count)(); i < n; ++i) out.push_back((c.*get)(i));
  return out;
}

// The compound keeps ownership through its unique_ptrs; the list holds borrowed pointers and must
// not outlive the compound's own list.
template <class D>
std::vector<GraphicalImage*> collectOwned(const std::vector<std::unique_ptr<D>>& list) {
  std::vector<GraphicalImage*> out;
  for (const auto& d : list) out.push_back(d.get());
  return out;
}

// Pairs a count method with its getter, so that a row of the kinds table needs nothing but the two
// names.
#define RX_COUNTED(Count, Get) \
  [](const CompoundModule& c) { return collect(c, &CompoundModule::Count, &CompoundModule::Get); }

// A bendy slider container is represented by its link image, and makeBendySliderView() finds the
// way back by comparing pointers. A container without an image therefore gets no view.
std::vector<GraphicalImage*> bendySliderImages(const CompoundModule& c) {
  std::vector<GraphicalImage*> out;
  for (int i = 0; i < c.getBendySliderContainerCount(); ++i)
    if (GraphicalImage* image = c.getBendySliderContainer(i)->getImage()) out.push_back(image);
  return out;
}

// Fills the descriptor column of the page-parameter row. run() branches off on that row's binding
// before it asks for descriptors.
std::vector<GraphicalImage*> none(const CompoundModule&) { return {}; }

PluginObjView* makeImageView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                             const PageBuilder::Made& made) {
  const ViewRect rect(d.getX(), d.getY(), d.getX() + d.getWidth(), d.getY() + d.getHeight());
  auto* view = new VtlImageView(&root, rect, d.getName(), root.compound(), page, d.getFlag(), &d, made.bitmap,
                                made.frameWidth, made.frameCount);
  view->createControl();
  return view;
}

// Descriptors store a position and a size while a ViewRect takes edges: a descriptor at (10, 20),
// 30 wide and 40 high, gives (10, 20, 40, 60).
ViewRect rectOf(const GraphicalImage& d) {
  return ViewRect(d.getX(), d.getY(), d.getX() + d.getWidth(), d.getY() + d.getHeight());
}

// A descriptor that is not a hot spot counts as needing 0 outputs.
int32_t minOutputsOf(const GraphicalImage& d) {
  auto* spot = dynamic_cast<const GraphicalHotSpot*>(&d);
  return spot ? spot->getValue() : 0;
}

// createControl() runs once the view is fully constructed, because a virtual call made inside a
// constructor would not reach the override of a more derived class.
template <class V>
PluginObjView* created(V* view) {
  view->createControl();
  return view;
}

PluginObjView* makeHotSpotView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                               const PageBuilder::Made& made) {
  return created(new HotSpotView(&root, rectOf(d), root.compound(), page, &d, made.bitmap, d.getTag(), d.getFlag()));
}

PluginObjView* makeHotSpotParamView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                    const PageBuilder::Made& made) {
  return created(new HotSpotParamView(&root, rectOf(d), root.compound(), page, &d, made.bitmap, d.getTag(),
                                      d.getFlag(), minOutputsOf(d), made.frameWidth));
}

// Serves both the stoppers and their partners, so the two view classes must keep the same
// constructor arguments. The pairs are joined later, in bindPartners(), when both sides exist.
template <class V>
PluginObjView* makeStopperView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                               const PageBuilder::Made& made) {
  return created(
      new V(&root, rectOf(d), root.compound(), page, &d, made.bitmap, d.getTag(), d.getFlag(), minOutputsOf(d)));
}

// The resetter row asks for no bitmap, so made.bitmap still has its default value here.
PluginObjView* makeReseterView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                               const PageBuilder::Made& made) {
  return created(new ReseterView(&root, rectOf(d), "", root.compound(), page, &d, made.bitmap));
}

// A descriptor of another type still gets a view, but with an empty link and a null site
// descriptor.
PluginObjView* makeWebsiteView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                               const PageBuilder::Made& made) {
  auto* site = dynamic_cast<GraphicalWebsite*>(&d);
  return created(new WebSiteJumperView(&root, rectOf(d), 0, root.compound(), page, site ? site->getLink() : "",
                                       site, made.bitmap));
}

PluginObjView* makeTooltipEnablerView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                      const PageBuilder::Made& made) {
  return created(new TooltipEnablerView(&root, rectOf(d), "", root.compound(), page, &d, made.bitmap));
}

// The about screen is a control of its page, not a view.
PluginObjView* makeAboutScreen(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                               const PageBuilder::Made& made) {
  auto* about = dynamic_cast<GraphicalAboutScreen*>(&d);
  // The screen is added straight to the page, so without a page there is nothing to build. The
  // null returned here and at the end makes run() skip the tooltip, the view list and the binding.
  if (!page || !about) return nullptr;
  KgBitmap* button = nullptr;
  if (about->getSecondBitmapName() != GraphicalImage::kNoBitmap) {
    button = getBitmapCache()->getBitmap(about->getSecondBitmapName());
    if (button) button->setPlain(true);
  }
  // The display area is the whole bitmap from its top left corner, or an empty rectangle when the
  // bitmap is missing.
  const ViewRect display(0, 0, made.bitmap ? made.bitmap->width() : 0, made.bitmap ? made.bitmap->height() : 0);
  auto* screen = new VtlSplashScreen(rectOf(d), &root, 0, made.bitmap, display, ViewPoint(0, 0), button);
  // The version line appears only for descriptors that carry an offset. With a plugin that is not
  // a KZOPlugin the text is just "Version " with nothing after it.
  if (about->hasOffset()) {
    auto* plugin = dynamic_cast<KZOPlugin*>(root.plugin());
    const GraphicalCoordinates at = about->getOffset();
    screen->setText(ViewPoint(at.getX(), at.getY()), "Version " + (plugin ? plugin->getVersionText() : std::string()));
  }
  page->addView(screen);
  return nullptr;
}

// The descriptor's flag chooses copy (true) or paste (false). The button starts on the root
// compound, and bindSlotOwner() retargets it when a memory slot object shares its page and
// position.
PluginObjView* makeCopyPasteView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                 const PageBuilder::Made& made) {
  return created(new CopyPasteButtonView(&root, rectOf(d), root.compound(), page, &d, made.bitmap, d.getFlag()));
}

// The area that takes clicks is the descriptor's own area; the colour and the tag give
// the rectangle whose controls the closed overlay leaves usable.
PluginObjView* makeOverlayView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                               const PageBuilder::Made& made) {
  auto* overlay = dynamic_cast<OverlayImageInfo*>(&d);
  ViewRect mouse = rectOf(d), exclusion;
  if (overlay) {
    if (const MouseArea* area = overlay->getArea())
      mouse = ViewRect(area->getFirst(), area->getSecond(), area->getThird(), area->getFourth());
    // Red, green and blue serve as left, top and right, and the tag as bottom: 10, 20, 200 and tag
    // 90 give the rectangle (10, 20, 200, 90). For any other descriptor type the exclusion stays a
    // default rectangle.
    const VTLRGBColor c = overlay->getColour();
    exclusion = ViewRect(c.getRed(), c.getGreen(), c.getBlue(), overlay->getTag());
  }
  // run() marks only bitmaps of the plain kinds, and overlays are loaded as film strips, so the
  // mark has to be set here.
  if (made.bitmap) made.bitmap->setPlain(true);
  auto* view = new OverlayView(&root, rectOf(d), root.compound(), page, made.bitmap, mouse, made.frameWidth, false,
                               &d, exclusion);
  // The view's control pointer starts out null, so the control has to be created before it can be
  // made transparent.
  view->createControl();
  view->control()->setTransparent(true);
  return view;
}

PluginObjView* makeMultiParamView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                  const PageBuilder::Made&) {
  return new MultiParamButtonView(&root, root.compound(), page, d.getX(), d.getY(), &d);
}

// The container whose link image is d; its parameters sit at the upper slider's first
// segment.
PluginObjView* makeBendySliderView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                   const PageBuilder::Made&) {
  CompoundModule* compound = root.compound();
  GraphicalBendySliderContainer* container = nullptr;
  // Goes back from the link image to its container by identity, since the descriptor has no
  // pointer to the container.
  for (int i = 0; i < compound->getBendySliderContainerCount(); ++i)
    if (compound->getBendySliderContainer(i)->getImage() == &d) container = compound->getBendySliderContainer(i);
  GraphicalBendySlider* upper = container ? container->getSlider(0) : nullptr;
  // The view needs both sliders, and the upper one needs at least one segment, because the binding
  // below reads the position of segment 0.
  if (!upper || !container->getSlider(1) || upper->getObjectCount() == 0) return nullptr;
  auto* view = new BendySliderView(&root, compound, page, upper->getSecondOption());
  view->createControls(container);
  // Parameters are looked up at the segment's position but on the link image's page. run() would
  // search at the image's own position, which is why this kind's row has no binding. Each place's
  // mode goes along with its parameter.
  const GraphicalObject* first = upper->getObject(0);
  if (root.builder())
    for (const ParamPlace& place : root.builder()->placesAt(d.getPage(), first->getX(), first->getY()))
      view->bindParameter(place.mode, place.param);
  return view;
}

PluginObjView* makeOptionMenuView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                  const PageBuilder::Made& made) {
  return created(new VTLOptionMenuView(&root, rectOf(d), 0, root.compound(), page, d.getFirstMenuOption(),
                                       d.getSecondMenuOption(), &d, made.bitmap));
}

// Lists the root compound's presets unless a memory slot at its place names another.
PluginObjView* makePresetMenuView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                  const PageBuilder::Made& made) {
  auto* view = new PresetOptionMenuView(&root, rectOf(d), 0, root.compound(), page, &d, made.bitmap);
  view->createControl();
  view->bindCompound(root.compound());
  return view;
}

// Font index, text style and alignment are the descriptor's three settings; a time
// field's period is its tag.
template <class V>
PluginObjView* makeTextFieldView(PluginMultiPageView& root, GraphicalImage& d, KgMyViewContainer* page,
                                 const PageBuilder::Made& made) {
  auto* t = dynamic_cast<GraphicalTextField*>(&d);
  // A descriptor that is not a text field falls back to font index 3 with style 0 and alignment 0.
  const int32_t font = t ? t->getFirstSetting() : 3, style = t ? t->getSecondSetting() : 0,
                align = t ? t->getThirdSetting() : 0;
  // Only the time field's constructor takes the extra period argument. The branch must be settled
  // at compile time, since with an ordinary if both calls would have to compile for either class.
  V* view;
  if constexpr (std::is_same_v<V, TimeTextFieldView>)
    view = new V(&root, rectOf(d), 0, root.compound(), page, d.getFlag(), font, style, align, &d, made.bitmap, 0,
                 d.getTag());
  else
    view = new V(&root, rectOf(d), 0, root.compound(), page, d.getFlag(), font, style, align, &d, made.bitmap, 0);
  return created(view);
}

using B = PageBuilder::Bitmap;
using K = PageBuilder::Binding;

}  // namespace

// A row gives the kind's name, descriptor source, factory, bitmap handling, tooltip flag and
// binding. run() files views by row index while bindPartners() asks for them by Kind, so the row
// order must match the Kind values. Overlays come last so that the views of the other kinds exist
// before an overlay covers them. The table is built on the first call and shared afterwards.
const std::array<PageBuilder::KindEntry, PageBuilder::kKindCount>& PageBuilder::kinds() {
  static const std::array<KindEntry, kKindCount> table = {{
      {"hot spots", RX_COUNTED(getHotSpotCount, getHotSpot), makeHotSpotView, B::kPlainUnlessNotAvailable, true, K::kNone},
      {"hot-spot parameters", RX_COUNTED(getHotSpotParamCount, getHotSpotParam), makeHotSpotParamView, B::kFilmStrip, false,
       K::kPosition},
      {"bendy sliders", bendySliderImages, makeBendySliderView, B::kNone, false, K::kNone},
      {"multi-parameter buttons", RX_COUNTED(getMultiParamCount, getMultiParam), makeMultiParamView, B::kNone, true,
       K::kPosition},
      {"file selectors", RX_COUNTED(getFileSelectorCount, getFileSelector), makeFileSelectorView, B::kPlain, false,
       K::kPosition},
      {"hot-spot stoppers", RX_COUNTED(getHotSpotStopperCount, getHotSpotStopper), makeStopperView<HotSpotStopperView>,
       B::kPlainUnlessNotAvailable, true, K::kPosition},
      {"save dialogs", RX_COUNTED(getSaveDialogCount, getSaveDialog), makePresetSaveView, B::kPlainUnlessNotAvailable, true,
       K::kOwnerThenPosition},
      {"website links", RX_COUNTED(getWebsiteCount, getWebsite), makeWebsiteView, B::kPlainUnlessNotAvailable, false,
       K::kNone},
      {"option menus", RX_COUNTED(getOptionMenuCount, getOptionMenu), makeOptionMenuView, B::kPlain, true,
       K::kPosition},
      {"images", RX_COUNTED(getImageCount, getImage), makeImageView, B::kFilmStrip, true, K::kPosition},
      {"time text fields", RX_COUNTED(getTimeTextFieldCount, getTimeTextField), makeTextFieldView<TimeTextFieldView>,
       B::kPlain, false,
       K::kPosition},
      {"text fields", RX_COUNTED(getTextFieldCount, getTextField), makeTextFieldView<TextFieldView>, B::kPlain, false,
       K::kPosition},
      {"hot-spot stopper partners", RX_COUNTED(getHotSpotPartnerCount, getHotSpotPartner),
       makeStopperView<HotSpotStopperPartnerView>,
       B::kPlainUnlessNotAvailable, true, K::kPosition},
      {"about screens", RX_COUNTED(getAboutScreenCount, getAboutScreen), makeAboutScreen, B::kPlain, false, K::kNone},
      {"preset menus", RX_COUNTED(getPresetMenuCount, getPresetMenu), makePresetMenuView, B::kPlain, true,
       K::kMemorySlotOwner},
      {"resetters", RX_COUNTED(getReseterCount, getReseter), makeReseterView, B::kNone, false, K::kPosition},
      {"copy/paste buttons", RX_COUNTED(getCopyPasteButtonCount, getCopyPasteButton), makeCopyPasteView, B::kPlain, false,
       K::kMemorySlotOwner},
      {"tooltip enablers", RX_COUNTED(getTooltipEnablerCount, getTooltipEnabler), makeTooltipEnablerView, B::kPlain, false,
       K::kNone},
      {"memory buttons", [](const CompoundModule& c) { return collectOwned(c.getMemoryButtons()); }, makeMemoryButtonView,
       B::kFilmStrip, true, K::kNone},
      {"memory copy buttons", [](const CompoundModule& c) { return collectOwned(c.getMemoryCopyButtons()); },
       makeMemoryCopyButtonView, B::kFilmStrip, true, K::kNone},
      {"silent memory buttons", [](const CompoundModule& c) { return collectOwned(c.getSilentMemoryButtons()); },
       makeSilentMemoryButtonView, B::kFilmStrip, true, K::kMemorySlotOwner},
      {"silent memory copy buttons",
       [](const CompoundModule& c) { return collectOwned(c.getSilentMemoryCopyButtons()); }, makeSilentMemoryCopyButtonView,
       B::kFilmStrip, true, K::kNone},
      {"default saves", RX_COUNTED(getDefaultSaveCount, getDefaultSave), makeDefaultSaveView, B::kPlainUnlessNotAvailable, true,
       K::kPosition},
      {"page parameters", none, nullptr, B::kNone, false, K::kPagePairs},
      {"overlays", RX_COUNTED(getOverlayCount, getOverlay), makeOverlayView, B::kFilmStrip, false, K::kNone},
  }};
  return table;
}

#undef RX_COUNTED

// ---- page builder ----

PageBuilder::PageBuilder(PluginMultiPageView& root) : root_(root), index_(size_t(root.pageCount())) {
  // Indexes the places of the parameters by page, once. The index is sized from the root's page
  // count, so the pages must be added before the builder is made. Coordinates are copied, so a
  // descriptor moved later is still found at its old position until a new builder is made.
  for (CompoundModule* compound : panelCompounds(root.compound())) {
    for (ADspModule* module : compound->getChildren()) {
      for (ADspParam* param : module->getParamList()) {
        ParamTweaks* tweaks = compound->getParamTweaks(param);
        // A parameter enters the index only through a compound that holds tweaks for it.
        if (!tweaks) continue;
        for (const auto& view : tweaks->getViews()) {
          // The page number is used as an index into index_ below, so a page the panel lacks has
          // to be dropped here.
          if (!root.hasPage(view.first)) continue;
          GraphicalCoordinates& at = view.second->getPosition();
          // A view's place carries the mode of the tweaks, whereas an extra place, added below,
          // carries the kind of its own image. One parameter may therefore have several entries
          // with different modes.
          index_[size_t(view.first)].push_back(
              ParamPlace{param, view.first, at.getX(), at.getY(), tweaks, tweaks->getMode()});
        }
        for (const ParamTweaks::Place& place : tweaks->getPlaces()) {
          if (!root.hasPage(place.page) || !place.image) continue;
          index_[size_t(place.page)].push_back(ParamPlace{param, place.page, place.image->getX(),
                                                          place.image->getY(), tweaks, place.image->getKind()});
        }
      }
    }
  }
}

// Out-of-range pages share one static empty list, so the returned reference stays valid and
// callers can loop without checking.
const std::vector<ParamPlace>& PageBuilder::placesOnPage(int32_t page) const {
  static const std::vector<ParamPlace> empty;
  return page >= 0 && size_t(page) < index_.size() ? index_[size_t(page)] : empty;
}

// Only exact coordinates match: a place at (10, 20) is not found from (10, 21). Several parameters
// at one position are all returned, in index order.
std::vector<ParamPlace> PageBuilder::placesAt(int32_t page, int32_t x, int32_t y) const {
  std::vector<ParamPlace> out;
  for (const ParamPlace& place : placesOnPage(page))
    if (place.x == x && place.y == y) out.push_back(place);
  return out;
}

std::vector<ParamPlace> PageBuilder::findParamsAt(const GraphicalImage& d) const {
  return placesAt(d.getPage(), d.getX(), d.getY());
}

void PageBuilder::run() {
  CompoundModule* compound = root_.compound();
  if (!compound) return;
  // Holding the shared pointer keeps the bitmap cache alive for the whole run.
  const std::shared_ptr<BitmapCache> cache = getBitmapCache();
  for (size_t k = 0; k < kinds().size(); ++k) {
    const KindEntry& kind = kinds()[k];
    // This row has no descriptors of its own; it binds parameters to the pages themselves, so none
    // of the view-making steps apply.
    if (kind.binding == Binding::kPagePairs) {
      bindPagePairs();
      continue;
    }
    if (!kind.factory) continue;
    for (GraphicalImage* d : kind.descriptors(*compound)) {
      if (!d || !root_.hasPage(d->getPage())) continue;  // a page the panel does not have
      Made made;
      made.bitmapName = d->getBitmapName();
      // Only the kPlainUnlessNotAvailable kinds treat the no-bitmap name as a reason to skip the
      // lookup; a kPlain kind asks the cache for whatever name it has.
      const bool skip = kind.bitmap == Bitmap::kPlainUnlessNotAvailable && made.bitmapName == GraphicalImage::kNoBitmap;
      if ((kind.bitmap == Bitmap::kPlain || kind.bitmap == Bitmap::kPlainUnlessNotAvailable) && !skip) {
        made.bitmap = cache->getBitmap(made.bitmapName);
        if (made.bitmap) made.bitmap->setPlain(true);
      } else if (kind.bitmap == Bitmap::kFilmStrip) {
        // The frame fields of made go in with the request, and the film-strip factories hand them
        // on to their views.
        made.bitmap = cache->getFilmStrip(made.bitmapName, made.frameCount, made.frameWidth, made.frameHeight);
      }
      // The factory is called even when the lookup produced no bitmap, so factories that use the
      // bitmap themselves have to test it first.
      PluginObjView* view = kind.factory(root_, *d, root_.pageAt(d->getPage()), made);
      if (!view) continue;
      if (kind.tooltip && !d->getName().empty()) {
        // These classes name their tooltip setters differently, so the view's type decides the
        // call. A view of a type not tried here silently gets no tooltip.
        if (auto* image = dynamic_cast<VtlImageControlView*>(view)) image->setTooltip(d->getName());
        else if (auto* multi = dynamic_cast<MultiParamButtonView*>(view)) multi->setTooltip(d->getName());
        else if (auto* save = dynamic_cast<VTLSaveFileView*>(view)) save->setTooltip(d->getName());
        else if (auto* menu = dynamic_cast<VTLOptionMenuView*>(view)) menu->setTooltipText(d->getName());
      }
      root_.addView(view);
      // Borrowed pointers, grouped by row for bindPartners(). clear() destroys the builder before
      // it deletes the views.
      made_[k].push_back(view);
      // kOwnerThenPosition passes this test and the next one, so a save view knows its compound
      // before parameters are attached to it.
      if (kind.binding == Binding::kMemorySlotOwner || kind.binding == Binding::kOwnerThenPosition)
        bindSlotOwner(view);
      // All parameters placed at the descriptor's exact position are attached; when there are none
      // the view simply stays unconnected.
      if (kind.binding == Binding::kPosition || kind.binding == Binding::kOwnerThenPosition)
        for (const ParamPlace& place : findParamsAt(*d)) view->addConnectable(place.param);
    }
  }
  // Has to wait until the loop is over, because a partner may refer to a hot spot or a stopper
  // from another row.
  bindPartners();
}

// Gives a view the compound whose memory slot object lies at the same page and position. With no
// match the view keeps the compound it was made with. The search does not stop at a match, so if
// two compounds have slots there, both are applied in list order.
void PageBuilder::bindSlotOwner(PluginObjView* view) {
  auto* image = dynamic_cast<VtlImageControlView*>(view);
  auto* save = dynamic_cast<VTLSaveFileView*>(view);
  auto* presets = dynamic_cast<PresetOptionMenuView*>(view);
  if (!image && !save && !presets) return;
  for (CompoundModule* compound : panelCompounds(root_.compound())) {
    if (!compound->hasMemorySlotObjects()) continue;
    for (GraphicalImage* slot : compound->getMemorySlotObjects()) {
      if (slot->getPage() != view->page()) continue;
      if (image && image->isAt(slot->getX(), slot->getY())) image->setTarget(compound);
      if (save && save->isAt(slot->getX(), slot->getY())) save->setModule(compound);
      if (presets && presets->isAt(slot->getX(), slot->getY())) presets->bindCompound(compound);
    }
  }
}

void PageBuilder::bindPartners() {
  // Finds a spot by the identity of its descriptor, not by position. The static_cast relies on the
  // rows for hot spots and stoppers making only views derived from HotSpotView; a change of
  // factory there must keep that true.
  auto hotSpotOf = [this](const GraphicalImage* d) -> HotSpot* {
    for (Kind kind : {kHotSpots, kHotSpotStoppers})
      for (PluginObjView* view : viewsOf(kind)) {
        auto* spot = static_cast<HotSpotView*>(view)->hotSpot();
        if (spot && spot->descriptor() == d) return spot;
      }
    return nullptr;
  };
  for (PluginObjView* view : viewsOf(kHotSpotPartners)) {
    auto* partnerView = static_cast<HotSpotStopperPartnerView*>(view);
    HotSpot* own = partnerView->hotSpot();
    auto* d = dynamic_cast<GraphicalHotSpot*>(own ? own->descriptor() : nullptr);
    HotSpot* other = d ? hotSpotOf(d->getPartner()) : nullptr;
    // Covers every gap in the chain above: a missing own spot gives a null descriptor, and that
    // gives a null partner. Past this line both spots are known to exist.
    if (!other) continue;
    // The link is made in both directions, so either spot can reach the other, and the view learns
    // of the partner as well.
    other->setPartner(own);
    own->setPartner(other);
    partnerView->addPartner(other);
  }
}

// Attaches parameters that sit exactly on a page's own page object. Only places with mode 3 or 4
// count; a parameter with another mode at the same position is left alone.
void PageBuilder::bindPagePairs() {
  for (int32_t p = 0; p < root_.pageCount(); ++p) {
    KgMyViewContainer* page = root_.pageAt(p);
    const GraphicalObject* at = page->getPageObject();
    if (!at) continue;
    for (const ParamPlace& place : placesOnPage(p))
      if (place.x == at->getX() && place.y == at->getY() && (place.mode == 3 || place.mode == 4))
        page->addPageAction(place.param, place.mode);
  }
}

// ---- root view ----

PluginView::PluginView(RhyvexEditor* editor, KgFrame* frame, KzoEffectBase* plugin)
    : frame_(frame), editor_(editor), plugin_(plugin) {}

PluginView::~PluginView() = default;

// Swaps the page in the frame. Passing false detaches the old page without releasing it, so it can
// be shown again later. An invalid index leaves the current page in place.
void PluginView::showPage(int32_t index) {
  if (!frame_ || !hasPage(index)) return;
  frame_->removeAllViews(false);
  frame_->addView(pageAt(index));
}

// The page number is kept in the compound as its editor value, not in the view; without a compound
// it is page 0.
int32_t PluginView::getCurrentPage() const { return compound_ ? compound_->getEditorValue() : 0; }

// Stores the number without putting the page into the frame itself; that is what showPage() does.
void PluginView::setCurrentPage(int32_t index) {
  if (compound_ && hasPage(index)) compound_->setEditorValue(index);
}

// Compares pointers only. valueChanged() relies on this test before it casts the control to an
// option menu.
bool PluginView::isLearnMenu(const KgControl* control) const {
  return std::find(learnMenus_.begin(), learnMenus_.end(), control) != learnMenus_.end();
}

std::vector<PluginObjView*> PluginView::findViews(int32_t page) const {
  std::vector<PluginObjView*> out;
  for (PluginObjView* view : views_)
    if (view && view->page() == page) out.push_back(view);
  return out;
}

// The loop runs on after a hit, so of two views at the same position the one added later is
// returned. out is cleared first and is null whenever the result is false.
bool PluginView::findViewAt(int32_t page, int32_t x, int32_t y, PluginObjView*& out) const {
  out = nullptr;
  for (PluginObjView* view : findViews(page))
    if (view->graphicX() == x && view->graphicY() == y) out = view;
  return out != nullptr;
}

// A snapshot lets the caller iterate while views_ changes, but the pointers in it still dangle
// once clear() has deleted the views.
std::vector<PluginObjView*> PluginView::copyViews() const {
  std::vector<PluginObjView*> out;
  for (PluginObjView* view : views_)
    if (view) out.push_back(view);
  return out;
}

// The constructing thread is remembered as the GUI thread. update() compares against it, so the
// panel must be created on the thread that runs its idle().
PluginMultiPageView::PluginMultiPageView(RhyvexEditor* editor, KgFrame* frame, KzoEffectBase* plugin)
    : PluginView(editor, frame, plugin), guiThread_(GetCurrentThreadId()) {}

PluginMultiPageView::~PluginMultiPageView() {
  // Observing stops first, so no report can reach a half-destroyed panel. The bitmap cache goes
  // last, after the views and pages that point at its bitmaps.
  if (compound_) compound_->removeObserver(this);
  clear();
  destroyBitmapCache(false, guiThread_);
}

// The builder goes first, since it holds pointers to the views deleted next. Safe to call on an
// empty panel, which is what happens the first time setCompound() runs.
void PluginMultiPageView::clear() {
  builder_.reset();
  for (PluginObjView* view : views_) delete view;
  views_.clear();
  // Pages still in the frame are detached with false, so that the frame does not release them;
  // their release comes in the next loop.
  if (frame_)
    for (KgMyViewContainer* page : pages_)
      if (page->isAttached()) frame_->removeView(page, false);
  for (KgMyViewContainer* page : pages_) {
    // Takes out the controls still on the page, the learn menus and about screens among them,
    // before the page's own reference is dropped.
    page->removeAllViews(true);
    page->release();
  }
  pages_.clear();
  // These lists only alias objects owned elsewhere, so they are emptied without deleting anything.
  // Leaving one filled would give idle() or valueChanged() dangling pointers.
  learnMenus_.clear();
  meterViews_.clear();
  knobViews_.clear();
  genericViews_.clear();
}

// Rebuilds the whole panel, also for the compound already shown, which is how a reload is handled.
// Observing stops before the teardown and resumes after the build, so the panel is registered once
// and gets no reports while half built. A null compound is ignored and the old panel stays.
void PluginMultiPageView::setCompound(CompoundModule* compound) {
  if (!compound) return;
  if (compound_) compound_->removeObserver(this);
  compound_ = compound;
  clear();

  // One page per view group. The compound keeps its own descriptors (it owns them);
  // each page's background descriptor is a copy with the name actually used.
  const std::vector<GraphicalBackground*> groups = compound->getViewGroups();
  for (size_t i = 0; i < groups.size(); ++i) {
    addPage(int32_t(i), groups[i]->getName(), groups[i]->getFlag());
    GraphicalBackground* background = pages_.back()->getBackground();
    background->setPage(int32_t(i));
    background->setFlag(groups[i]->getFlag());
    for (int j = 0; j < groups[i]->getImageCount(); ++j) {
      const GraphicalImage* from = groups[i]->getImage(j);
      // The copy takes the page, position and bitmap name only. Size and name stay behind, so
      // makeGenericViews() has to measure the bitmap instead.
      auto image = std::make_unique<GraphicalImage>();
      image->setPage(from->getPage());
      image->setX(from->getX());
      image->setY(from->getY());
      image->setBitmapName(from->getBitmapName());
      background->addImage(std::move(image));
    }
  }

  // The pages must be complete by now, because the views look up their page by number. The order
  // also matters for overlays, which the builder makes last and which cover views already on the
  // page.
  makeGenericViews();
  makeParamViews();

  // The builder is stored before it runs because makeBendySliderView() asks the root for it during
  // the run.
  builder_ = std::make_unique<PageBuilder>(*this);
  builder_->run();

  // Each page gets its own menu with this view as listener, so a choice made on any page arrives
  // in valueChanged().
  for (KgMyViewContainer* page : pages_) {
    auto* menu = new KgMyOptionMenu(ViewRect(), this, 0, nullptr, nullptr, 0x601);
    menu->setFont(fontNormal);
    page->addView(menu);
    learnMenus_.push_back(menu);
  }
  compound->addObserver(this);
  // addPage() leaves the page it just added in the frame, so after three groups the third page
  // would be showing; this brings the first one back.
  showPage(0);
}

void PluginMultiPageView::addPage(int32_t index, const std::string& groupName, bool flag) {
  // A group without a name uses the compound's background. If that bitmap cannot be found either,
  // the page is still made, with size 0 by 0, so page numbers keep matching group numbers.
  const std::string name = groupName.empty() ? compound_->getBackgroundName() : groupName;
  KgBitmapEx* background = getBitmapCache()->getBitmap(name);
  if (background) background->setPlain(true);
  const int32_t width = background ? background->width() : 0, height = background ? background->height() : 0;
  auto* page = new KgMyViewContainer(ViewRect(0, 0, width, height), frame_, background, index);
  page->setActive(flag, false);
  page->setOwner(this);
  page->getBackground()->setName(name);
  pages_.push_back(page);
  if (frame_) {
    frame_->removeAllViews(false);
    frame_->addView(page);
    frame_->setWindowSize(width, height);
  }
}

void PluginMultiPageView::makeGenericViews() {
  for (KgMyViewContainer* container : pages_) {
    GraphicalBackground* group = container->getBackground();
    for (int j = 0; j < group->getImageCount(); ++j) {
      GraphicalImage* object = group->getImage(j);
      // An image names its own page, which may differ from the page of the group that lists it.
      if (!hasPage(object->getPage())) continue;
      KgBitmapEx* bitmap = getBitmapCache()->getBitmap(object->getBitmapName());
      if (!bitmap) continue;
      bitmap->setPlain(true);
      // The size comes from the bitmap: one of 40 by 30 at (10, 20) covers (10, 20) to (50, 50).
      const ViewRect rect(object->getX(), object->getY(), object->getX() + bitmap->width(),
                          object->getY() + bitmap->height());
      auto* view = new VtlView(this, rect, 0, compound_, pageAt(object->getPage()), object, bitmap);
      view->createControl();
      views_.push_back(view);
      genericViews_.push_back(view);
    }
  }
}

void PluginMultiPageView::makeParamViews() {
  std::set<ADspParam*> made;  // a parameter listed by two compounds gets its views once
  for (CompoundModule* compound : panelCompounds(compound_)) {
    for (ADspParam* param : compound->getParamList()) {
      CompoundModule* owner = tweakCompoundOf(param);
      // The owner is tested first, so a parameter without one is not marked as made. The insertion
      // then fails for a parameter seen under an earlier compound.
      if (!owner || !made.insert(param).second) continue;
      for (int page : owner->getParamViews(param)) {
        if (!hasPage(page)) continue;
        // Positions are read from the compound that holds the parameter's tweaks, which need not
        // be the one being walked.
        const int32_t x = owner->getParamViewX(param, page), y = owner->getParamViewY(param, page);
        KgMyViewContainer* container = pageAt(page);
        // The first matching type wins, and a parameter that is neither a meter nor an enum
        // becomes a knob. Meters get a list of their own because idle() repaints them.
        if (auto* meter = dynamic_cast<VuParam*>(param)) {
          auto* view = new PluginVuMeterView(this, compound, meter, x, y, container, meter->isDown());
          views_.push_back(view);
          meterViews_.push_back(view);
        } else if (dynamic_cast<EnumParam*>(param)) {
          views_.push_back(new PluginEnumParamView(this, compound, param, x, y, container));
        } else {
          auto* view = new PluginParamView(this, compound, param, x, y, container);
          views_.push_back(view);
          knobViews_.push_back(view);
        }
      }
    }
  }
}

void PluginMultiPageView::update(Observable*, int code) {
  // Reports that arrive while the compound is busy are dropped, not queued.
  if (!compound_ || compound_->isBusy()) return;
  // The views and the editor belong to the GUI thread: a rebuild asked for elsewhere
  // waits for idle, other reports from elsewhere are not the editor's.
  if (GetCurrentThreadId() != guiThread_) {
    // The flag is atomic and holds no count, so several loads reported before the next idle lead
    // to a single rebuild.
    if (code == NotifyCode::EffectLoaded) rebuildPending_.store(true);
    return;
  }
  // The rebuild comes before notify(), so whoever is notified meets the new views. A Destroyed
  // report is not passed on.
  if (code == NotifyCode::EffectLoaded) setCompound(compound_);
  if (code == NotifyCode::Destroyed) return;
  notify(code);
}

// Outside normal mode hot spots, website links and bendy sliders show their outlines, and
// valueChanged() ignores the learn menus.
void PluginMultiPageView::setNormalMode(bool flag) {
  normalMode_ = flag;
  for (KgMyViewContainer* page : pages_) {
    page->setDirty(true);
    // Walks the page's child controls instead of views_, since the outline is a property of the
    // control.
    for (int32_t i = 0, n = page->viewCount(); i < n; ++i) {
      KgView* child = page->viewAt(i);
      if (auto* spot = dynamic_cast<HotSpot*>(child)) spot->setOutline(!flag);
      else if (auto* link = dynamic_cast<WebsiteJumper*>(child)) link->setOutline(!flag);
      else if (auto* slider = dynamic_cast<BendySlider*>(child)) slider->setOutline(!flag);
      else continue;
      child->setDirty(true);
    }
  }
}

void PluginMultiPageView::idle() {
  // exchange() reads and clears the flag in one step, so a load reported during the rebuild sets
  // it again and is handled at the next idle.
  if (rebuildPending_.exchange(false) && compound_) {
    setCompound(compound_);
    notify(NotifyCode::EffectLoaded);
  }
  // Runs after a possible rebuild, so it works on the new views and not on deleted ones.
  PluginObjView::runPendingUpdates(views_);
  // Meters are marked for redraw on every idle, whether or not their value changed.
  for (PluginParamView* meter : meterViews_)
    if (KgControl* control = meter->control()) control->setDirty(true);
}

void PluginMultiPageView::valueChanged(KgControl* control) {
  if (!isLearnMenu(control)) return;
  auto* menu = static_cast<KgOptionMenu*>(control);
  // Zero-filled, so the text compares as empty if current() writes nothing.
  char text[KgOptionMenu::kTextSize] = {};
  menu->current(text);
  if (!normalMode_ || !learnTarget_ || !compound_) return;
  // Learning is started on the compound, with the parameter as argument, while forgetting is done
  // by the parameter itself. Other menu entries have no effect.
  if (std::string(text) == "Learn") compound_->startMidiLearn(learnTarget_);
  else if (std::string(text) == "Forget") learnTarget_->forgetMidiController();
}
