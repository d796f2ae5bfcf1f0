// ModalSection: a modal loop (a message box, a menu, a file or folder dialog) run with none
// of the calling thread's host locks held; ModalLock: such a lock, as its holder lends it.
#pragma once

#include <vector>

// A lock that modal loops let go. Its holder registers it with an Entry for as long as the
// lock's calls may be made.
class ModalLock {
 public:
  struct Held {
    int depth = 0;  // the owner's nested turns
    bool flag = false;  // what the holder keeps of its turn
  };
  // Whether the calling thread holds it.
  virtual bool heldHere() const noexcept = 0;
  // The calling thread, which holds it: lets it go whole, and takes it back as it was.
  virtual Held letGo() = 0;
  virtual void takeBack(const Held& was) = 0;

  class Entry {
   public:
    explicit Entry(ModalLock* lock);  // lent for the entry's life
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    ModalLock* lock_;
  };

 protected:
  ~ModalLock() = default;
};

// While it lives, the calling thread holds none of the registered locks it held when it was
// made: each was let go, so that no other thread waits for the loop, and is taken back, as it
// was, when it ends (unless its entry ended meanwhile). Made and ended on one thread.
class ModalSection {
 public:
  ModalSection();
  ~ModalSection();
  ModalSection(const ModalSection&) = delete;
  ModalSection& operator=(const ModalSection&) = delete;

 private:
  struct Lent {
    ModalLock* lock;
    ModalLock::Held was;
  };
  std::vector<Lent> lent_;
};
