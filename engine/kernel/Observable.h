// Observable, Observer, Changeable and the notification codes every engine object uses.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

// Codes passed to Observer::update; no other codes are sent.
namespace NotifyCode {
constexpr int NameChanged = 0;     // a connectable was renamed
constexpr int ValueChanged = 1;    // a value or content changed
constexpr int Publication = 4;     // a front-panel object changed what it publishes
constexpr int EffectLoaded = 5;    // an effect file was loaded into a compound
constexpr int Destroyed = 7;       // the object is going away; drop the pointer
constexpr int PresetsApplied = 8;  // presets, preset texts or the selected preset changed
constexpr int MidiLearned = 9;     // a pending MIDI learn completed
constexpr int ProgramChanged = 10; // the current program index changed
constexpr int Editor = 11;         // reserved for the editor's own observables
constexpr int EngineChange = 12;   // the engine changed a value itself; report it to the host
}  // namespace NotifyCode

class Observable;

class Observer {
 public:
  virtual ~Observer() = default;
  virtual void update(Observable* source, int code) = 0;
};

// Synchronous change notification. Observers are not owned; order of registration is
// order of notification and an observer may be listed more than once.
//
// Any thread may notify (parameters change on the audio thread too) while the GUI
// thread adds and removes observers. The list is copied on write and published through
// an atomic pointer; a notifier never locks, waits or allocates. A notifier announces
// itself in one of two reader counters chosen by an epoch. A writer swaps the list under
// a short lock, then, without the lock, moves the epoch on and waits until the counter
// of the old epoch is zero before it frees replaced lists and returns. So once
// removeObserver returns, no other thread is still inside a walk that can reach the
// removed observer, and the observer may go.
// A writer called from inside any walk on its own thread (an observer's update, on the
// audio thread too) never waits: it only swaps the list; a later writer frees it. A
// waiting writer that finds the epoch before still draining retries until it has.
class Observable {
 public:
  Observable() = default;
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;
  // Releases the list silently; classes that announce their end send code 7 themselves.
  virtual ~Observable();

  void addObserver(Observer* observer);
  void removeObserver(Observer* observer);  // first occurrence only
  // While holding, only the last code is remembered; ending the hold sends it once.
  void notify(int code);
  void setHolding(bool hold);

  bool isHolding() const { return holding_.load(); }
  bool isPending() const { return pending_.load(); }
  int getPendingCode() const { return pendingCode_.load(); }
  std::vector<Observer*> getObservers() const;

  // Threads that walk at once with a place of their own to mark it.
  static constexpr int kWalkerPlaces = 64;

 private:
  using List = std::vector<Observer*>;
  struct Retired {
    List* list;
    unsigned epoch;  // the epoch when it was replaced: walks of later epochs never see it
  };
  // Publishes next; under the writer lock.
  void publish(List* next);
  // Moves the epoch on, waits for the walks of the epoch before it and frees the lists
  // replaced until then. Outside the writer lock, never inside a walk.
  void reclaim();

  std::atomic<List*> list_{nullptr};
  std::atomic<unsigned> epoch_{0};
  std::atomic<int> readers_[2] = {{0}, {0}};
  mutable std::mutex writers_;
  std::vector<Retired> retired_;  // under writers_
  std::atomic<bool> holding_{false};
  std::atomic<bool> pending_{false};
  std::atomic<int> pendingCode_{0};
};

// A change counter: incremented, never reset.
class Changeable {
 public:
  virtual ~Changeable() = default;
  int getChangeCount() const { return changeCount_; }
  void incrementChangeCount() { ++changeCount_; }

 private:
  int changeCount_ = 0;
};
