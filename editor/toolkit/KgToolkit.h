// The toolkit's process-wide set-up: the library's load and unload hooks.
#pragma once

// Makes the built-in fonts; the plug-in library's load hook.
void kgLibraryLoaded();
// Stops the running timers and releases the fonts; the unload hook.
void kgLibraryUnloaded();
// The toolkit's process-wide objects go; the library's detach at a host's free only (nothing
// of the library runs any more), after the unload hook.
void kgLibraryFreed();
