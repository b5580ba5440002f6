// The steps of the speed hotkeys: each halves or doubles the speed, between
// 1/16 and 16 times the PC's own, and one step above 16 is max (as fast as
// the host allows). A speed that started outside those bounds (--speed 1000
// or 0.001) steps towards them.
#pragma once

#include <string>

namespace pc::host {

inline constexpr double kSpeedMax = 0;  // as fast as the host allows
inline constexpr double kSlowestStep = 1.0 / 16, kFastestStep = 16;

double slower(double speed);
double faster(double speed);
// "1/4", "1", "2.5", "max".
std::string speed_text(double speed);

}  // namespace pc::host
