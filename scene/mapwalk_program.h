// The map-walk program as its hosts run it: the executable's and the page's.
#pragma once

#include "platform/host/run.h"
#include "scene/maps.h"

inline const pc::host::ProgramInfo kMapwalkProgram{.name = "mapwalk",
                                                   .summary = "walk a tile map on an emulated VGA PC",
                                                   .program = MAPS::main,
                                                   .data_files = {"gwmap.001", "gwpic.dat"}};
