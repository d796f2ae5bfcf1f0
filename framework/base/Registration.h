// The base framework library's class registration.
#pragma once

// Registers every class record of framework/base with the class registry, creating the
// registry first. Programs and tests call it before creating objects by class name; a
// static library's files that nothing names are dropped by the linker, so no record may
// rely on registering itself. The first call also builds the library's hooks and singletons
// (the dependency registry). Repeating the call changes nothing.
void registerFrameworkBase();
