// Native builds have no component registry: zlib is the one engine, and the default.
#include "framework/io/Compression.h"

FCompressionEngine* FCompressionStream::createEngine(const FUID& classId) {
  return classId == FZlibEngine::kClassId ? new FZlibEngine : nullptr;
}

FCompressionEngine* FCompressionStream::findDefaultEngine() { return new FZlibEngine; }

void FZlibEngine::registerEngine() {}
