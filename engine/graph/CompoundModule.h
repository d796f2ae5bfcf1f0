// CompoundModule: a module that holds a graph of modules. The root compound (no owner)
// also owns the engine-wide state and turns host blocks of any size into 128-frame
// engine blocks.
#pragma once

#include "engine/content/GraphicalObjects.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Observable.h"
#include "engine/presets/EngineMessages.h"
#include "engine/presets/MidiDispatch.h"
#include "engine/presets/Preset.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ADspConnectable;
class ControlParam;
class GraphInput;
class GraphOutputBus;
class GraphOutputRouter;
class KzoEffectBase;
class MidiReceiver;
class ParamTweaks;
class StringParam;
class MidiEvent;

// A user-preset folder named by an effect file.
struct UserPresetFolder {
  std::string folder;
  std::string extension;
  bool applyToAll = false;
};

class CompoundModule : public ADspModule, public Observer {
 public:
  static constexpr int kTypeId = 20002;
  static constexpr int kBlockFrames = 128;

  // Without owner this is the root: it makes the clocks and the host time record.
  CompoundModule(int typeId, std::string name, unsigned sampleRate, CompoundModule* owner,
                 KzoEffectBase* plugin = nullptr);
  ~CompoundModule() override;

  // module slots
  void setSampleRate(unsigned rate) override;  // ignored without children
  void processBlock(int frames) override;      // runs the root's per-block list
  void onTimer() override;
  bool hasPendingLoad() const override;  // any module of the graph below
  void onEffectLoaded() override;
  void reset() override;  // ignored without children
  void rearm() override;
  void update(Observable* source, int code) override;

  // graph
  // Takes ownership; appends to the children and, for a block-processing module, to the
  // root's per-block list; makes the module's tweak entries and rebuilds the outer pins.
  void addModule(ADspModule* module);
  // Deletes the module after dropping its tweak entries and per-block registration.
  void removeModule(ADspModule* module);
  // Creates a module by type id through the module factory and adds it; null when the
  // factory cannot make the id.
  ADspModule* addModuleOfType(int typeId);
  void clearModules();
  const std::vector<ADspModule*>& getChildren() const { return children_; }
  int getModuleCount() const { return static_cast<int>(children_.size()); }
  ADspModule* findModule(const std::string& name) const;  // first child by name
  // The root's per-block list (empty in nested compounds).
  const std::vector<ADspModule*>& getPerBlockList() const { return perBlockList_; }
  // The modules of the per-block list the next block's walk asks, while no wake comes.
  size_t getAwakeCount() const { return awakeCount_; }
  void removeFromPerBlockList(ADspModule* module);  // first occurrence, on the root

  // The root compound of this graph (this for the root).
  CompoundModule* getRootCompound();
  bool isRoot() const { return getOwner() == nullptr; }

  ADspModule* findInputModule() const;
  ADspModule* findMultiChannelOut() const;
  void findInOut();
  ADspModule* getInputModule() const { return inputModule_; }
  ADspModule* getOutputRouter() const { return outputRouter_; }

  // Appends this compound unless one of the same name is listed, then recurses into
  // child compounds.
  void collectCompoundModules(std::vector<CompoundModule*>& list);
  // Every module of every compound collected from this one.
  std::vector<ADspModule*> collectAllModules();
  std::vector<ADspParam*> collectParams(bool deep);
  // Every parameter the graph below holds, for sizing lists that must not grow later.
  size_t countGraphParams() const;

  // The outer face: pins of terminators, routers and input modules and the exposed
  // connectables of the children, and child parameters whose views are enabled.
  void updateExposedPins();
  // Holds this compound's face while many modules arrive (a reader adding a whole graph):
  // addModule and publication changes leave it alone, and the end of the outermost hold
  // brings it up to date once instead of once for every module.
  class FaceUpdateHold {
   public:
    explicit FaceUpdateHold(CompoundModule& compound);
    ~FaceUpdateHold();
    FaceUpdateHold(const FaceUpdateHold&) = delete;
    FaceUpdateHold& operator=(const FaceUpdateHold&) = delete;

   private:
    CompoundModule& compound_;
  };
  // updateExposedPins of every compound of the tree and of this one's owners.
  void refreshExposedPins();
  void setExposed(ADspConnectable* connectable, bool on);
  bool isExposed(const ADspConnectable* connectable) const;
  const std::vector<ADspConnectable*>& getExposed() const { return exposed_; }

