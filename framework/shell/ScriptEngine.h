// The script engine binding. FScriptEngineList: the loaded "ScriptEngine" components.
// FScriptContext: one engine instance, compiling and running texts, reporting errors to a
// console. UIScriptContext: the UI's context with its global objects (installed as the skins'
// UIScriptHost). FScript/UIScript: a compiled script. FScriptObject: base of scriptable classes.
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Object.h"
#include "framework/shell/ScriptRecords.h"

class CmVariant;
class FConsole;
class UView;

class FScriptEngineEntry : public CmObject {
  CM_CLASS(FScriptEngineEntry, CmObject)
 public:
  // Takes over one reference to each.
  FScriptEngineEntry(FScriptEngineFactory* factory = nullptr, FUnknown* component = nullptr)
      : factory_(factory), component_(component) {}
  FScriptEngineEntry(const FScriptEngineEntry&) = delete;
  FScriptEngineEntry& operator=(const FScriptEngineEntry&) = delete;
  ~FScriptEngineEntry() override;  // releases the factory, then the component
  CmObject* clone() const override { return nullptr; }
  FScriptEngineFactory* getFactory() const { return factory_; }

 private:
  FScriptEngineFactory* factory_;
  FUnknown* component_;
};

class FScriptEngineList : public CmLinkedList {
  CM_CLASS(FScriptEngineList, CmLinkedList)
 public:
  // The first list made becomes the instance.
  FScriptEngineList();
  FScriptEngineList(const FScriptEngineList&) = delete;
  FScriptEngineList& operator=(const FScriptEngineList&) = delete;
  ~FScriptEngineList() override;  // releases the entries; clears the instance when it is it
  CmObject* clone() const override { return nullptr; }
  static FScriptEngineList* getInstance();

  // A new engine instance (one reference for the caller) or null. While the list is empty each
  // call looks for a "ScriptEngine" component again.
  FScriptEngine* getEngine();
};

class FScriptContext : public CmObject, public FScriptErrorSink {
  CM_CLASS(FScriptContext, CmObject)
 public:
  // Takes over the caller's reference to the engine; becomes its error sink and context.
  explicit FScriptContext(FScriptEngine* engine = nullptr);
  FScriptContext(const FScriptContext&) = delete;
  FScriptContext& operator=(const FScriptContext&) = delete;
  ~FScriptContext() override;  // releases console and engine
  CmObject* clone() const override { return nullptr; }

  FScriptEngine* getEngine() const { return engine_; }
  FConsole* getConsole() const { return console_; }
  // Holds a new reference to the console (null: none); the old one is released.
  void setConsole(FConsole* console);

  // A handle, or 0: null/empty text gives 0 without the engine; a negative length runs to
  // the terminating zero; source may be null.
  int32_t compile(const char* text, int32_t length, const FScriptSourceInfo* source = nullptr);

  // The error sink: one line to the console when there is one.
  void FW_COMCALL report(void* ignored, const FScriptError* error) override;

 private:
  FScriptEngine* engine_ = nullptr;
  FConsole* console_ = nullptr;
};

// What the UI script context needs of the script objects (installed by them): the globals and
// the view binding. Without it the context registers only its function.
class UIScriptGlobals {
 public:
  // Creates the global objects and hands them to the engine (registerGlobals' objects, then the
  // class descriptions "Bitmap", "Rect", "Timer").
  virtual void registerGlobals(class UIScriptContext& context) = 0;
  // A UView binds the port and view objects to it; null clears them; anything else is ignored.
  virtual void setView(UIScriptContext& context, UView* view) = 0;
  static void install(UIScriptGlobals* globals);  // null uninstalls
  static UIScriptGlobals* get();

 protected:
  ~UIScriptGlobals() = default;
};

class UIScriptContext : public FScriptContext {
  CM_CLASS(UIScriptContext, FScriptContext)
 public:
  // The first context made becomes the instance.
  explicit UIScriptContext(FScriptEngine* engine = nullptr);
  ~UIScriptContext() override;
  CmObject* clone() const override { return nullptr; }

  // Creates the engine list when needed and the context once; true when a context exists.
  // Installs the context as the skins' script host.
  static bool create();
  static UIScriptContext* getInstance();
  // Application shut-down: the context first, then the engine list.
  static void destroy();

  bool registerGlobals();
  void setView(UView* view);
  // The global objects' interfaces the script objects keep here (lent; the engine owns them).
  FScriptInterface* getPortObject() const { return port_; }
  FScriptInterface* getViewObject() const { return view_; }
  void setPortObject(FScriptInterface* port) { port_ = port; }
  void setViewObject(FScriptInterface* view) { view_ = view; }

 private:
  FScriptInterface* port_ = nullptr;
  FScriptInterface* view_ = nullptr;
};

class FScript : public CmObject {
  CM_CLASS(FScript, CmObject)
 public:
  // Holds a reference to the context (may be null).
  FScript(int32_t handle = 0, FScriptContext* context = nullptr);
  FScript(const FScript&) = delete;
  FScript& operator=(const FScript&) = delete;
  ~FScript() override;  // frees the handle, then releases the context
  CmObject* clone() const override { return nullptr; }

  int32_t getHandle() const { return handle_; }
  FScriptContext* getContext() const { return context_; }
  // True on the engine's success; a result is copied on success.
  bool run(CmVariant* result = nullptr);

 private:
  int32_t handle_;
  FScriptContext* context_;
};

class UIScript : public FScript {
  CM_CLASS(UIScript, FScript)
 public:
  // Bound to the current UI script context.
  explicit UIScript(int32_t handle = 0);
  // With a view: bound for the run, cleared after.
  bool run(UView* view);
};

// Base of scriptable classes. Queried with FScriptInterface's id it answers that interface.
class FScriptObject : public CmObject, public FScriptInterface {
  CM_CLASS_NAME(FScriptObject, CmObject)
 public:
  // Answered by FScriptObject alone: the object itself, no reference.
  static constexpr FUID kObjectIid{0x6B1E0C55, 0x2A4F4F0E, 0x9D3C7A11, 0x5E8B2C40};

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }

  FResult FW_COMCALL setProperty(int32_t, const FVariantValue*) override { return 1; }
  FResult FW_COMCALL getProperty(int32_t, FVariantValue*) override { return 1; }
  FResult FW_COMCALL invoke(int32_t, FScriptArgs*, FVariantValue*) override { return 1; }

  FScriptInterface* getInterface() { return this; }
};

// The script interface of a flag-8 value that answers FScriptInterface's id (a new reference),
// or null.
FScriptInterface* scriptInterfaceOf(const FVariantValue& value);
// The framework object of an object value whose class name equals className exactly; lent, or
// null (any other value counts as missing).
FScriptObject* scriptObjectOf(const FVariantValue& value, const char* className);
// A value read as a number: its int64 (flag 1), its double (flag 2), else 0.
double scriptNumberOf(const FVariantValue& value);
// A script index: the low byte as a signed 8-bit value.
inline int32_t scriptIndexOf(int32_t index) { return int32_t(int8_t(uint8_t(index & 0xFF))); }
// A class description (zeroed name padding); an empty property/method list gets (128, "").
void fillScriptClassInfo(FScriptClassInfo& info, const char* name, FScriptFactory factory,
                         const FScriptPropertyInfo* properties, int32_t propertyCount,
                         const FScriptMethodInfo* methods, int32_t methodCount);

// Registers the binding's classes.
void registerScriptEngineClasses();
