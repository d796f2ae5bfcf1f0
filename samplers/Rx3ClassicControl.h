// Rx3ClassicControl and Rx3Style: the style selection control module. Holds the Classic
// styles of "Styles/styles.txt" and couples the choice of a style's pattern (every Classic
// style player of the graph) with its kit set-up (every kit sampler's slot settings).
#pragma once

#include "engine/kernel/Module.h"
#include "engine/kernel/Observable.h"

#include <array>
#include <atomic>
#include <string>
#include <vector>

class DbFileWrapper;
class EnumParam;

// One style of styles.txt; the lists hold the eight instrument slots' values.
struct Rx3Style {
  std::string displayName;  // with its first "}" shown as "/"
  int tempoLow = 0;
  int tempoHigh = 0;
  std::array<bool, 8> slotMutes{};
  std::array<int, 8> slotKits{};
  std::array<int, 8> slotAmbience{};
  std::array<int, 8> slotVolume{};
  std::array<int, 8> slotPitch{};
  std::array<int, 8> slotDecay{};
  std::array<int, 8> slotVelocity{};
};

class Rx3ClassicControl : public ADspModule, public Observer {
 public:
  static constexpr int kTypeId = 181;
  static constexpr int kMaxStyles = 200;

  Rx3ClassicControl(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner);
  ~Rx3ClassicControl() override;

  // styles.txt from the content archives: at most kMaxStyles styles; lines with fewer
  // numbers than a slot list get neutral values (mute 0, kit 0, 50 for the rest).
  static std::vector<Rx3Style> readStyles();
  // The same from an open file.
  static std::vector<Rx3Style> readStyles(DbFileWrapper& file);
  // The pattern file of a style: its first "/" back to "}", then ".mid".
  static std::string patternFileName(const std::string& displayName);

  bool wantsBlockProcessing() const override { return true; }
  bool setsOtherValues() const override { return true; }
  void processBlock(int) override {}
  void tick(int frames) override;
  // Idle: the "Range" entry of the last style chosen.
  void onTimer() override;
  // "Style", "Kit" and "Linked": each new choice acted on once; any thread.
  void update(Observable* source, int code) override;

  const std::vector<Rx3Style>& getStyles() const { return styles_; }

 private:
  void takeStyle();
  void takeKit();
  void chooseStyle(int index);
  void applyKit(int row);

  std::vector<Rx3Style> styles_;
  // Made once, so a choice on the audio thread allocates nothing.
  std::vector<std::string> fileNames_;
  std::vector<std::string> rangeTexts_;
  std::atomic<int> pendingRange_{-1};
  EnumParam* styleParam_ = nullptr;
  EnumParam* kitParam_ = nullptr;
  EnumParam* rangeParam_ = nullptr;
  EnumParam* linkedParam_ = nullptr;
  int chosenStyle_ = -1;
  int chosenKit_ = -1;
  int linkedIndex_ = 1;
};
