// FModuleBase: a component library on disk, loaded on demand and unloaded when unused.
// FModule: adds the factory from the library's "GetPluginFactory" entry and its record.
// FModuleCollection: scans a folder for libraries, restoring each from its cache group in the
// defaults store when the file is unchanged, else loading and registering it.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/DelegatingUnknown.h"
#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/io/ComponentRecords.h"

class FDefaults;
class FFileType;
class FNPath;
class FPath;

class FModuleBase : public CmObject, public CmDelegatingOwner {
  CM_CLASS(FModuleBase, CmObject)
 public:
  enum : int32_t { kKeepLoaded = 1 };

  FModuleBase() = default;
  // The path is cloned.
  explicit FModuleBase(const FPath* path);
  FModuleBase(const FModuleBase&) = delete;
  FModuleBase& operator=(const FModuleBase&) = delete;
  ~FModuleBase() override;
  // A module is never copied; the copy is an empty module on the same path.
  CmObject* clone() const override { return new FModuleBase(path_); }
  // Both modules with equal paths; otherwise identity.
  bool isEqual(const CmObject* other) const override;

  virtual int32_t addUse() { return ++useCount_; }
  // At 0 or below the library is unloaded unless it is kept loaded.
  virtual int32_t releaseUse();
  // The file's base name without extension; empty without a path.
  virtual void getName(CmTextBase& out) const;
  virtual bool load();
  virtual void unload();
  virtual bool onLoaded() { return true; }
  virtual void onUnload() {}

  void* getProcAddress(const char* name) const;
  bool isLoaded() const { return handle_ != nullptr; }
  FPath* getPath() const { return path_; }
  int32_t getUseCount() const { return useCount_; }
  int32_t getFlags() const { return flags_; }
  void setFlags(int32_t flags) { flags_ = flags; }

  // Wrappers of the library's instances keep it in use.
  void wrapperCreated(CmDelegatingUnknown*) override { addUse(); }
  void wrapperDestroyed(CmDelegatingUnknown*) override { releaseUse(); }

 protected:
  void unloadLibrary();

  FPath* path_ = nullptr;
  void* handle_ = nullptr;
  int32_t useCount_ = 0;
  int32_t flags_ = 0;
};

class FModule : public FModuleBase {
  CM_CLASS(FModule, FModuleBase)
 public:
  static constexpr const char* kEntryName = "GetPluginFactory";

  FModule() = default;
  explicit FModule(const FPath* path) : FModuleBase(path) {}
  ~FModule() override;
  CmObject* clone() const override { return new FModule(path_); }

  bool onLoaded() override;
  void onUnload() override;
  // Loads first when there is none and load is set.
  FComponentFactory* getFactory(bool load);
  // Bit 3 of the record's flags keeps the library loaded.
  void setFactoryInfo(const FFactoryInfo& info);
  const FFactoryInfo& getFactoryInfo() const { return factoryInfo_; }

 private:
  FFactoryInfo factoryInfo_{};
  FComponentFactory* factory_ = nullptr;
};

class FOptionList;

class FModuleCollection {
 public:
  FModuleCollection(const char* name, int32_t defaultsVersion);
  FModuleCollection(const FModuleCollection&) = delete;
  FModuleCollection& operator=(const FModuleCollection&) = delete;
  virtual ~FModuleCollection();

  // "Module", "shlb", "dll".
  virtual const FFileType& getFileType() const;
  virtual bool accepts(FPath* path);
  virtual FModuleBase* createModule(FPath* /*path*/) { return nullptr; }
  virtual bool restoreModule(FDefaults& /*group*/, FModuleBase* /*module*/) { return false; }
  virtual bool registerModule(FDefaults& /*group*/, FModuleBase* /*module*/) { return true; }

  // The collection's folder (named like the collection, in the program folder), once.
  int32_t scanAll();
  int32_t rescan();
  int32_t scanFolder(FNPath* folder, const FFileType* type);
  bool addModule(FPath* path);

  int32_t getCount() const { return int32_t(modules_.size()); }
  FModuleBase* getAt(int32_t index) const;
  // Removed from the list; the caller gets a reference.
  FModuleBase* takeAt(int32_t index);
  int32_t indexOfName(const char* name) const;
  FModuleBase* findByName(const char* name) const;
  // The first text and "~-~" when one is given, then every module's name.
  std::vector<CmText> makeNameList(const char* first) const;
  // Appends every module's name with its index.
  void makeOptionList(FOptionList& target) const;
  void getCacheKey(FPath* modulePath, CmTextBase& out) const;
  // During a scan: the module's folder relative to the folder being scanned; else empty.
  void getLocation(FPath* modulePath, CmTextBase& out) const;
  // The collection's folder (kind folder).
  void getCollectionFolder(FNPath& out) const;
  const char* getName() const { return name_.text(); }
  bool isScanned() const { return scanned_; }

 protected:
  FDefaults* cacheGroup(FPath* modulePath);

 private:
  bool holdsEqual(FModuleBase* module) const;
  bool restoreFromCache(FModuleBase* module);
  bool loadAndRegister(FModuleBase* module);
  bool takeIn(FModuleBase* module);

  std::vector<FModuleBase*> modules_;
  CmText name_;
  int32_t defaultsVersion_;
  bool scanned_ = false;
  FNPath* scanning_ = nullptr;  // borrowed during a scan
};

// Progress text of long scans; the application installs its status line.
using FStatusFunction = void (*)(const char* text);
void setComponentStatusFunction(FStatusFunction function);
void showComponentStatus(const char* text);
