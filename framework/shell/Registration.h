// The shell library's class registration.
#pragma once

// Registers the class records of framework/shell (after those of the libraries below it) and
// installs the hooks it answers for them. Repeating the call changes nothing.
void registerFrameworkShell();