  // MIDI (lists live on the root)
  void addMidiReceiver(MidiReceiver* receiver);
  void removeMidiReceiver(MidiReceiver* receiver);  // first occurrence
  std::vector<MidiReceiver*> getMidiReceivers() const;
  // Every receiver of the root ends its held notes (switching off).
  void endAllNotes();
  void startMidiLearn(ADspParam* param);
  bool isLearnPending() const;
  ADspParam* getLearnTarget() const;
  // Outgoing events for the host; not owned.
  void addMidiEvent(MidiEvent* event);
  std::vector<MidiEvent*> getMidiOutEvents() const;
  void clearMidiOutEvents();
  // The root's outgoing list itself, for the audio thread (no copy). addMidiEvent drops
  // events once the list's reserved room is full instead of allocating.
  const std::vector<MidiEvent*>& getMidiOutEventList() const;
  // Controllers to every receiver that accepts them and to the learned parameters, pitch
  // bend to every receiver that accepts notes, a note to the first that takes it (then a
  // forced pass). channel: the routing channel receivers are asked about. No allocation
  // (CompoundMidi.cpp).
  MidiTakers dispatchMidiEvent(int status, int data1, int data2, int deltaFrames, int channel);
  // A host's event, dispatched when the engine runs the block that holds its frame, so it
  // sounds the engine's 128-frame delay after that frame for any host block size or split.
  // frameInCall counts from the start of the next host call (clamped into that call).
  // Audio thread, no allocation; false when the queue is full or not sized yet (dropped).
  bool queueMidiEvent(int status, int data1, int data2, int frameInCall, int channel);
  int getQueuedMidiCount() const;

  // root state
  HostTimeInfo* getHostTimeInfo() const { return ADspModule::getHostTimeInfo(); }
  int getOutputCount() const;  // host channels, from HostTimeInfo
  void setActive(bool on);
  bool isActive() const { return isRootActive(); }
  bool isBusy() const { return busy_.load(std::memory_order_acquire); }
  // The hand-over of the graph's structure (root). setBusy(true) returns once no audio
  // call (process, MIDI dispatch) is inside the graph; until setBusy(false) every audio
  // call bypasses it. Only the changing thread waits, for at most the rest of one call.
  void setBusy(bool busy);
  KzoEffectBase* getPlugin() const { return plugin_; }

  // block processing (root)
  // Host input of `frames` frames in, `frames` frames of every output channel out,
  // 128 frames later. outputs holds getOutputCount() arrays, cleared by the caller.
  bool process(const float* inL, const float* inR, float** outputs, int frames, bool noCopy);
  // The next process() is the part at `start` of a host call of `frames` frames (a caller
  // that splits the host's call); without it a process() call is a whole host call.
  void setHostCallPart(int start, int frames) { nextPartStart_ = start; nextCallFrames_ = frames; }
  // The frames of the host's next call or part that the blocks have rendered already (the
  // carry): the next block's output starts that far into it, and a part of at most 128
  // frames more runs that block alone. None before a fresh start.
  int framesRenderedAhead() const noexcept { return fifoResetPending_ && !streamRunning_ ? 0 : carryCount_; }
  // While a block runs: the host-call frame at which the block's output begins (the
  // engine's delay included), and the host call's length; 0, 0 outside process().
  int getBlockFrameInCall() const { return const_cast<CompoundModule*>(this)->getRootCompound()->blockFrameInCall_; }
  int getCallFrames() const { return const_cast<CompoundModule*>(this)->getRootCompound()->callFrames_; }
  // Frames the FIFO held before the current part: the MIDI of its blocks lags the call's first
  // frame by that much (HostTimeInfo::midiLagFrames gives the lag behind a block's position).
  int getBlockMidiLag() const { return const_cast<CompoundModule*>(this)->getRootCompound()->blockMidiLag_; }
  // (Re)sizes the work, FIFO and channel buffers for HostTimeInfo's maximum block size.
  void allocateBlockBuffers();
  void ensureOutputBus(bool create, int channels);
  // Off the audio thread (block size, switch-on, a graph loaded or edited): the bus the
  // router's channels leave through, made here so that no block has to make it.
  void prepareOutputBus();
  ADspModule* getOutputBus() const { return outputBusModule_.get(); }

  // The output bus family: made by the module library for 2..24 channels.
  using OutputBusCreator = ADspModule* (*)(int channels);
  static void setOutputBusCreator(OutputBusCreator creator);

  // The module factory's creator for nested compounds (type 20002).
  static ADspModule* create(int typeId, const std::string& name, unsigned sampleRate,
                            CompoundModule* owner);

