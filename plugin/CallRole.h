// CallRole, CallRole::Scope, CallRole::Write: what a host call is on its thread (an audio
// thread's or a worker's), decided once where the call enters the plug-in and carried by the
// thread for everything the call does inside, whatever instance of the library an inner call
// reaches; and what a thread did (made an instance, rendered in real time), kept in a slot of
// the thread's own (no heap call, gone with the thread: ids of ended threads are given to new
// ones).
//
// The role, by what the thread is doing when the call enters:
// - inside a process call: real time at level 2, and at 0 on a thread that made no instance (a
//   host that renders on the thread that made it holds that thread for its calls too); offline
//   (4) a worker's; at 1 or 3 real time on a worker, which may take a turn before the block;
// - outside one: a worker on a thread that made an instance (a host's user-interface or loader
//   thread: its real-time threads make none, an open loads content for a good part of a
//   second), on the plug-in's own thread, and at level 1, 3 and 4; an audio thread at 2, and
//   at 0 on a thread whose last process call was in real time.
// An inner call (a read inside a write, a call the host makes from a callback, a call into
// another instance) takes the outer call's role and never asks the host again: a role never
// changes inside a call.
//
// An audio call's write (Write) holds nothing that can wait: a worker that starts waits for
// the writes open at its mark (AudioWriteMeeting). The host callbacks made inside it (an
// engine-made change told as automation) wait for the end of the call's outermost write.
#pragma once

#include "engine/CrossThread.h"
#include "plugin/KzoContract.h"

#include <cstdint>

class CallRole {
 public:
  enum class Role : uint8_t { None, Worker, Audio };

  // ---- what the calling thread did, for the rest of its life; any thread, no heap call ----
  static void markMaker() noexcept;      // it made an instance
  static void markOwnThread() noexcept;  // it is the plug-in's own idle thread
  // It made an instance or is the plug-in's own thread: a worker outside process calls,
  // whatever the host says.
  static bool workerByWhatItDid() noexcept;
  // Its own number, from 1, never given to another thread.
  static uintptr_t threadNumber() noexcept;
  // The thread slots, made on the first instance's open (a worker) before any audio thread asks.
  static void prepare() noexcept;

  // ---- roles by the host's process level (kzo::kProcessLevel*) ----
  // A call outside any process call (see workerByWhatItDid first).
  static bool audioOutsideProcess(intptr_t level) noexcept;
  // A process call in real time (not offline) whose thread is an audio thread: else a worker
  // that renders in real time.
  static bool realTimeRenderer(intptr_t level) noexcept;
  // A process call was entered on the calling thread: offline, or in real time.
  static void markRendered(bool offline) noexcept;

  // The role of the call the calling thread is inside; None outside any.
  static Role current() noexcept;
  // Whether that call is an offline render.
  static bool currentOffline() noexcept;

  class Write;
  // Once entered, for its lifetime, the calling thread's call: the outermost scope gives it
  // its role, an inner one takes that role. Made and ended on one thread, never moved.
  class Scope {
   public:
    Scope() noexcept = default;
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // The thread's call's role, or `role` when the thread is inside none; answers it.
    Role enter(Role role, bool offline = false) noexcept;
    // As enter, with decide() asked only when the thread is inside no call.
    template <class Decide>
    Role enterDeciding(Decide&& decide) {
      if (Scope* outer = outermost()) return take(*outer);
      return enter(decide());
    }
    Role role() const noexcept { return role_; }
    bool offline() const noexcept { return offline_; }

   private:
    friend class CallRole;
    static Scope* outermost() noexcept;
    Role take(const Scope& outer) noexcept;

    bool entered_ = false;
    bool isOutermost_ = false;
    Role role_ = Role::None;
    bool offline_ = false;
    Write* write_ = nullptr;  // the call's outermost open write (outermost scope only)
  };

  // An audio call's write, marked in `windows` for its lifetime (lent: it outlives the write),
  // or unmarked (what it writes marks itself inside it). Host callbacks the calling thread
  // makes meanwhile (holdInWrite) go out as the call's outermost write ends, after the mark:
  // nothing that can wait is made inside a write.
  class Write {
   public:
    Write() noexcept;
    explicit Write(WriteWindows& windows) noexcept;
    ~Write();
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;

   private:
    friend class CallRole;
    struct Held {
      KzoHostCallback host;
      KzoEffectRecord* record;
      int32_t opcode;
      int32_t index;
      float value;
    };
    // A write's engine-made changes tell a few values; past these, each parameter's last stands.
    static constexpr int kHeld = 64;
    bool keep(const Held& callback) noexcept;

    WriteWindows* windows_ = nullptr;
    Scope* scope_ = nullptr;  // the call's, when this is its outermost write
    int held_ = 0;
    Held heldCallbacks_[kHeld];
    KzoEffectRecord* lostFor_ = nullptr;  // one lost past kHeld: its host updates its display
    KzoHostCallback lostHost_ = nullptr;
  };
  // Keeps a host callback the calling thread makes inside its call's write, for the end of the
  // outermost one; false outside any write (the caller makes it now).
  static bool holdInWrite(KzoHostCallback host, KzoEffectRecord* record, int32_t opcode, int32_t index,
                          float value) noexcept;
  // Whether the calling thread's call has a write open.
  static bool inWrite() noexcept;
};
