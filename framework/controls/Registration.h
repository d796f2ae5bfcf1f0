// The controls library's class registration.
#pragma once

// Registers the class records of framework/controls (after those of the libraries below it, views included)
// and queues their host classes for the application's start. Repeating the call changes
// nothing.
void registerFrameworkControls();
