/*
 * Steps a speed by factors of two within fixed bounds, and formats it for display.
 */
#include "platform/host/speed_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pc::host {

double slower(double speed) {
  if (speed == kSpeedMax || speed > kFastestStep) return kFastestStep;
  // 0.1 gives 1/16, not 0.05; 0.001 stays 0.001.
  return std::max(speed / 2, std::min(speed, kSlowestStep));  // never faster than it was
}

double faster(double speed) {
  if (speed == kSpeedMax || speed >= kFastestStep) return kSpeedMax;
  return std::min(speed * 2, kFastestStep);
}

std::string speed_text(double speed) {
  if (speed == kSpeedMax) return "max";
  char text[32];
  const double inverse = 1 / speed;
  // 0.25 has the whole inverse 4 and prints "1/4"; 0.3 prints as a decimal.
  if (speed < 1 && inverse == std::round(inverse))
    std::snprintf(text, sizeof text, "1/%.0f", inverse);
  else
    std::snprintf(text, sizeof text, "%g", speed);
  return text;
}

}  // namespace pc::host
