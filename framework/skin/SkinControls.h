// The view factory's creators of the knobs, the bitmap scroll bar, the bitmap text displays and
// the option toggle.
#pragma once

void registerSkinControlCreators();
