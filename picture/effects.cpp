// LOADPCX: brightness, fades and grey. Each rewrites DAC registers from a
// set of reference colours (normally the master palette R_, G_, B_) and
// leaves the references unchanged.
//
// The arithmetic is 16-bit and signed: a component times the factor wraps
// beyond 32767, the division by 100 truncates toward zero, and the low eight
// bits of the quotient go to the DAC, which keeps six of them. Nothing is
// clamped, so factors above 100 make bright components wrap round in the DAC
// instead of saturating (63 at factor 200 shows as 62).
#include "graphics/graphics.h"
#include "picture/loadpcx.h"
#include "platform/dos.h"

namespace {

constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacData = 0x3C9;

// value x factor / 100 in 16-bit signed arithmetic, low eight bits kept.
std::uint8_t scaled(std::int16_t value, std::int16_t factor) {
  const auto product = std::int16_t(value * factor);  // wraps as a 16-bit multiply does
  return std::uint8_t(product / 100);
}

// All 256 registers from the master palette at factor, one step per retrace.
void fade_step(std::int16_t factor) {
  brightCtrl(0, 256, R_, G_, B_, factor);
  vertical_retrace();
}

}  // namespace

// Sets registers s to s + n - 1 to the reference colours scaled by factor / 100.
void brightCtrl(std::uint8_t s, std::int16_t n, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                std::int16_t factor) {
  dos::outportb(kDacWriteIndex, s);
  for (std::int16_t i = 0; i < n; ++i) {
    dos::outportb(kDacData, scaled(r[i], factor));
    dos::outportb(kDacData, scaled(g[i], factor));
    dos::outportb(kDacData, scaled(b[i], factor));
  }
}

// Sets registers s to s + n - 1 to the grey level (3 red + 5 green + 2 blue) / 10
// of the reference colours, scaled by factor / 100.
void greyCtrl(std::uint8_t s, std::int16_t n, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
              std::int16_t factor) {
  dos::outportb(kDacWriteIndex, s);
  for (std::int16_t i = 0; i < n; ++i) {
    const auto sum = std::int16_t(3 * r[i] + 5 * g[i] + 2 * b[i]);
    const std::uint8_t grey = scaled(std::int16_t(sum / 10), factor);
    dos::outportb(kDacData, grey);
    dos::outportb(kDacData, grey);
    dos::outportb(kDacData, grey);
  }
}

// Fades the whole DAC from black up to the master palette in 101 steps, one per frame.
void Fade_In() {
  for (std::int16_t i = 0; i <= 100; ++i) fade_step(i);
  brightCtrl(0, 256, R_, G_, B_, 100);
}

// Fades the whole DAC from the master palette down to black in 101 steps, one per frame.
void Fade_Out() {
  for (std::int16_t i = 100; i >= 0; --i) fade_step(i);
  brightCtrl(0, 256, R_, G_, B_, 0);
}
