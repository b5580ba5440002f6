// Messages about odd requests of the emulated program, each said once.
#pragma once

#include <string_view>

namespace pc {

// Writes "subsystem: message" to standard error the first time it is seen.
void log_once(std::string_view subsystem, std::string_view message);

}  // namespace pc
