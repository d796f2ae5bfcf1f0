// PublishedTables: two tables that workers (one at a time) fill and publish and one reading
// thread at a time (the engine's render) reads in place.
//
// The rule:
// - The reader never waits. A read marks the table it found published and looks again; a
//   publish in between makes it look again, a withdrawal makes it find none. Its mark is
//   cleared on every way out of the read, the one that finds none included.
// - A worker's wait is bounded by construction. It waits only for the read that was open
//   when it withdrew the table it changes (at most one): a read that begins after the
//   withdrawal finds the other table, or none, and cannot pick it.
#pragma once

#include <atomic>
#include <thread>

template <class Table>
class PublishedTables {
 public:
  PublishedTables() = default;
  PublishedTables(const PublishedTables&) = delete;
  PublishedTables& operator=(const PublishedTables&) = delete;

  // ---- the reading thread: never waits, locks or allocates ----

  // The table published as it began, marked read for the scope's lifetime; none (nullptr)
  // while none is published.
  class Reading {
   public:
    explicit Reading(PublishedTables& tables) noexcept : tables_(tables) {
      for (;;) {
        const int found = tables.published_.load(std::memory_order_seq_cst);
        if (found < 0) {
          tables.read_.store(-1, std::memory_order_release);
          return;
        }
        tables.read_.store(found, std::memory_order_seq_cst);
        if (tables.published_.load(std::memory_order_seq_cst) == found) {
          table_ = &tables.tables_[found];
          return;
        }
      }
    }
    ~Reading() { tables_.read_.store(-1, std::memory_order_release); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    const Table* table() const noexcept { return table_; }

   private:
    PublishedTables& tables_;
    const Table* table_ = nullptr;
  };

  // ---- a worker: one at a time ----

  // None published from now on; returns once the read open at the call ended. Both tables
  // are the worker's until it publishes one.
  void withdraw() noexcept {
    published_.store(-1, std::memory_order_seq_cst);
    // Only a read that found a table before the store above holds a mark.
    while (read_.load(std::memory_order_seq_cst) >= 0) std::this_thread::yield();
  }
  // The table not published, once the read open on it at the call ended: the worker fills
  // it, then publishes it (publish).
  Table& unpublished() noexcept {
    const int target = published_.load(std::memory_order_relaxed) == 0 ? 1 : 0;
    // It was withdrawn when the other was published (or never published): only a read that
    // found it before then marks it.
    while (read_.load(std::memory_order_seq_cst) == target) std::this_thread::yield();
    return tables_[target];
  }
  // The table unpublished() gave is read from now on.
  void publish() noexcept {
    published_.store(published_.load(std::memory_order_relaxed) == 0 ? 1 : 0, std::memory_order_seq_cst);
  }
  // Both tables, while none is published (after withdraw).
  Table& table(int which) noexcept { return tables_[which & 1]; }
  bool anyPublished() const noexcept { return published_.load(std::memory_order_acquire) >= 0; }

 private:
  Table tables_[2];
  std::atomic<int> published_{-1};
  std::atomic<int> read_{-1};  // the table a read marked, -1: none
};
