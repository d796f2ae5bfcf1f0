// DspModuleFactory: creates engine modules from the integer type ids of effect files.
#pragma once

#include <string>
#include <vector>

class ADspModule;
class CompoundModule;

class DspModuleFactory {
 public:
  // Builds one module: (type id, display name, sample rate in Hz, owner).
  using Creator = ADspModule* (*)(int typeId, const std::string& name, unsigned sampleRate,
                                  CompoundModule* owner);

  struct TypeInfo {
    int typeId;
    const char* className;
    const char* displayName;
  };

  // The process-wide factory, a table of plain pointers in the image (nothing made on the
  // heap, nothing to end at an unload).
  static DspModuleFactory& instance();

  // A new module owned by the caller, or null when the id is unassigned or no module
  // family has registered a creator for it yet. The module is not added to the owner.
  ADspModule* createModule(CompoundModule* owner, int typeId, unsigned sampleRate) const;

  // Module families register their creators (see modules/ModuleRegistry.h).
  void registerCreator(int typeId, Creator creator);
  bool hasCreator(int typeId) const;

  // The fixed id table of the effect-file format; null for unassigned ids.
  static const TypeInfo* typeInfo(int typeId);
  static const std::vector<TypeInfo>& typeTable();

 private:
  DspModuleFactory() = default;
  Creator creatorFor(int typeId) const;

  Creator table_[193] = {};
  Creator high_[9] = {};  // 10000..10008
  Creator compound_ = nullptr;  // 20002
};
