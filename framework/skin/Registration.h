// The skin library's class registration.
#pragma once

// Registers the class records of framework/skin (after those of framework/views) and gives the
// screen's colour space its palette kind. Repeating the call changes nothing.
void registerFrameworkSkin();
