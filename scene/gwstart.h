// GWSTART: the map-walk scene.
#pragma once

// Loads the map and the pictures, lets the user walk until Esc, and releases
// everything again, leaving the screen cleared to colour 0.
void new_start();
