// FDefaults: one named, versioned group of typed preference values, kept sorted by name.
// FDefaultPool: all groups of the process, stored as the settings file "Defaults", with the
// auto-savers whose whole state goes into the file and the start-up and save callbacks.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Ref.h"
#include "framework/base/Text.h"
#include "framework/io/AttributeValue.h"
#include "framework/io/DefaultsInterface.h"

class FAttributes;

class FDefaults : public CmObject {
  CM_CLASS(FDefaults, CmObject)
 public:
  // persistence of the setters: bit 0 not archived (kept in memory only), bit 1 not copied.
  explicit FDefaults(const char* name = nullptr, int32_t version = 0);
  CmObject* clone() const override;
  bool isEqual(const CmObject* other) const override;
  int compare(const CmObject* other) const override;
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  const char* getName() const { return name_.text(); }
  int32_t getVersion() const { return version_; }
  bool isEmpty() const { return values_.getCount() == 0; }
  const FAttributeTable& getValues() const { return values_; }

  bool setInt(const char* key, int32_t value, int persistence = 0);
  bool setInt64(const char* key, int64_t value, int persistence = 0);
  bool getInt(const char* key, int32_t& value) const;
  bool getInt64(const char* key, int64_t& value) const;
  int32_t getIntValue(const char* key) const;
  int64_t getInt64Value(const char* key) const;
  // Store only when the key is missing; false when it was there.
  bool initInt(const char* key, int32_t value);
  bool initInt64(const char* key, int64_t value);
  bool setFloat(const char* key, double value, int persistence = 0);
  bool getFloat(const char* key, double& value) const;
  double getFloatValue(const char* key) const;
  bool initFloat(const char* key, double value);
  bool setString(const char* key, const char* text, int persistence = 0);
  const char* getString(const char* key) const;  // null when missing
  bool initString(const char* key, const char* text);
  // Null removes the key.
  bool setObject(const char* key, CmRef<CmObject> object, int persistence = 0);
  // No reference added; null when missing or not of className (any class when null).
  CmObject* getObject(const char* key, const char* className = nullptr) const;
  // A foreign interface value (one reference held); the object or interface stored, or null.
  bool setInterface(const char* key, FUnknown* object);
  FUnknown* getInterface(const char* key) const;
  bool remove(const char* key);

 private:
  // A new entry goes to its place in name order.
  void placeNew(const char* key, int32_t countBefore);

  CmText name_;
  FAttributeTable values_;
  int32_t version_;
};

using FDefaultsCallback = void (*)();

class FDefaultPool : public CmObject {
  CM_CLASS(FDefaultPool, CmObject)
 public:
  static constexpr const char* kFileName = "Defaults";
  static constexpr const char* kRootName = "Defaults";

  FDefaultPool() = default;
  ~FDefaultPool() override;
  FDefaultPool(const FDefaultPool&) = delete;
  FDefaultPool& operator=(const FDefaultPool&) = delete;
  CmObject* clone() const override;
  // The process's pool: counting changes nothing for it.
  static FDefaultPool& global();
  int addRef() override;
  int release() override;
  // The access ids give FDefaultsInterface, the file id FDefaultsFileInterface.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  FDefaultsInterface* getAccessor() { return &access_; }
  FDefaultsFileInterface* getFileAccessor() { return &fileAccess_; }

  // The group of that name and version; a stored group of another version is discarded.
  FDefaults* getGroup(const char* name, int32_t version, bool create);
  bool removeGroup(const char* name, int32_t version);
  int32_t getGroupCount() const { return int32_t(groups_.size()); }

  bool setObject(const char* group, const char* key, CmRef<CmObject> object, int32_t version = 0);
  CmObject* getObject(const char* group, const char* key, const char* className,
                      int32_t version = 0);
  bool getInt(const char* group, const char* key, int32_t& value);
  bool setInt64(const char* group, const char* key, int64_t value);
  bool getInt64(const char* group, const char* key, int64_t& value);
  bool getFloat(const char* group, const char* key, double& value);

  // Not owned: the object must outlive the pool's use of it.
  void addAutoSaver(CmObject* object);
  void removeAutoSaver(CmObject* object);
  static void addStartupCallback(FDefaultsCallback callback);
  static void addSaveCallback(FDefaultsCallback callback);
  // Forgets every registered callback (for the end of the run and tests).
  static void clearCallbacks();

  // Reads "Defaults" (user folder, then program folder) into the pool.
  bool load();
  // Restores the auto-savers from what load read, runs the start-up callbacks, enables save.
  bool restoreAutoSavers();
  // False before restoreAutoSavers; else the save callbacks (when asked), then the write,
  // whose result is answered.
  bool save(bool runCallbacks);
  bool isReady() const { return ready_; }
  // Pools of components read and write settings files of their choosing.
  bool loadFile(const char* fileName, const char* rootName);
  bool saveFile(const char* fileName, const char* rootName);

  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

 private:
  void removeAllGroups();

  std::vector<FDefaults*> groups_;     // owned
  std::vector<CmObject*> autoSavers_;  // not owned
  FAttributes* pendingAutoSavers_ = nullptr;
  bool ready_ = false;
  FDefaultsAccessor access_{this};
  FDefaultsFileAccessor fileAccess_{this};
};
