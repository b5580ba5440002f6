/*
 * Remembers each line it prints in a set that lasts until the process ends, and drops repeats.
 */
#include "platform/log.h"

#include <cstdio>
#include <set>
#include <string>

namespace pc {

void log_once(std::string_view subsystem, std::string_view message) {
  static std::set<std::string> said;
  std::string line = std::string(subsystem) + ": " + std::string(message);
  if (!said.insert(line).second) return;
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace pc
