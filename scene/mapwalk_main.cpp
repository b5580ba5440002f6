// The mapwalk executable: the emulated PC with the map-walk program in it.
#include "platform/host/run.h"
#include "scene/mapwalk_program.h"

int main(int argc, char** argv) { return pc::host::run(argc, argv, kMapwalkProgram); }
