// V256KEY: the keyboard interrupt handler and its key-state flags.
//
// Each flag is 1 while its key is held and 0 once it is released (or before
// it was ever pressed). A reader may write 0 into a flag; the key's next make
// code, a typematic repeat included, sets it again.
#pragma once

#include <cstdint>

#include "platform/dos.h"

using KeyFlag = pc::Volatile<std::int16_t>;

extern KeyFlag ESC, TAB, RET, CTRL, LSHIFT, RSHIFT, ALT, SPACE, CAPLOCK, NUMLOCK, SCRLOCK;
extern KeyFlag HOME, UP, PGUP, LEFT, CENTER, RIGHT, END, DOWN, PGDN, INS, DEL;

extern dos::interrupt_routine& oldhandler;  // the interrupt 9 routine found by setkeyint

// Installs handler on interrupt 9, after clearing the shift and lock flags and
// setting the slowest typematic rate (250 ms, then 2 repeats a second).
void setkeyint();
// Puts the previous routine back and sets the fastest typematic rate and Num Lock on.
void resetkeyint();
// The interrupt 9 routine: follows the keys in the flags, empties the BIOS
// keyboard buffer and passes the interrupt on to the previous routine.
void handler();
