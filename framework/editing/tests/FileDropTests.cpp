// Dropped files, through a drop handle built in memory as the shell builds it.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/editing/FileDrop.h"
#include "framework/editing/tests/FileOpenerStandIn.h"

namespace file_drop_tests {

// A DROPFILES record followed by the double-NUL-terminated ANSI names.
HGLOBAL buildDrop(const std::vector<std::string>& paths) {
  // The extra byte is the second NUL that ends the list. With no paths it is the whole list, one
  // NUL right after the record.
  size_t size = sizeof(DROPFILES) + 1;
  for (const std::string& p : paths) size += p.size() + 1;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  auto* record = static_cast<DROPFILES*>(GlobalLock(memory));
  // The offset of the names, counted in bytes from the start of the record.
  record->pFiles = sizeof(DROPFILES);
  record->fWide = FALSE;
  char* names = reinterpret_cast<char*>(record) + sizeof(DROPFILES);
  for (const std::string& p : paths) {
    // The copy takes each name's own NUL along. The NUL that ends the list is not written here, it
    // comes from GMEM_ZEROINIT.
    std::memcpy(names, p.c_str(), p.size() + 1);
    names += p.size() + 1;
  }
  GlobalUnlock(memory);
  return memory;
}

using drop_test_support::Opener;

TEST(FileDrop, OnlyTheOpenableFileOpensAndTheDropCopies) {
  HGLOBAL memory = buildDrop({"C:\\kits\\broken.rxk", "C:\\kits\\good.rxk"});
  UDropHandle drop = reinterpret_cast<UDropHandle>(memory);
  Opener opener;
  opener.openable = {"C:\\kits\\good.rxk"};
  EXPECT_TRUE(UDesktopDrop::dragOver(drop, opener));
  // The openable file comes second, so both must be asked about. Clearing the list then leaves the
  // drop's questions by themselves.
  EXPECT_EQ(opener.asked.size(), 2u);
  opener.asked.clear();
  EXPECT_EQ(UDesktopDrop::drop(drop, opener, nullptr), UDesktopDrop::kCopy);
  // The opener notes a path before it refuses it, so the failed file appears here and is missing
  // from the opened ones.
  EXPECT_EQ(opener.asked, (std::vector<std::string>{"C:\\kits\\broken.rxk", "C:\\kits\\good.rxk"}));
  EXPECT_EQ(opener.opened, std::vector<std::string>{"C:\\kits\\good.rxk"});
  GlobalFree(memory);
}

TEST(FileDrop, NothingOpenableOrNothingDropped) {
  HGLOBAL memory = buildDrop({"C:\\a.txt"});
  UDropHandle drop = reinterpret_cast<UDropHandle>(memory);
  Opener opener;
  // Nothing was put in openable, so the opener refuses each path.
  EXPECT_FALSE(UDesktopDrop::dragOver(drop, opener));
  EXPECT_EQ(UDesktopDrop::drop(drop, opener, nullptr), UDesktopDrop::kNone);
  EXPECT_TRUE(opener.opened.empty());
  GlobalFree(memory);
  HGLOBAL empty = buildDrop({});
  EXPECT_FALSE(UDesktopDrop::dragOver(reinterpret_cast<UDropHandle>(empty), opener));
  EXPECT_EQ(UDesktopDrop::drop(reinterpret_cast<UDropHandle>(empty), opener, nullptr),
            UDesktopDrop::kNone);
  EXPECT_EQ(UDesktopDrop::drop(nullptr, opener, nullptr), UDesktopDrop::kNone);
  GlobalFree(empty);
}

}  // namespace file_drop_tests
