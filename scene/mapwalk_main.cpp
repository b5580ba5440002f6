// The mapwalk executable: the emulated PC with the map-walk program in it.
#include "platform/host/run.h"
#include "scene/maps.h"

int main(int argc, char** argv) {
  return pc::host::run(argc, argv,
                       {.name = "mapwalk",
                        .summary = "walk a tile map on an emulated VGA PC",
                        .program = MAPS::main,
                        .data_files = {"gwmap.001", "gwpic.dat"}});
}
