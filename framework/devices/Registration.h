// The devices framework library's class registration.
#pragma once

// Registers every class record of framework/devices (and, first, of framework/io). Repeating
// the call changes nothing.
void registerFrameworkDevices();
