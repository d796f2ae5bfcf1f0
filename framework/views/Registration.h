// The views library's class registration.
#pragma once

// Registers the class records of framework/views (after those of framework/io). Repeating the
// call changes nothing.
void registerFrameworkViews();
