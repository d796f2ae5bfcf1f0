// The style library: the Classic style list, the built-in SA and PA style names, and
// StyleFiles, the pattern files of the style player with their three loaders.
#pragma once

#include "samplers/MidiFile.h"
#include "samplers/PhraseConfig.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kMaxClassicStyles = 200;
constexpr size_t kMaxStyleNameLength = 259;  // a name field of 260 characters
constexpr int kSaStyleCount = 16;
constexpr int kPaStyleCount = 40;

// The ".mid" entries below "C:/RX3/Styles", each from after its first "/"; at most
// kMaxClassicStyles names, longer names skipped. names must hold kMaxClassicStyles.
int listClassicStyles(std::string* names);
// names must hold 16 and 40 entries; entry 0 is "--".
int fillSaStyleNames(std::string* names);
int fillPaStyleNames(std::string* names);

// A config list that never changes once read; shared by everyone who holds it.
using SharedConfigs = std::shared_ptr<const std::vector<PhraseStyleConfig>>;
// The lists of the built-in SA and PA names (buildSaConfigList, buildPaConfigList), read
// from the content once and handed to every later caller while the virtual root stays
// the same; another root reads them anew. Safe from several threads (not the audio
// thread: it may read files and locks).
SharedConfigs sharedSaConfigs();
SharedConfigs sharedPaConfigs();

// The pattern files of one load: the player plays `currentFile`, which points into
// `loopFiles` (or is null). Once published only the audio thread touches it; sets share
// the files a load keeps (released on the GUI thread only).
class ADspModule;

struct StyleFileSet {
  std::vector<std::shared_ptr<MidiFile>> loopFiles;
  std::vector<std::shared_ptr<MidiFile>> fillFiles;
  std::vector<std::shared_ptr<MidiFile>> halfFiles;
  MidiFile* currentFile = nullptr;
};

// The style-file state of a style player. Loaders run on the timer's (GUI) thread: each
// builds a new file set, swings it before anyone plays it, and publishes it in one step.
// The audio thread takes the published set once per block and holds it; a replaced set is
// freed by a later idle call unless the audio thread holds it (sets published and replaced
// while no block ran go at once).
class StyleFiles {
 public:
  StyleFiles();
  ~StyleFiles();
  StyleFiles(const StyleFiles&) = delete;
  StyleFiles& operator=(const StyleFiles&) = delete;

  bool loadClassicStyle(const std::string& name);
  bool loadSaStyle(const std::string& name);
  bool loadPaStyle(const std::string& name);
  // The deferred work of the player's idle slot: Classic, PA, then SA; frees retired sets.
  void loadPendingStyles();
  void clearStyleFiles();
  void clearLoopFiles();

  // Audio thread, at a block start: the set to play in this block (null: nothing loaded).
  StyleFileSet* take();
  // GUI thread: the set published last (what the next block will take).
  const StyleFileSet* published() const { return published_.load(std::memory_order_seq_cst); }
  int retiredCount() const { return static_cast<int>(retired_.size()); }
  // A module (lent) whose blocks are woken when a set is published.
  void setPublishWake(ADspModule* module) { wake_ = module; }
  void freeRetired();

  // Written by the player's parameter handling; read here.
  std::string pendingClassicStyle;
  std::string pendingSaStyle;
  std::string pendingPaStyle;
  std::atomic<bool> styleLoading{false};
  std::atomic<bool> changeAtNextBar{false};
  std::atomic<bool> changeNow{false};
  std::atomic<double> barSize{4.0};
  std::atomic<double> barAnchor{-1.0};
  float shuffle = 0.0f;
  SharedConfigs saConfigs;  // set by SA and PA players; null finds no config
  SharedConfigs paConfigs;

 private:
  // The last record of the style, else the first one (or an empty record).
  static const PhraseStyleConfig& findConfig(const SharedConfigs& list, const std::string& name);
  // current file = the first loop file, swung; then published with a bar of 4 quarter notes.
  void publishLoops(std::unique_ptr<StyleFileSet> set);
  void publish(std::unique_ptr<StyleFileSet> set);
  // A new set sharing the fill and half-time files of the published one.
  std::unique_ptr<StyleFileSet> keepingFills() const;
  void swingCurrent(StyleFileSet& set) const;

  ADspModule* wake_ = nullptr;
  std::atomic<StyleFileSet*> published_{nullptr};
  std::atomic<StyleFileSet*> inUse_{nullptr};  // the set the audio thread took last
  std::vector<std::unique_ptr<StyleFileSet>> retired_;
};
