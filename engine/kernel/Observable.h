// Observable, Observer, Changeable and the notification codes every engine object uses.
#pragma once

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
class Observable {
 public:
  Observable() = default;
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;
  // Releases the list silently; classes that announce their end send code 7 themselves.
  virtual ~Observable() = default;

  void addObserver(Observer* observer);
  void removeObserver(Observer* observer);  // first occurrence only
  // While holding, only the last code is remembered; ending the hold sends it once.
  void notify(int code);
  void setHolding(bool hold);

  bool isHolding() const { return holding_; }
  bool isPending() const { return pending_; }
  int getPendingCode() const { return pendingCode_; }
  const std::vector<Observer*>& getObservers() const { return observers_; }

 private:
  std::vector<Observer*> observers_;
  bool holding_ = false;
  bool pending_ = false;
  int pendingCode_ = 0;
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
