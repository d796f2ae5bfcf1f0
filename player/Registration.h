// The player library's class registration.
#pragma once

// Registers the class records of every framework library and then the player's. Repeating the
// call changes nothing.
void registerPlayer();
