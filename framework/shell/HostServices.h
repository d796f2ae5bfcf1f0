// What components get of the program. UHostContext: one static object with four interfaces
// (application services, file opening, start-up progress, host class factory); the address of
// its first interface is the context handed to every component's initialise. The host classes a
// component creates by class id: UHostObjectComparer, UHostMenuBar, UHostList and the native
// file system (two ids). installHostServices registers them and makes the context the service
// manager's default.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"
#include "framework/shell/PresetValue.h"

// Result codes of the component interfaces besides kResultOk / kResultFalse / kNoInterface.
constexpr FResult kHostInvalidArgument = int32_t(0x80070057u);  // E_INVALIDARG
constexpr FResult kHostFailed = int32_t(0x80004005u);           // E_FAIL

// Texts returned by these interfaces stay owned by the host.
class IHostApplicationServices : public FUnknown {
 public:
  static constexpr FUID kIid{0xCC0B7716, 0x362B4EE5, 0x89EE5F41, 0x5458463F};
  // A second id of the same interface.
  static constexpr FUID kSecondIid{0x14129EE3, 0x811948A8, 0x83C6B4BA, 0x6FBAE976};
  virtual const char* FW_COMCALL getApplicationName() = 0;
  virtual const char* FW_COMCALL getVersionText() = 0;
  virtual const char* FW_COMCALL getBuildText() = 0;
  // *buffer receives the program folder's native path (at most kFolderSize bytes, NUL
  // included); a null address writes nothing. Answers 0.
  virtual FResult FW_COMCALL getProgramFolder(char** buffer) = 0;
  // The frame window in the MDI-frame mode (0), else null. Answers 0.
  virtual FResult FW_COMCALL getMainWindow(void** window) = 0;
  // The language code (at most kLanguageSize bytes, NUL included). Answers 0.
  virtual FResult FW_COMCALL getLanguageCode(char* buffer) = 0;
  // kHostInvalidArgument for a null text, buffer or size 0; else the translation when shorter
  // than size, otherwise "". Answers 0.
  virtual FResult FW_COMCALL translate(const char* text, char* buffer, int32_t size) = 0;
  // execute 1: runs the command (0 done, kHostFailed refused, 1 otherwise; posted "MenuSelect"
  // off the main thread: 0). execute 0: 0 when it can run, else 1.
  virtual FResult FW_COMCALL command(const char* category, const char* name, int32_t execute) = 0;
  // Posts "ServiceAction"/"OpenFile" to the application. Answers 0.
  virtual FResult FW_COMCALL openFile(const char* path, const char* projectFolder) = 0;
  // The application's auxiliary folder's native path, as getProgramFolder; 1 and nothing written
  // when there is none or its path does not fit kFolderSize bytes, else 0.
  virtual FResult FW_COMCALL getAuxiliaryFolder(char** buffer) = 0;

  static constexpr int32_t kFolderSize = 260;
  static constexpr int32_t kLanguageSize = 3;

 protected:
  ~IHostApplicationServices() = default;
};

class IHostFileOpening : public FUnknown {
 public:
  static constexpr FUID kIid{0x43B13CC1, 0x1B754432, 0xA09CD952, 0x7C1DD0AC};
  // path and projectFolder are framework path objects (projectFolder may be null). On the main
  // thread: 0 when the application opened the file, else 1; elsewhere posted (0). 1 when path
  // is not a framework path.
  virtual FResult FW_COMCALL openFile(FUnknown* path, FUnknown* projectFolder) = 0;

 protected:
  ~IHostFileOpening() = default;
};

class IHostStartupProgress : public FUnknown {
 public:
  static constexpr FUID kIid{0x5A104B3A, 0x09D34D46, 0xA3979A37, 0x5775A157};
  virtual FResult FW_COMCALL showProgress(const char* text) = 0;

 protected:
  ~IHostStartupProgress() = default;
};

class IHostClassFactory : public FUnknown {
 public:
  static constexpr FUID kIid{0xEEC89683, 0x80DB4336, 0x9177273E, 0x138A763B};
  // 0 with the created interface (the caller releases what the class's creator gave), or 1
  // with null for an unknown id.
  virtual FResult FW_COMCALL createInstance(const FUID& classId, void** object) = 0;

 protected:
  ~IHostClassFactory() = default;
};

class IHostObjectComparer : public FUnknown {
 public:
  static constexpr FUID kIid{0x0407EB04, 0x37134E28, 0x9A8234AB, 0x4877B109};  // also the class id
  // 0 when a and b are the same object, else 1.
  virtual FResult FW_COMCALL isSameObject(FUnknown* a, FUnknown* b) = 0;
  // kHostInvalidArgument for a null result or a side that is no framework object; else the
  // framework comparison of a with b into *result and 0.
  virtual FResult FW_COMCALL compare(int32_t* result, FUnknown* a, FUnknown* b) = 0;

