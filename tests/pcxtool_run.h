// pcxtool run as a user runs it, in the folder of a PcxTest.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "pcx_files.h"

namespace pcx_test {

class PcxtoolTest : public PcxTest {
 protected:
  // Runs pcxtool with `words` in the test's folder; returns its status, and
  // what it said on standard error in `said` and on standard output in `printed`.
  int pcxtool(const std::string& words) {
    // (A cross build's pcxtool under its emulator, MAPWALK_TEST_EMULATOR.)
    const char* emulator = std::getenv("MAPWALK_TEST_EMULATOR");
    const std::string command = "cd '" + dir.string() + "' && " + (emulator ? emulator : "") + " '" MAPWALK_PCXTOOL "' " +
                                words + " > stdout.txt 2> stderr.txt";
    const int status = std::system(command.c_str());
    const Bytes err = read_file(dir / "stderr.txt"), out = read_file(dir / "stdout.txt");
    said.assign(err.begin(), err.end());
    printed.assign(out.begin(), out.end());
    fs::remove(dir / "stderr.txt");
    fs::remove(dir / "stdout.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string said;
  std::string printed;
};

}  // namespace pcx_test
