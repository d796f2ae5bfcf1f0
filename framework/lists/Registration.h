// The lists library's class registration.
#pragma once

// Registers the class records of framework/lists (after those of the libraries below it).
// Repeating the call changes nothing.
void registerFrameworkLists();
