// The compression engines through the component registry, where the registry is built.
#include "framework/io/Compression.h"
#include "framework/io/ComponentRegistry.h"

namespace {

CmObject* createZlibEngine(int32_t, FComponentDescription&) { return new FZlibEngine; }

}  // namespace

FCompressionEngine* FCompressionStream::createEngine(const FUID& classId) {
  CmObject* object =
      FComponentRegistry::instance().createComponentOfClass("FCompressionEngine", 0, classId);
  return static_cast<FCompressionEngine*>(object);
}

// Flags can only be asked of a live object, so candidates are created in turn and the unsuitable
// ones released. The test is for equality, not for a bit: an engine with flags 3, default and
// keyed, is passed over.
FCompressionEngine* FCompressionStream::findDefaultEngine() {
  FComponentRegistry& registry = FComponentRegistry::instance();
  int32_t n = registry.countClasses(FCompressionEngine::kCategory);
  for (int32_t i = 0; i < n; ++i) {
    CmObject* object = registry.createComponent(0, FCompressionEngine::kCategory, i);
    if (!object) continue;
    if (object->isKindOf("FCompressionEngine") &&
        static_cast<FCompressionEngine*>(object)->getFlags() == FCompressionEngine::kDefaultEngine)
      return static_cast<FCompressionEngine*>(object);
    object->release();
  }
  return nullptr;
}

// The registry gets a creating function rather than an engine, so a new engine can be made for
// each request.
void FZlibEngine::registerEngine() {
  FComponentRegistry::instance().registerDescription(kCategory, kName, 1, &createZlibEngine,
                                                     kClassId);
}
