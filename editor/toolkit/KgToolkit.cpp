/*
 * Ties the library's load, unload and free hooks to the fonts and timers.
 */
#include "editor/toolkit/KgToolkit.h"

#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgTooltip.h"

void kgLibraryLoaded() { kgCreateFonts(); }

void kgLibraryUnloaded() {
  KgGuiTimer::stopAll();
  kgReleaseFonts();
}

void kgLibraryFreed() { KgGuiTimer::freeAtUnload(); }