  // effect and editor
  const std::string& getEffectName() const { return effectName_; }
  void setEffectName(const std::string& name) { effectName_ = name; }
  const std::string& getDescription() const { return description_; }
  void setDescription(const std::string& text) { description_ = text; }
  std::string getBackgroundName() const;
  void setBackgroundName(const std::string& name) { backgroundName_ = name; }
  int getEditorWidth() const { return editorWidth_; }
  int getEditorHeight() const { return editorHeight_; }
  void setEditorWidth(int w) { editorWidth_ = w; }
  void setEditorHeight(int h) { editorHeight_ = h; }
  int getEditorValue() const { return editorValue_; }
  void setEditorValue(int v) { editorValue_ = v; }
  bool getPanelFlag() const { return panelFlag_; }
  void setPanelFlag(bool on) { panelFlag_ = on; }
  int getSelectedPresetIndex() const { return selectedPreset_; }
  void setSelectedPreset(int index);  // notifies code 8
  int getCurrentProgram() const { return currentProgram_; }
  void setCurrentProgram(int index);  // notifies code 10
  int getFileVersion() const { return fileVersion_; }
  void setFileVersion(int version) { fileVersion_ = version; }
  void addUserPresetFolder(const std::string& folder, const std::string& extension,
                           bool applyToAll);
  const std::vector<UserPresetFolder>& getUserPresetFolders() const { return userPresetFolders_; }

  // effect files (EffectFile.cpp)
  // Fills the compound from an effect file of the content archives (".enc" anywhere in the
  // name: enciphered). Writes a message into error on failure; never clears it.
  bool openEffect(std::string name, std::string& error);
  // The readers of versions 3, 4 to 7 and 8: the named section of a whole effect text.
  bool readEffectV3(const std::string& text, std::string section, std::string& error);
  bool readEffectV4(const std::string& text, std::string section, std::string& error);
  bool readEffectV8(const std::string& text, std::string section, std::string& error);
  // A new child by type id, added to this compound; a compound (20002) given a file name
  // opens it first. Null when the factory lacks the type or the file can't be read.
  ADspModule* createModule(int typeId, const char* fileName, std::string& error);
  // The same, with a new compound filled from a section of text by the reader of this
  // compound's effect version.
  ADspModule* createModuleFromText(int typeId, const std::string& text,
                                   const std::string& section, std::string& error);

  // version trace (root)
  void addVersionTrace(int version);  // once each
  // Each of versions not held yet, in order; linear in their count (a chunk may carry many).
  void addVersionTraces(const std::vector<int>& versions);
  std::vector<int> getVersionTrace() const;
  void clearVersionTrace();

  // presets and programs (CompoundPresets.cpp, CompoundPrograms.cpp)
  // "Current Preset": every parameter of collectParams(true), the user-sample texts and
  // the compounds' preset selections.
  CmPreset capturePreset();
  CmPreset capturePresetFiltered(const std::vector<std::string>& excludedNames);
  CmPreset captureRequestedPreset(const std::vector<ADspParam*>& params);
  void updatePreset(CmPreset& preset);  // records the compounds' preset selections
  void applyPreset(const CmPreset& preset);
  // The preset's numeric values, as one value set: the values of modules that set other
  // modules' values (ADspModule::setsOtherValues) first, again until none moves; then the
  // others, again while one set after it moved one before (a few rounds at most), so the
  // preset's own values are what stays. Icons keep out: their targets have their own
  // entries. With learn, each entry's MIDI controller is learned or forgotten.
  void applyParamEntries(const CmPreset& preset, bool learn);
  void applyPresetCopy(const CmPreset& preset);
  void applyPresetByIndex(int index);
  CmPreset adaptPreset(const CmPreset& preset);
  bool matchPresetOwner(const CmPreset& preset, CmPreset& out) const;
  // Pairs the given numeric entries with the current parameters by position.
  bool translatePreset(const CmPreset& given, CmPreset& out);
  // Prepares a preset of the graph for one compound of it: taken over by owner name,
  // adapted and translated to the compound's parameters. False, preset unchanged, when
  // it does not fit the compound.
  static bool applyPresetToCompound(CompoundModule& compound, CmPreset& preset);
  // Stores a copy in place of the last stored preset of that name, else at the end.
  void storePreset(const CmPreset& preset);
  // The compound keeps copies.
  void addPreset(const CmPreset& preset);
  void addPreset(CmPreset&& preset);  // takes the entries over
  void insertPreset(int index, const CmPreset& preset);
  std::vector<CmPreset*> getPresetList() const;
  int getPresetCount() const { return static_cast<int>(presets_.size()); }
  CmPreset* getPreset(int index) const;  // null outside the list
  // Takes the entry out of the list and hands the preset to the caller (null outside).
  std::unique_ptr<CmPreset> removePresetAt(int index);
  CmPreset* getSelectedPreset() const;  // null without presets or selection
  CmPreset& getDefaultPreset() { return defaultPreset_; }
  void storeDefaultPreset();
  // Index of the last preset of the list named like the given one.
  static bool findPresetIndex(const std::vector<CmPreset*>& list, const CmPreset& preset,
                              int& index);
  void captureValues(CmPreset& preset);
  void captureSampleEntries(CmPreset& preset);
  bool paramDiffersFromPreset(const CmPreset& preset, ADspParam* param) const;
  std::vector<StringParam*> collectUserSampleParams();
  void applyStringEntries(const CmPreset& preset);
  // Missing files are reported through postMessage ("RX3 - Missing Sample").
  void applySampleEntries(const CmPreset& preset);

