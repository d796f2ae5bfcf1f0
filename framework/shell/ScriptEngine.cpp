/*
 * Compiles and runs script text for the user interface through an engine that comes from a
 * registered component. The engine list creates the component on first need and asks its factory
 * for an engine, which a context then owns and listens to for errors. Skins reach the UI context
 * through a host object: text goes in, a script object holding the engine's handle comes out, and
 * running it sets the current view around the call. Three plain pointers hold the shared state:
 * the list, the UI context and the handler that supplies global script names. That handler has to
 * be installed before the context is created, since its names are registered at that moment. The
 * last part helps objects offer themselves to scripts and be recognised again in script values.
 */
#include "framework/shell/ScriptEngine.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/base/Allocators.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Variant.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/Console.h"
#include "framework/shell/HostServices.h"
#include "framework/skin/EventHandlers.h"
#include "framework/views/View.h"

CM_REGISTER_CLASS(FScriptEngineEntry, CmObject, 0);
CM_REGISTER_CLASS(FScriptEngineList, CmLinkedList, 0);
CM_REGISTER_CLASS(FScriptContext, CmObject, 0);
CM_REGISTER_CLASS(UIScriptContext, FScriptContext, 0);
CM_REGISTER_CLASS(FScript, CmObject, 0);
CM_REGISTER_CLASS(UIScript, FScript, 0);

namespace script_engine {

constexpr const char kCategory[] = "ScriptEngine";
// None of these three pointers adds a reference. The list and the context enter themselves in
// their constructors and leave in their destructors; the globals handler has to stay alive until
// another one or null is installed.
FScriptEngineList* gEngineList = nullptr;
UIScriptContext* gUIContext = nullptr;
UIScriptGlobals* gGlobals = nullptr;

FResult FW_COMCALL debugPrint(FScriptArgs*, FVariantValue*) { return 0; }

// The skins' view of the UI script context.
class SkinScriptHost final : public UIScriptHost {
 public:
  CmObject* compile(const char* text) override { return compileNamed(text, nullptr); }
  // The caller gets a new script with one reference, or null when there is no UI context or the
  // text does not compile. A length of -1 lets the context measure the text.
  CmObject* compileNamed(const char* text, const char* sourceName) override {
    UIScriptContext* context = UIScriptContext::getInstance();
    if (!context) return nullptr;
    FScriptSourceInfo source{int32_t(sizeof(FScriptSourceInfo)), sourceName, 0};
    const int32_t handle = context->compile(text, -1, sourceName ? &source : nullptr);
    return handle ? new UIScript(handle) : nullptr;
  }
  void run(CmObject* script, UView* view) override {
    if (script && script->isKindOf("UIScript")) static_cast<UIScript*>(script)->run(view);
  }
  // Answers 0 for null, for another class and for a failed run, so a caller cannot tell these from
  // a script whose result is 0. It uses FScript::run, so no view is set even for a UIScript.
  int32_t runForResult(CmObject* script) override {
    if (!script || !script->isKindOf("FScript")) return 0;
    CmVariant result;
    if (!static_cast<FScript*>(script)->run(&result)) return 0;
    return int32_t(result.getInt64());
  }
};
SkinScriptHost gSkinHost;

}  // namespace script_engine

// The text is freed before value.clear(), while flags and pointer can still be read, and through
// the interface named in the record, or the common instance when that is null.
void FScriptResult::clear() {
  const uint16_t flags = value.getFlags();
  if ((flags & kScriptMemoryText) && (flags & FVariantValue::kText) && value.getText()) {
    FMemoryInterface* from = memory ? memory : FMemoryInterface::instance();
    from->free(const_cast<char*>(value.takeText()));
  }
  value.clear();
}

// --- engine list ---

FScriptEngineEntry::~FScriptEngineEntry() {
  // The factory was obtained from the component, so its reference goes first.
  if (factory_) factory_->releaseThunk();
  if (component_) component_->releaseThunk();
}

FScriptEngineList::FScriptEngineList() {
  // Owning, so the entries go with the list. Only the first list alive becomes the instance; a
  // later one leaves the pointer alone.
  setOwnership(kOwning);
  if (!script_engine::gEngineList) script_engine::gEngineList = this;
}

FScriptEngineList::~FScriptEngineList() {
  removeAll();
  if (script_engine::gEngineList == this) script_engine::gEngineList = nullptr;
}

FScriptEngineList* FScriptEngineList::getInstance() { return script_engine::gEngineList; }

