// Start-up and exit hooks: FPreInitializer (ordered by number), FInitializer (registration
// order, after a named dependency), FPostInitializer and FTerminator, each appended to the global
// list of its kind by its constructor; the run functions run a list once and delete it.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"

class CmLinkedList;

// Start-up callbacks answer whether the start may go on.
using FHookCallback = bool (*)();

class FPreInitializer : public CmObject {
  CM_CLASS_NAME(FPreInitializer, CmObject)
 public:
  FPreInitializer(FHookCallback callback = nullptr, const char* name = nullptr, int32_t order = 0);
  ~FPreInitializer() override;  // leaves its list when it is still in one
  FPreInitializer(const FPreInitializer& other);
  CmObject* clone() const override { return new FPreInitializer(*this); }
  // Against another FPreInitializer: by order number; else CmObject's order.
  int compare(const CmObject* other) const override;

  FHookCallback callback;
  const char* name;  // borrowed
  int32_t order;
};

class FInitializer : public CmObject {
  CM_CLASS(FInitializer, CmObject)
 public:
  FInitializer(FHookCallback callback = nullptr, const char* name = nullptr,
               const char* dependency = nullptr);
  ~FInitializer() override;
  FInitializer(const FInitializer& other);
  CmObject* clone() const override { return new FInitializer(*this); }
  // Bytewise: the other's dependency against this name, or this dependency against the other's
  // name, or the names.
  int compare(const CmObject* other) const override;

  const char* name;
  const char* dependency;  // the name of the hook that must run first, or null
  FHookCallback callback;
};

class FPostInitializer : public CmObject {
  CM_CLASS_NAME(FPostInitializer, CmObject)
 public:
  FPostInitializer(FHookCallback callback = nullptr, const char* name = nullptr);
  ~FPostInitializer() override;
  FPostInitializer(const FPostInitializer& other);
  CmObject* clone() const override { return new FPostInitializer(*this); }

  FHookCallback callback;
  const char* name;
};

class FTerminator : public CmObject {
  CM_CLASS(FTerminator, CmObject)
 public:
  FTerminator(FHookCallback callback = nullptr, const char* name = nullptr);
  ~FTerminator() override;
  FTerminator(const FTerminator& other);
  CmObject* clone() const override { return new FTerminator(*this); }

  const char* name;
  FHookCallback callback;  // its result is not used
};

// Each runs its list once (stopping at a false start-up callback) and deletes it.
bool runPreInitializers();
bool runInitializers();
bool runPostInitializers();
// Runs every terminator, the last registered first, when the initialisers ran (the result of
// the last one run); else none (false).
bool runTerminators();
void deletePreInitializerList();
void deleteInitializerList();
void deletePostInitializerList();
void deleteTerminatorList();
// The lists (null while no hook of the kind exists).
CmLinkedList* getPreInitializerList();
CmLinkedList* getInitializerList();
CmLinkedList* getPostInitializerList();
CmLinkedList* getTerminatorList();
// Whether runInitializers has run in this process (tests reset it).
bool initializersRan();
void setInitializersRan(bool ran);
