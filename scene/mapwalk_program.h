// The map-walk program as its hosts run it: the executable's and the page's.
#pragma once

#include "platform/host/map_rule.h"
#include "platform/host/program_info.h"
#include "scene/gwstart.h"
#include "scene/maps.h"

inline const pc::host::ProgramInfo kMapwalkProgram{
    .name = "mapwalk",
    .summary = "walk a tile map on an emulated VGA PC",
    .program = MAPS::main,
    .data_files = {GWSTART::map_file, GWSTART::picture_sheet},
    .data_forms = {{.file = GWSTART::map_file,
                    .map_bytes = GWSTART::map_bytes,
                    .tiles = GWSTART::tile_count,
                    .check = pc::host::walk_map_fault},
                   {.file = GWSTART::picture_sheet, .pictures_at = {0, GWSTART::tile_sheet_offset}}},
    .keys = {
        {"cursor keys, or keypad 8 2 4 6", "walk up, down, left, right", "arrows or keypad: walk"},
        {"Home PgUp End PgDn, or keypad 7 9 1 3", "walk diagonally: up left, up right, down left, down right",
         "Home PgUp End PgDn: diagonally"},
        {"left Shift", "darker, in steps of 20 % down to 20 % (a held key keeps stepping)",
         "left Shift: darker"},
        {"right Shift", "brighter, in steps of 20 % up to 100 % (a held key keeps stepping)",
         "right Shift: brighter"},
        {"Tab", "a flash: the colours ramp from 200 % down to 101 %", "Tab: flash"},
        {"Esc", "leave the walk", "Esc: leave"},
    },
    // The d-pad and the left stick walk; the shoulder buttons are the
    // brightness keys, the west button the flash, Back leaves.
    .pad = {.buttons = {
                {pc::host::PadButton::left_shoulder, {0x2A, false}},   // left Shift
                {pc::host::PadButton::right_shoulder, {0x36, false}},  // right Shift
                {pc::host::PadButton::west, {0x0F, false}},            // Tab
                {pc::host::PadButton::back, {0x01, false}},            // Esc
            }},
    // The page's touch pad walks diagonally too, with the keys that do it.
    .touch = {.diagonals = true},
    .editor = {.map_file = GWSTART::map_file, .picture_sheet = GWSTART::picture_sheet}};