// The caller owns the engine returned. Only a factory that initialised is kept in the list, so
// after a failure the list is still empty and the next call tries again from the start.
FScriptEngine* FScriptEngineList::getEngine() {
  if (getCount() == 0) {
    FComponentRegistry& registry = FComponentRegistry::instance();
    if (registry.countClasses(script_engine::kCategory) < 1) return nullptr;
    CmObject* component = registry.createComponent(0, script_engine::kCategory, int32_t(0));
    if (!component) return nullptr;
    void* found = nullptr;
    FScriptEngineFactory* factory = nullptr;
    if (component->queryInterface(FScriptEngineFactory::kIid, &found) == kResultOk && found) {
      factory = static_cast<FScriptEngineFactory*>(found);
      if (factory->initialise(FServiceManager::getDefaultContext()) != kResultOk) {
        // Drops the reference from queryInterface; the null factory then leads into the branch
        // below, which releases the component too.
        factory->releaseThunk();
        factory = nullptr;
      }
    }
    if (!factory) {
      component->release();
      return nullptr;
    }
    // The entry takes over both references, the factory's and the component's, without adding its
    // own.
    append(new FScriptEngineEntry(factory, component));
  }
  auto* entry = static_cast<FScriptEngineEntry*>(at(0));
  FScriptEngine* engine = nullptr;
  if (!entry || !entry->getFactory() ||
      entry->getFactory()->createEngine(&engine, 0) != kResultOk)
    return nullptr;
  return engine;
}

// --- contexts ---

FScriptContext::FScriptContext(FScriptEngine* engine) : engine_(engine) {
  // The context takes over the caller's engine reference and drops it in the destructor. A null
  // engine is accepted; compile then answers 0.
  if (engine_) {
    engine_->setErrorSink(this);
    engine_->setContext(static_cast<CmObject*>(this));
  }
}

FScriptContext::~FScriptContext() {
  // With the console gone first, an error reported while the engine is being released is dropped
  // by report.
  setConsole(nullptr);
  if (engine_) engine_->releaseThunk();
}

void FScriptContext::setConsole(FConsole* console) {
  // The new console is referenced before the old one is released, so setting the same console
  // again cannot destroy it in between.
  if (console) console->addRef();
  if (console_) console_->release();
  console_ = console;
}

// Handle 0 means nothing was compiled. Any other handle has to be given back to the same engine,
// which FScript's destructor does. A negative length stands for zero-terminated text: "1+2" with
// -1 is compiled with length 3.
int32_t FScriptContext::compile(const char* text, int32_t length, const FScriptSourceInfo* source) {
  if (!text || !*text || length == 0 || !engine_) return 0;
  if (length < 0) length = int32_t(std::strlen(text));
  int32_t handle = 0;
  if (engine_->compile(&handle, text, length, 0, source) != kResultOk) return 0;
  return handle;
}

void FW_COMCALL FScriptContext::report(void*, const FScriptError* error) {
  if (!console_ || !error) return;
  char code[20] = "";
  if (error->code != 0) std::snprintf(code, sizeof code, "%d", int(error->code));
  auto text = [](const char* t) { return t ? t : ""; };
  console_->writeFormatted(translateFormatText("%s(%d): Error %s: '%s' %s\n"),
                           text(error->sourceName), int(error->line), code, text(error->detail),
                           text(error->message));
}

void UIScriptGlobals::install(UIScriptGlobals* globals) { script_engine::gGlobals = globals; }
UIScriptGlobals* UIScriptGlobals::get() { return script_engine::gGlobals; }

UIScriptContext::UIScriptContext(FScriptEngine* engine) : FScriptContext(engine) {
  if (!script_engine::gUIContext) script_engine::gUIContext = this;
}

UIScriptContext::~UIScriptContext() {
  // After destroy() the pointer is already null, so a context kept alive by its scripts changes
  // nothing here when it finally goes, even if a new instance exists by then.
  if (script_engine::gUIContext == this) {
    script_engine::gUIContext = nullptr;
    if (UIScriptHost::get() == &script_engine::gSkinHost) UIScriptHost::install(nullptr);
  }
}

UIScriptContext* UIScriptContext::getInstance() { return script_engine::gUIContext; }

// True means that an instance exists, whether made now or earlier. When no engine is available the
// list stays in place for a later attempt.
bool UIScriptContext::create() {
  if (script_engine::gUIContext) return true;
  if (!script_engine::gEngineList) new FScriptEngineList;
  FScriptEngine* engine = script_engine::gEngineList->getEngine();
  if (!engine) return false;
  auto* context = new UIScriptContext(engine);
  if (script_engine::gUIContext != context) {  // made while another was the instance
    context->release();
    return true;
  }
  // The global functions are registered before the host is installed, so a skin cannot compile
  // through it before they exist.
  context->registerGlobals();
  UIScriptHost::install(&script_engine::gSkinHost);
  return true;
}

void UIScriptContext::destroy() {
  if (UIScriptContext* context = script_engine::gUIContext) {
    // Scripts still held keep the context alive, but nothing binds to it any more.
    script_engine::gUIContext = nullptr;
    if (UIScriptHost::get() == &script_engine::gSkinHost) UIScriptHost::install(nullptr);
    context->release();
  }
  // The list goes after the context, whose engine came from the list's factory, and is released
  // even when no context was made.
  if (FScriptEngineList* list = script_engine::gEngineList) list->release();
}

bool UIScriptContext::registerGlobals() {
  if (UIScriptGlobals* globals = script_engine::gGlobals) globals->registerGlobals(*this);
  if (FScriptEngine* engine = getEngine())
    engine->registerFunction("DebugPrint", &script_engine::debugPrint, 1, 0);
  return true;
}