  // The text block of a preset (host chunks, user preset files): the bytes including
  // the final NUL.
  std::vector<char> writePreset(const CmPreset& preset, bool withEditorValue);
  CmPreset readPreset(const char* block, int size, std::string& firstLine, bool withEditorValue);
  // One block read whole or not at all: every line ended, every count and number whole,
  // the version trace complete, then the block's NUL or the end of the data. used: bytes
  // taken, the NUL included; trace: the block's versions; editorValue: its editor value
  // when it has one. False leaves every output as it was.
  static bool readWholePreset(const char* block, int size, bool withEditorValue,
                              CmPreset& preset, int& used, std::vector<int>& trace,
                              int& editorValue);
  // Whether readWholePreset would read the block, by the same scan, keeping nothing and
  // allocating nothing (any thread). used: bytes it would take; newestVersion: raised to the
  // newest version of the block's trace. False leaves both as they were.
  static bool checkWholePreset(const char* block, int size, bool withEditorValue, int& used,
                               int& newestVersion);

  // A host's chunk: `blocks` such blocks back to back (a program chunk: one, with the
  // editor value; a bank: one a program slot, without), then nothing but NULs up to `size`.
  struct ChunkBlock {
    CmPreset preset;
    std::vector<int> trace;
  };
  // Whether readPresetChunk reads the chunk, by the same scans, keeping and allocating
  // nothing (any thread). newestVersion: raised to the newest version of the blocks' traces.
  // False leaves it as it was.
  static bool checkPresetChunk(const char* data, int size, int blocks, bool withEditorValue,
                               int& newestVersion);
  // The value of the first block's last entry named `name`, by the same scan, keeping and
  // allocating nothing (any thread); false when the block does not read whole or has none.
  static bool firstBlockValue(const char* data, int size, bool withEditorValue, std::string_view name, float& value);
  // The chunk read whole or not at all: `read` receives its blocks, `editorValue` the editor
  // value of the last block that has one. False leaves both as they were.
  static bool readPresetChunk(const char* data, int size, int blocks, bool withEditorValue,
                              std::vector<ChunkBlock>& read, int& editorValue);

  // messages for the user (kept by the root)
  void postMessage(const std::string& caption, const std::string& text);
  EngineMessages& getMessages();

  // parameter views (CompoundEdit.cpp)
  void setParamViews(ADspConnectable* c, bool on, const std::vector<int>& views);
  std::vector<int> getParamViews(const ADspConnectable* c) const;  // ascending keys

  // tweak map
  // The entry of a connectable, or null. The compound owns the entries.
  ParamTweaks* getParamTweaks(const ADspConnectable* c) const;
  // Replaces (and deletes) an existing entry; the compound observes the new one.
  void setParamTweaks(ADspConnectable* c, ParamTweaks* tweaks);
  void removeParamTweaks(ADspConnectable* c);  // deletes the entry
  const std::map<ADspConnectable*, ParamTweaks*>& getTweakMap() const { return tweakMap_; }

