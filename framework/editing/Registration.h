// The editing library's class registration and start-up step.
#pragma once

// Registers the class records of framework/editing (after those of the libraries below it) and
// adds the desktop service's start-up hook (registerDesktopService). Repeating the call changes
// nothing.
void registerFrameworkEditing();