void UIScriptContext::setView(UView* view) {
  // Null passes this check on purpose: UIScript::run uses it to take the view away again.
  if (view && !view->isKindOf("UView")) return;
  if (UIScriptGlobals* globals = script_engine::gGlobals) globals->setView(*this, view);
}

// --- scripts ---

FScript::FScript(int32_t handle, FScriptContext* context) : handle_(handle), context_(context) {
  // The handle is only valid in this context's engine, so the script keeps the context alive.
  if (context_) context_->addRef();
}

FScript::~FScript() {
  // Freed before the release below, which may destroy the context and with it the engine
  // reference.
  if (handle_ && context_ && context_->getEngine()) context_->getEngine()->free(handle_);
  if (context_) context_->release();
}

bool FScript::run(CmVariant* result) {
  if (!handle_ || !context_ || !context_->getEngine()) return false;
  FScriptResult record;
  record.memory = FMemoryInterface::instance();
  // A null result tells the engine that no value is wanted. The caller's variant is written only
  // after a successful run.
  const bool ran = context_->getEngine()->run(handle_, result ? &record : nullptr) == kResultOk;
  if (ran && result) result->fromVariantValue(record.value);
  return ran;
}

UIScript::UIScript(int32_t handle) : FScript(handle, UIScriptContext::getInstance()) {}

// The cast holds because the constructor binds a UIScript to the UI context and to no other kind.
// The view is taken away again even when the run fails.
bool UIScript::run(UView* view) {
  auto* context = static_cast<UIScriptContext*>(getContext());
  if (view && context) context->setView(view);
  const bool ran = FScript::run(nullptr);
  if (view && context && UIScriptGlobals::get()) UIScriptGlobals::get()->setView(*context, nullptr);
  return ran;
}

// --- scriptable objects ---

FResult FW_COMCALL FScriptObject::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  if (id == FScriptInterface::kIid) {
    addRef();
    *object = static_cast<FScriptInterface*>(this);
    return kResultOk;
  }
  // Unlike the branch above, this one adds no reference: the pointer is borrowed. scriptObjectOf
  // relies on that and releases only the interface it asked for.
  if (id == kObjectIid) {
    *object = this;
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

// The interface comes with one reference that the caller must release.
FScriptInterface* scriptInterfaceOf(const FVariantValue& value) {
  if (!(value.getFlags() & FVariantValue::kInterface) || !value.getInterface()) return nullptr;
  void* found = nullptr;
  if (value.getInterface()->queryInterface(FScriptInterface::kIid, &found) != kResultOk) return nullptr;
  return static_cast<FScriptInterface*>(found);
}

FScriptObject* scriptObjectOf(const FVariantValue& value, const char* className) {
  FScriptInterface* object = scriptInterfaceOf(value);
  if (!object) return nullptr;
  FScriptObject* framework = nullptr;
  const FScriptClassInfo* info = object->getClassInfo();
  // strnlen makes sure the name ends inside its array before strcmp reads it; a name that fills
  // the array completely is refused.
  if (info && className && strnlen(info->name, sizeof info->name) < sizeof info->name &&
      std::strcmp(info->name, className) == 0) {
    void* found = nullptr;
    if (object->queryInterface(FScriptObject::kObjectIid, &found) == kResultOk)
      framework = static_cast<FScriptObject*>(found);
  }
  object->releaseThunk();  // the value keeps the object alive
  return framework;
}

double scriptNumberOf(const FVariantValue& value) {
  // The integer flag is tested first. Text is not parsed: a value with neither number flag gives
  // 0.
  if (value.getFlags() & FVariantValue::kInt) return double(value.getInt());
  if (value.getFlags() & FVariantValue::kFloat) return value.getFloat();
  return 0;
}

void fillScriptClassInfo(FScriptClassInfo& info, const char* name, FScriptFactory factory,
                         const FScriptPropertyInfo* properties, int32_t propertyCount,
                         const FScriptMethodInfo* methods, int32_t methodCount) {
  // Static because info keeps their addresses. A class without properties or methods gets a count
  // of 1 and an entry with an empty name, so neither array is null. The caller's own arrays are
  // not copied either and must outlive info.
  static const FScriptPropertyInfo kNoProperty{128, "", 0};
  static const FScriptMethodInfo kNoMethod{128, "", 0, 0};
  std::memset(&info, 0, sizeof info);
  if (name) std::snprintf(info.name, sizeof info.name, "%s", name);
  info.factory = factory;
  const bool anyProperty = properties && propertyCount > 0;
  const bool anyMethod = methods && methodCount > 0;
  info.propertyCount = anyProperty ? propertyCount : 1;
  info.properties = anyProperty ? properties : &kNoProperty;
  info.methodCount = anyMethod ? methodCount : 1;
  info.methods = anyMethod ? methods : &kNoMethod;
}

void registerScriptEngineClasses() {
  CmClassRegistry::registerClasses({
      &FScriptEngineEntry::kMetaClass,
      &FScriptEngineList::kMetaClass,
      &FScriptContext::kMetaClass,
      &UIScriptContext::kMetaClass,
      &FScript::kMetaClass,
      &UIScript::kMetaClass,
  });
}