  bool hasParamTweaks(const ADspConnectable* c) const;
  void setParamHasTooltip(const ADspConnectable* c, bool on);
  bool getParamHasTooltip(const ADspConnectable* c) const;
  void setParamTooltip(const ADspConnectable* c, const std::string& text);
  std::string getParamTooltip(const ADspConnectable* c) const;
  bool getParamTweaksFlag(const ADspConnectable* c) const;  // has colour
  VTLRGBColor* getParamColour(const ADspConnectable* c) const;  // entry required
  int getParamHostValueA(const ADspConnectable* c) const;
  void setParamHostValueA(const ADspConnectable* c, int v);
  int getParamHostValueB(const ADspConnectable* c) const;
  void setParamHostValueB(const ADspConnectable* c, int v);
  void setParamKnobBitmap(const ADspConnectable* c, const std::string& name);
  bool getParamKnobFlagA(const ADspConnectable* c) const;
  void setParamKnobFlagA(const ADspConnectable* c, bool on);
  bool getParamKnobFlagB(const ADspConnectable* c) const;
  void setParamKnobFlagB(const ADspConnectable* c, bool on);
  int getParamTweakMode(const ADspConnectable* c) const;
  void setParamTweakMode(const ADspConnectable* c, int mode);
  std::string getParamViewBitmap(const ADspConnectable* c, int key) const;
  void setParamViewBitmap(const ADspConnectable* c, int key, const std::string& name);
  int getParamViewX(const ADspConnectable* c, int key) const;
  int getParamViewY(const ADspConnectable* c, int key) const;
  void setParamViewX(const ADspConnectable* c, int value, int key);
  void setParamViewY(const ADspConnectable* c, int value, int key);
  int getParamViewSecondX(const ADspConnectable* c, int key) const;
  int getParamViewSecondY(const ADspConnectable* c, int key) const;
  void setParamViewSecondX(const ADspConnectable* c, int value, int key);
  void setParamViewSecondY(const ADspConnectable* c, int value, int key);
  int getParamViewThirdX(const ADspConnectable* c, int key) const;
  int getParamViewThirdY(const ADspConnectable* c, int key) const;
  void setParamViewThirdX(const ADspConnectable* c, int value, int key);
  void setParamViewThirdY(const ADspConnectable* c, int value, int key);
  void addParamPlace(const ADspConnectable* c, int x, int y, int page, int kind);
  bool hasParamPlace(const ADspConnectable* c, int page, int x, int y) const;
  bool collectParamPlaces(const ADspConnectable* c, int page, int x, int y,
                          std::vector<GraphicalImage*>& out) const;
  bool getParamPlaces(const ADspConnectable* c, std::vector<GraphicalImage*>& out) const;
  bool hasParamPlaceOfKind(const ADspConnectable* c, int page, int x, int y, int kind) const;

  // icons
  // Appends the binding (owned) and binds it.
  void addIconBinding(IconBinding* binding);
  void bindIcon(IconBinding& binding);
  std::vector<IconBinding*> getIconList() const;
  // Keeps a parameter the compound's front panel made (an icon's control) until the
  // compound goes.
  void adoptParam(std::unique_ptr<ADspParam> param);

