#include "editor/toolkit/KgToolkit.h"

#include "editor/toolkit/KgDrawContext.h"

void kgLibraryLoaded() { kgCreateFonts(); }

void kgLibraryUnloaded() { kgReleaseFonts(); }
