/*
 * Checks that a file's creation and write times come back through the file system interface as
 * calendar fields in local time. The test stamps a temporary file, closes it, reads back the
 * creation time the system kept, and then asks getFileTime for both times by path. It ends with a
 * wrong selector, a wrong target object and a missing file, where the result codes tell a bad
 * argument from a file that is not there.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "framework/controls/Registration.h"
#include "framework/controls/TimeDate.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileSystemInterface.h"
#include "framework/io/Path.h"

namespace file_time_tests {

// The file system's component view fills a time object with a file's times.
TEST(FileTimes, ComponentViewFillsTimeObjects) {
  registerFrameworkControls();
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string name = std::string(temp) + "rx_time_" + std::to_string(GetCurrentProcessId());
  // Share mode 0 keeps other opens out while this handle lives, so it must be closed before the
  // file is opened again below.
  HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Written 15 June 2020 12:34:56, created 2 January 2019 08:09:10 (universal time).
  SYSTEMTIME written = {2020, 6, 1, 15, 12, 34, 56, 0}, made = {2019, 1, 3, 2, 8, 9, 10, 0};
  FILETIME writeTime, createTime;
  SystemTimeToFileTime(&written, &writeTime);
  SystemTimeToFileTime(&made, &createTime);
  ASSERT_TRUE(SetFileTime(file, &createTime, nullptr, &writeTime));
  CloseHandle(file);

  // Wine keeps no creation time of its own (it answers another of the file's times): the
  // expected creation date is what the system reports.
  file = CreateFileA(name.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME reported, local;
  ASSERT_TRUE(GetFileTime(file, &reported, nullptr, nullptr));
  CloseHandle(file);
  SYSTEMTIME created;
  // The time object is expected to answer in local time, so the reported universal time is
  // converted before it is split into fields.
  FileTimeToLocalFileTime(&reported, &local);
  FileTimeToSystemTime(&local, &created);

  FNPath* path = new FNPath(name.c_str(), FPath::kFile);
  FFileSystemInterface* system = FNFileSystem::instance().getAccessor();
  // The hour is left out because it depends on the machine's zone. Selector 1 asks for the write
  // time and 0 for the creation time.
  struct Case {
    int32_t which;
    int year, month, day, minute, second;
  };
  for (const Case& c : {Case{1, 2020, 6, 15, 34, 56}, Case{0, created.wYear, created.wMonth, created.wDay,
                                                   created.wMinute, created.wSecond}}) {
    SCOPED_TRACE(c.which);
    auto* time = new CmTime();
    ASSERT_EQ(system->getFileTime(path->getAccessor(), c.which, static_cast<CmTimeInterface*>(time)), kResultOk);
    CmDate date = time->getDate();
    EXPECT_EQ(date.getYear(), c.year);
    EXPECT_EQ(date.getMonth(), c.month);
    EXPECT_EQ(date.getDay(), c.day);
    EXPECT_EQ(time->getMinute(), c.minute) << "zones move whole hours";
    EXPECT_EQ(time->getSecond(), c.second);
    time->release();
  }
  auto* time = new CmTime();
  EXPECT_EQ(system->getFileTime(path->getAccessor(), 2, static_cast<CmTimeInterface*>(time)), kInvalidArgument);
  auto* date = new CmDate();
  // Selector and path are good here, so the refusal comes from handing in a date where a time is
  // needed.
  EXPECT_EQ(system->getFileTime(path->getAccessor(), 1, static_cast<CmDateInterface*>(date)), kInvalidArgument) << "no time";
  FNPath missing((name + ".none").c_str(), FPath::kFile);
  EXPECT_EQ(system->getFileTime(missing.getAccessor(), 1, static_cast<CmTimeInterface*>(time)), kResultFalse);
  date->release();
  time->release();
  DeleteFileA(name.c_str());
  path->release();
}

}  // namespace file_time_tests
