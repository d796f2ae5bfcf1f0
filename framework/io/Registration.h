// The io framework library's class registration.
#pragma once

// Registers every class record of framework/io (and, first, of framework/base) with the class
// registry. Programs and tests call it before creating objects by class name. Repeating the
// call changes nothing.
void registerFrameworkIo();

// The readers' classes alone (streams, attributes, binary archives, messages, XML), which
// registerFrameworkIo registers first; native builds have these and the path and URL values.
void registerFrameworkIoReaders();