 protected:
  ~IHostObjectComparer() = default;
};

class IHostMenuBar : public FUnknown {
 public:
  static constexpr FUID kIid{0x231C02C4, 0x81A04725, 0x9C48705D, 0x5EDC66B3};  // also the class id
  // Passed on to the application's menu bar.
  static constexpr FUID kApplicationBarIid{0xD176AC71, 0x054647A3, 0x85B4951A, 0xC8F95AA8};
  // title null: the command's title. kHostFailed without a GApplication or menu bar;
  // kHostInvalidArgument for an unknown menu; else 0.
  virtual FResult FW_COMCALL addItem(int32_t tag, const char* menuName, const char* title,
                                     int32_t position, const char* category,
                                     const char* commandName) = 0;
  // Removes every item of the tag from every menu; 0 (nothing while quitting).
  virtual FResult FW_COMCALL removeItems(int32_t tag) = 0;

 protected:
  ~IHostMenuBar() = default;
};

// The static host context. Its reference counting does nothing (answers 1).
class UHostContext : public IHostApplicationServices {
 public:
  static UHostContext& instance();
  // The context pointer handed to components (the application-services interface, lent).
  static FUnknown* context();

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }

  const char* FW_COMCALL getApplicationName() override;
  const char* FW_COMCALL getVersionText() override;
  const char* FW_COMCALL getBuildText() override;
  FResult FW_COMCALL getProgramFolder(char** buffer) override;
  FResult FW_COMCALL getMainWindow(void** window) override;
  FResult FW_COMCALL getLanguageCode(char* buffer) override;
  FResult FW_COMCALL translate(const char* text, char* buffer, int32_t size) override;
  FResult FW_COMCALL command(const char* category, const char* name, int32_t execute) override;
  FResult FW_COMCALL openFile(const char* path, const char* projectFolder) override;
  FResult FW_COMCALL getAuxiliaryFolder(char** buffer) override;

 private:
  UHostContext();
  struct FileOpening;
  struct StartupProgress;
  struct ClassFactory;
  FUnknown* fileOpening_;
  FUnknown* startupProgress_;
  FUnknown* classFactory_;
};

// The static comparer (reference counting does nothing).
class UHostObjectComparer : public IHostObjectComparer {
 public:
  static UHostObjectComparer& instance();
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  FResult FW_COMCALL isSameObject(FUnknown* a, FUnknown* b) override;
  FResult FW_COMCALL compare(int32_t* result, FUnknown* a, FUnknown* b) override;

 private:
  UHostObjectComparer() = default;
};

// The menu-bar service: items of the application's menu bar marked by a tag.
class UHostMenuBar : public IHostMenuBar, public CmObject {
  CM_CLASS(UHostMenuBar, CmObject)
 public:
  UHostMenuBar() = default;
  UHostMenuBar(const UHostMenuBar&) : IHostMenuBar(), CmObject() {}
  CmObject* clone() const override { return new UHostMenuBar; }

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }
  FResult FW_COMCALL addItem(int32_t tag, const char* menuName, const char* title,
                             int32_t position, const char* category,
                             const char* commandName) override;
  FResult FW_COMCALL removeItems(int32_t tag) override;
};

// A component's list of interfaces; holds one reference to each element.
class UHostList : public IHostList, public CmObject {
  CM_CLASS(UHostList, CmObject)
 public:
  UHostList() = default;
  // Copies every element with a reference added.
  UHostList(const UHostList& list);
  UHostList& operator=(const UHostList&) = delete;
  ~UHostList() override;
  CmObject* clone() const override { return new UHostList(*this); }

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }
  int32_t FW_COMCALL getCount() override;
  FUnknown* FW_COMCALL at(int32_t index) override;
  FResult FW_COMCALL add(FUnknown* element) override;
  FResult FW_COMCALL remove(FUnknown* element) override;

 private:
  std::vector<FUnknown*> elements_;
};

// Class ids of the native file system's component interface.
constexpr FUID kHostFileSystemClassId1{0xE75C4FCC, 0x3E32494D, 0x85F22763, 0x851CEED4};
constexpr FUID kHostFileSystemClassId2{0xA1EBF758, 0x29F542BB, 0x8C3F6165, 0xA2284D4B};
// The object list's class id (its interface id too).
constexpr FUID kHostListClassId{0x8E8562D8, 0x67F54576, 0x817561CF, 0xC2B134E3};

// Copies text into a buffer of capacity bytes (NUL included): the whole text, or "" when it does
// not fit. Nothing for a null buffer or a capacity below 1. True when the whole text went in.
bool copyHostText(char* buffer, int32_t capacity, const char* text);

// Registers the host classes (deferred to the application's start), the classes' records, and
// the context as the service manager's default. fw_shell's registration calls it.
void installHostServices();
// The host classes at once (what the deferred registration runs).
void registerHostClasses();