  // front-panel lists (the compound owns the descriptors; gets are unchecked)
  int getSaveDialogCount() const { return count(saveDialogs_); }
  GraphicalSaveDialog* getSaveDialog(int i) const { return saveDialogs_[i].get(); }
  void addSaveDialog(GraphicalSaveDialog* d) { saveDialogs_.emplace_back(d); }
  int getFileSelectorCount() const { return count(fileSelectors_); }
  GraphicalFileSelector* getFileSelector(int i) const { return fileSelectors_[i].get(); }
  void addFileSelector(GraphicalFileSelector* d) { fileSelectors_.emplace_back(d); }
  int getOverlayCount() const { return count(overlays_); }
  OverlayImageInfo* getOverlay(int i) const { return overlays_[i].get(); }
  void addOverlay(OverlayImageInfo* d) { overlays_.emplace_back(d); }
  int getHotSpotCount() const { return count(hotSpots_); }
  GraphicalHotSpot* getHotSpot(int i) const { return hotSpots_[i].get(); }
  void addHotSpot(GraphicalHotSpot* d) { hotSpots_.emplace_back(d); }
  int getHotSpotParamCount() const { return count(hotSpotParams_); }
  GraphicalHotSpot* getHotSpotParam(int i) const { return hotSpotParams_[i].get(); }
  void addHotSpotParam(GraphicalHotSpot* d) { hotSpotParams_.emplace_back(d); }
  void addViewGroup(GraphicalBackground* d) { viewGroups_.emplace_back(d); }
  std::vector<GraphicalBackground*> getViewGroups() const { return raw(viewGroups_); }
  void clearViewGroups() { viewGroups_.clear(); }
  int getBendySliderContainerCount() const { return count(bendySliders_); }
  GraphicalBendySliderContainer* getBendySliderContainer(int i) const { return bendySliders_[i].get(); }
  void addBendySliderContainer(GraphicalBendySliderContainer* d) { bendySliders_.emplace_back(d); }
  int getMultiParamCount() const { return count(multiParams_); }
  GraphicalMultiParam* getMultiParam(int i) const { return multiParams_[i].get(); }
  void addMultiParam(GraphicalMultiParam* d) { multiParams_.emplace_back(d); }
  int getWebsiteCount() const { return count(websites_); }
  GraphicalWebsite* getWebsite(int i) const { return websites_[i].get(); }
  void addWebsite(GraphicalWebsite* d) { websites_.emplace_back(d); }
  int getHotSpotStopperCount() const { return count(hotSpotStoppers_); }
  GraphicalHotSpot* getHotSpotStopper(int i) const { return hotSpotStoppers_[i].get(); }
  void addHotSpotStopper(GraphicalHotSpot* d) { hotSpotStoppers_.emplace_back(d); }
  int getHotSpotPartnerCount() const { return count(hotSpotPartners_); }
  GraphicalHotSpot* getHotSpotPartner(int i) const { return hotSpotPartners_[i].get(); }
  void addHotSpotPartner(GraphicalHotSpot* d) { hotSpotPartners_.emplace_back(d); }
  int getOptionMenuCount() const { return count(optionMenus_); }
  GraphicalImage* getOptionMenu(int i) const { return optionMenus_[i].get(); }
  void addOptionMenu(GraphicalImage* d) { optionMenus_.emplace_back(d); }
  void addSyncObject(GraphicalImage* d) { syncObjects_.emplace_back(d); }
  int getImageCount() const { return count(images_); }
  GraphicalOffset* getImage(int i) const { return images_[i].get(); }
  void addImage(GraphicalOffset* d) { images_.emplace_back(d); }
  int getTimeTextFieldCount() const { return count(timeTextFields_); }
  GraphicalTextField* getTimeTextField(int i) const { return timeTextFields_[i].get(); }
  void addTimeTextField(GraphicalTextField* d) { timeTextFields_.emplace_back(d); }
  int getTextFieldCount() const { return count(textFields_); }
  GraphicalTextField* getTextField(int i) const { return textFields_[i].get(); }
  void addTextField(GraphicalTextField* d) { textFields_.emplace_back(d); }
  int getCopyPasteButtonCount() const { return count(copyPasteButtons_); }
  GraphicalCopyPasteButton* getCopyPasteButton(int i) const { return copyPasteButtons_[i].get(); }
  void addCopyPasteButton(GraphicalCopyPasteButton* d) { copyPasteButtons_.emplace_back(d); }
  int getAboutScreenCount() const { return count(aboutScreens_); }
  GraphicalAboutScreen* getAboutScreen(int i) const { return aboutScreens_[i].get(); }
  void addAboutScreen(GraphicalAboutScreen* d) { aboutScreens_.emplace_back(d); }
  // Read directly by the editor.
  const std::vector<std::unique_ptr<GraphicalMemoryButton>>& getMemoryButtons() const { return memoryButtons_; }
  void addMemoryButton(GraphicalMemoryButton* d) { memoryButtons_.emplace_back(d); }
  const std::vector<std::unique_ptr<GraphicalImage>>& getMemoryCopyButtons() const { return memoryCopyButtons_; }
  void addMemoryCopyButton(GraphicalImage* d) { memoryCopyButtons_.emplace_back(d); }
  const std::vector<std::unique_ptr<GraphicalImage>>& getSilentMemoryCopyButtons() const { return silentMemoryCopyButtons_; }
  void addSilentMemoryCopyButton(GraphicalImage* d) { silentMemoryCopyButtons_.emplace_back(d); }
  const std::vector<std::unique_ptr<SilentGraphicalMemoryButton>>& getSilentMemoryButtons() const { return silentMemoryButtons_; }
  void addSilentMemoryButton(SilentGraphicalMemoryButton* d) { silentMemoryButtons_.emplace_back(d); }
  int getTooltipEnablerCount() const { return count(tooltipEnablers_); }
  GraphicalImage* getTooltipEnabler(int i) const { return tooltipEnablers_[i].get(); }
  void addTooltipEnabler(GraphicalImage* d) { tooltipEnablers_.emplace_back(d); }
  int getReseterCount() const { return count(reseters_); }
  GraphicalImage* getReseter(int i) const { return reseters_[i].get(); }
  void addReseter(GraphicalImage* d) { reseters_.emplace_back(d); }
  int getPresetMenuCount() const { return count(presetMenus_); }
  GraphicalImage* getPresetMenu(int i) const { return presetMenus_[i].get(); }
  void addPresetMenu(GraphicalImage* d) { presetMenus_.emplace_back(d); }
  bool hasMemorySlotObjects() const { return !memorySlots_.empty(); }
  std::vector<GraphicalImage*> getMemorySlotObjects() const { return raw(memorySlots_); }
  void addMemorySlotObject(int page, int x, int y);
  int getDefaultSaveCount() const { return count(defaultSaves_); }
  GraphicalImage* getDefaultSave(int i) const { return defaultSaves_[i].get(); }
  void addDefaultSave(GraphicalImage* d) { defaultSaves_.emplace_back(d); }

