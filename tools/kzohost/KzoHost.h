// A Kzo host for tests and tools: loads a plug-in library, answers the host
// requests of the contract and drives the instance (open, switch on, MIDI,
// processing in blocks, parameters, chunks, close).
#pragma once

#include "plugin/KzoContract.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

struct ChannelStats {
  float peak = 0.0f;
  double sumSquares = 0.0;
  double sum = 0.0;
};

class KzoHost {
 public:
  // Log lines (events and automation from the plug-in, requests when logRequests) go to log.
  explicit KzoHost(std::ostream& log);
  ~KzoHost();

  KzoHost(const KzoHost&) = delete;
  KzoHost& operator=(const KzoHost&) = delete;

  enum class LoadResult { Loaded, LibraryNotLoaded, NoEntry, EntryAnsweredNull, BadMagic };
  // Loads the library and calls its entry ("KzoPluginMain", else "main").
  LoadResult load(const std::string& path, std::string& error);
  // Closes the instance (opcode 1) when one is open, then unloads the library.
  void unload();
  bool close();
  // Unloads the library with the instance open (a scanner's timeout, a host's error path): the
  // instance is forgotten, not closed. Answers whether the library is still mapped after.
  bool unloadWithoutClose();

  KzoEffectRecord* record() const { return record_; }
  intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f);

  void setSampleRate(float rate);
  void setBlockSize(int32_t frames);
  void setTempo(double bpm) { tempo_ = bpm; }
  void setPlaying(bool playing) { playing_ = playing; }
  // The song position in frames from time zero; it moves while playing.
  double position() const { return position_; }
  void setPosition(double frames) { position_ = frames; }
  // false: the time record says the host has no transport (as the standalone player's does).
  void setHasTransport(bool has) { hasTransport_ = has; }
  // What request 23 answers (kzo::kProcessLevelOffline while rendering offline; 0 by default).
  // Any thread.
  void setProcessLevel(intptr_t level) { processLevel_.store(level); }
  // What request 23 answers on the calling thread from now on, over setProcessLevel's (a host
  // that tells its audio, user-interface and export threads apart), until
  // clearThreadProcessLevel there; false when kThreadLevels threads have one already.
  bool setThreadProcessLevel(intptr_t level);
  void clearThreadProcessLevel();
  void setMeter(int32_t numerator, int32_t denominator);
  // From song frame `frame` on, the tempo and meter are these (a meter change on a bar line):
  // the quarters are summed call by call, a call is split at a change, and bars count from
  // the last meter change. The tempo and meter set above hold before the first change.
  void addTimeChange(double frame, double bpm, int32_t numerator, int32_t denominator);
  void clearTimeChanges() { changes_.clear(); }
  // The quarters at a song frame, and the song frame of a quarter, by the changes.
  double quarterAt(double frame) const;
  double frameAtQuarter(double quarter) const;
  // Queues an event at a frame counted from the start of the next process call.
  void queueMidi(int32_t frame, unsigned char status, unsigned char data1, unsigned char data2);
  // Processes frames in blocks of the block size (the last one may be shorter).
  // Answers the number of blocks; stats get one entry per output channel.
  int process(int32_t frames, std::vector<ChannelStats>& stats);

  void setParameter(int32_t index, float value);
  float getParameter(int32_t index);
  // Chunks: opcode 23 into a byte vector, opcode 24 from one.
  bool readChunk(bool programOnly, std::vector<unsigned char>& data);
  intptr_t restoreChunk(bool programOnly, std::vector<unsigned char>& data);

  // While capturing, process keeps every output sample (one vector per output).
  void setCapture(bool on) { capture_ = on; }
  const std::vector<std::vector<float>>& captured() const { return captured_; }
  void clearCapture() { captured_.clear(); }

  void setLogRequests(bool on) { logRequests_ = on; }
  // Called with every Automate, BeginEdit and EndEdit, on the thread the plug-in makes it,
  // before the host logs it (as a host that draws or records the lane on its own thread).
  using EditHook = std::function<void(int32_t opcode, int32_t index, float value)>;
  void setEditHook(EditHook hook) { editHook_ = std::move(hook); }
  // Called with every other request's opcode, on the thread the plug-in makes it, before the
  // host answers it (a host that does its own work there).
  using RequestHook = std::function<void(int32_t opcode)>;
  void setRequestHook(RequestHook hook) { requestHook_ = std::move(hook); }
  bool wantsEvents() const { return wantsEvents_; }
  bool wantsIdle() const { return wantsIdle_; }
  const std::vector<KzoMidiEvent>& eventsFromPlugin() const { return eventsFromPlugin_; }
  const KzoTimeInfo& timeInfo() const { return time_; }

  // ---- the plug-in's editor in a top-level window of the host ----
  // Opcode 13 for the size, a window of that client size, opcode 14 with it. False when
  // the plug-in has no editor or does not open.
  bool openEditor(int32_t& width, int32_t& height);
  // Pumps messages and sends opcode 19 every 20 ms for ms milliseconds.
  void idleEditor(int32_t ms);
  // Opcode 15; the window stays for the next open (Wine takes long over every top-level
  // window that goes) until the host unloads.
  void closeEditor();
  void destroyEditorWindow();
  bool editorOpen() const { return editorOpen_; }
  // The plug-in's own window inside the host's (null while closed).
  void* editorChild() const;
  // Window messages to the plug-in's window: a click, a left-button drag in steps, a key.
  bool clickEditor(int32_t x, int32_t y, bool right);
  bool dragEditor(int32_t x, int32_t y, int32_t dx, int32_t dy);
  bool keyEditor(int32_t virtualKey);
  // The editor window's client area as a 32-bit PNG.
  bool shootEditor(const std::string& path);
  // Whether request 15 (size the window) is granted; granted by default.
  void setResizeAllowed(bool allowed) { resizeAllowed_ = allowed; }
  // The client size of the editor window.
  bool editorSize(int32_t& width, int32_t& height) const;

  // The body of the host callback.
  intptr_t answer(KzoEffectRecord* record, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                  float opt);

 private:
  struct QueuedEvent {
    int32_t frame;
    KzoMidiEvent event;
  };
  void updateTime();
  struct TimeChange {
    double frame;
    double bpm;
    int32_t numerator;
    int32_t denominator;
  };
  // The change in effect at a song frame (the set tempo and meter from 0 before the first).
  TimeChange changeAt(double frame) const;

  std::ostream& log_;
  std::mutex answering_;  // requests from several threads write the log and the time one at a time
  EditHook editHook_;
  RequestHook requestHook_;
  void* library_ = nullptr;
  KzoEffectRecord* record_ = nullptr;
  std::string folder_;
  float sampleRate_ = 44100.0f;
  int32_t blockSize_ = 512;
  double tempo_ = 120.0;
  bool playing_ = false;
  bool hasTransport_ = true;
  std::atomic<intptr_t> processLevel_{0};
  static constexpr int kThreadLevels = 64;
  std::atomic<uint32_t> levelThreads_[kThreadLevels] = {};  // 0: a free place
  std::atomic<intptr_t> threadLevels_[kThreadLevels] = {};
  int32_t meterNumerator_ = 4;
  int32_t meterDenominator_ = 4;
  double position_ = 0.0;  // frames since time zero; moves while playing
  std::vector<TimeChange> changes_;  // by frame
  KzoTimeInfo time_{};
  std::vector<QueuedEvent> queue_;
  std::vector<KzoMidiEvent> eventsFromPlugin_;
  bool wantsEvents_ = false;
  bool wantsIdle_ = false;
  bool logRequests_ = false;
  bool capture_ = false;
  void* editorWindow_ = nullptr;  // HWND
  bool editorOpen_ = false;
  bool resizeAllowed_ = true;
  std::vector<std::vector<float>> captured_;
};

// Writes two channels as a 16-bit PCM WAV file (samples clipped to -1..1).
bool writeWavFile(const std::string& path, const std::vector<float>& left,
                  const std::vector<float>& right, int sampleRate);

// Writes 8-bit RGBA rows (top row first) as a PNG file.
bool writePngFile(const std::string& path, const std::vector<unsigned char>& rgba, int width, int height);
// The pixels of a device context's area (dc: an HDC, lent) as 8-bit RGBA rows, top row first.
bool readDcPixels(void* dc, int x, int y, int width, int height, std::vector<unsigned char>& rgba);

// Stores the plug-in's content folder as "InstallDir" under its registry key
// (HKEY_CURRENT_USER\SOFTWARE\Quorvanix\Rhyvex 3).
bool storeInstallDir(const std::string& folder);

// Live GDI objects of this process: GetGuiResources where it answers, else (Wine answers
// 0) a scan of the GDI handle table, each slot asked for its object type.
int countGdiObjects();
// Windows of this process: the top-level ones and all their descendants.
int countProcessWindows();

// Text of a four-character constant, e.g. "KzoP".
std::string fourCCText(int32_t value);