 private:
  static bool hasPlaceOfKind(ParamTweaks* tweaks, int page, int x, int y, int kind);
  template <class T>
  static int count(const std::vector<std::unique_ptr<T>>& v) { return static_cast<int>(v.size()); }
  template <class T>
  static std::vector<T*> raw(const std::vector<std::unique_ptr<T>>& v) {
    std::vector<T*> out;
    out.reserve(v.size());
    for (const auto& p : v) out.push_back(p.get());
    return out;
  }
  bool viewsEnabled(const ADspConnectable* c) const;
  void freeBlockBuffers();
  void perBlockListChanged();  // the walk's positions sized and started afresh
  // One host call of at most the maximum block size, serving outputCount channels.
  void processBlocks(const float* inL, const float* inR, float** outputs, int frames,
                     int outputCount);
  // Without an input module: the FIFO keeps the last `keep` frames of the `before` frames
  // ahead of this part (silence after a restart, else its own) and the part's `frames`.
  void keepFifoTail(const float* inL, const float* inR, int frames, int before, int keep) noexcept;
  // Queued host events: give the waiting ones their stream frame at a host call's start
  // (the call's first frame enters the FIFO at `callStart`), and dispatch those of the
  // block that starts at stream frame blockStart.
  void anchorQueuedMidi(int64_t callStart, int callFrames);
  // Frames of silence a pending restart puts in front of the next call: 128 when the
  // buffers start anew, 0 when it silences what FIFO and carry hold.
  int restartFrames() const noexcept { return fifoResetPending_ && !streamRunning_ ? kBlockFrames : 0; }
  void silenceHeldFrames() noexcept;
  // The host's start: the next call begins the blocks anew at its first frame, 128 silent
  // frames ahead of it as at a switch-on, and the slow ticks count from its first block.
  // What the voices play goes on; the frames rendered for the call but not yet heard and
  // input not yet run are dropped, and host events waiting in the delay play in its first
  // block.
  void restartBlockGrid() noexcept;
  void dispatchQueuedMidi(int64_t blockStart);

  // MIDI and learn state live in EngineRoot; the receiver list and events here (root).
  std::vector<MidiReceiver*> midiReceivers_;
  std::vector<std::unique_ptr<IconBinding>> iconList_;
  std::vector<std::unique_ptr<ADspParam>> ownParams_;
  int selectedPreset_ = -1;
  std::vector<UserPresetFolder> userPresetFolders_;
  bool panelFlag_ = false;
  int fileVersion_ = 0;
  KzoEffectBase* plugin_;
  // Set from the start too, so that FIFO and carry hold 128 frames from the first call.
  bool fifoResetPending_ = true;
  // FIFO and carry hold 128 frames between them since a restart of the buffers; a restart
  // then silences what they hold, which keeps the engine's blocks where they are against
  // the host's calls.
  bool streamRunning_ = false;
  bool resetPending_ = false;
  std::unique_ptr<ADspModule> outputBusModule_;
  GraphOutputBus* outputBus_ = nullptr;

  // Block processing buffers (root); sized by allocateBlockBuffers.
  std::vector<float> workLeft_, workRight_;
  alignas(64) float fifoLeft_[kBlockFrames] = {};
  alignas(64) float fifoRight_[kBlockFrames] = {};
  int fifoCount_ = 0;
  int bufferFrames_ = 0;  // maxBlockSize + 128
  std::vector<std::vector<float>> outputBlockStore_, carryStore_;
  std::vector<float*> outputBlockBuffers_, carryBuffers_;
  int carryCount_ = 0;
  int partStart_ = 0;  // where the running processBlocks call starts in the host call
  int callFrames_ = 0;
  int blockFrameInCall_ = 0;
  int blockMidiLag_ = 0;
  int nextPartStart_ = 0;
  int nextCallFrames_ = 0;
  // Frames that entered the FIFO since the start, the silent 128 of each restart included.
  int64_t streamFrames_ = 0;
  struct QueuedMidi {
    int64_t frame;  // stream frame once anchored, else frame in the next host call
    bool anchored;
    uint8_t status, data1, data2;
    int8_t channel;
  };
  static constexpr size_t kMidiQueueSize = 4096;
  // Sorted by frame (anchored first), equal frames in arrival order; reserved once by
  // allocateBlockBuffers. Entries before midiQueueHead_ are done.
  std::vector<QueuedMidi> midiQueue_;
  size_t midiQueueHead_ = 0;

  std::vector<ADspModule*> children_;
  std::vector<ADspModule*> perBlockList_;
  // The first awakeCount_ entries: the positions in perBlockList_ of the modules not
  // found idle, in list order. An idle module's absence holds while the engine's wake
  // count stays at blockWakesSeen_ (so its own memory is not read every block);
  // awakeAll_ asks for the whole list at the next block. Sized with the list.
  std::vector<uint32_t> awake_;
  uint32_t awakeCount_ = 0;
  bool awakeAll_ = true;
  unsigned blockWakesSeen_ = 0;
  // An audio call into the root (process, MIDI dispatch): counted while it runs, so that
  // setBusy(true) can wait for it to leave; entered() is false while the graph is busy.
  class AudioCall {
   public:
    explicit AudioCall(CompoundModule& root) noexcept;
    ~AudioCall();
    AudioCall(const AudioCall&) = delete;
    AudioCall& operator=(const AudioCall&) = delete;
    bool entered() const { return entered_; }

   private:
    CompoundModule& root_;
    bool entered_;
  };

  std::atomic<bool> busy_{false};
  std::atomic<int> audioCalls_{0};
  bool removingMany_ = false;  // root: clearModules runs; exposed pins wait for its end
  int faceHolds_ = 0;          // FaceUpdateHold scopes open on this compound
  std::string effectName_;
  std::string description_;
  std::map<ADspConnectable*, ParamTweaks*> tweakMap_;
  std::vector<ADspConnectable*> exposed_;
  int editorWidth_ = 500;
  int editorHeight_ = 200;
  int editorValue_ = 0;
  std::string backgroundName_;
  std::vector<int> versionTrace_;
  ADspModule* inputModule_ = nullptr;
  ADspModule* outputRouter_ = nullptr;
  GraphInput* input_ = nullptr;
  GraphOutputRouter* router_ = nullptr;
  // Set by findInOut, cleared when the children change: a graph without an input or
  // router is not searched again every block.
  bool inOutSearched_ = false;
  int currentProgram_ = 0;
  std::vector<std::unique_ptr<CmPreset>> presets_;
  CmPreset defaultPreset_{"Default"};
  EngineMessages messages_;          // root
  MidiDispatchScratch midiScratch_;  // root

  std::vector<MidiEvent*> midiOutEvents_;
  std::vector<std::unique_ptr<GraphicalSaveDialog>> saveDialogs_;
  std::vector<std::unique_ptr<GraphicalFileSelector>> fileSelectors_;
  std::vector<std::unique_ptr<OverlayImageInfo>> overlays_;
  std::vector<std::unique_ptr<GraphicalHotSpot>> hotSpots_;
  std::vector<std::unique_ptr<GraphicalHotSpot>> hotSpotParams_;
  std::vector<std::unique_ptr<GraphicalBackground>> viewGroups_;
  std::vector<std::unique_ptr<GraphicalBendySliderContainer>> bendySliders_;
  std::vector<std::unique_ptr<GraphicalMultiParam>> multiParams_;
  std::vector<std::unique_ptr<GraphicalWebsite>> websites_;
  std::vector<std::unique_ptr<GraphicalHotSpot>> hotSpotStoppers_;
  std::vector<std::unique_ptr<GraphicalHotSpot>> hotSpotPartners_;
  std::vector<std::unique_ptr<GraphicalImage>> optionMenus_;
  std::vector<std::unique_ptr<GraphicalImage>> syncObjects_;
  std::vector<std::unique_ptr<GraphicalOffset>> images_;
  std::vector<std::unique_ptr<GraphicalTextField>> timeTextFields_;
  std::vector<std::unique_ptr<GraphicalTextField>> textFields_;
  std::vector<std::unique_ptr<GraphicalCopyPasteButton>> copyPasteButtons_;
  std::vector<std::unique_ptr<GraphicalAboutScreen>> aboutScreens_;
  std::vector<std::unique_ptr<GraphicalMemoryButton>> memoryButtons_;
  std::vector<std::unique_ptr<GraphicalImage>> memoryCopyButtons_;
  std::vector<std::unique_ptr<GraphicalImage>> silentMemoryCopyButtons_;
  std::vector<std::unique_ptr<GraphicalImage>> tooltipEnablers_;
  std::vector<std::unique_ptr<GraphicalImage>> reseters_;
  std::vector<std::unique_ptr<GraphicalImage>> presetMenus_;
  std::vector<std::unique_ptr<GraphicalImage>> memorySlots_;
  std::vector<std::unique_ptr<GraphicalImage>> defaultSaves_;
  std::vector<std::unique_ptr<SilentGraphicalMemoryButton>> silentMemoryButtons_;
};
