// The boundary between the emulated PC and the computer it runs on.
//
// The machine calls down through this interface; the window and the headless
// runner implement it. A host gets the picture at every vertical retrace and
// a call at the times it asks for, in which it hands key events to the
// keyboard. It stops the machine by throwing PowerOff.
#pragma once

#include <cstdint>
#include <span>

#include "platform/clock.h"
#include "platform/dac.h"
#include "platform/memory.h"
#include "platform/screen_changes.h"

namespace pc {

class Machine;

// The monitor's input at one moment: video memory through the DAC.
struct Screen {
  std::span<const std::uint8_t, kScreenBytes> pixels;
  const DacTable& dac;
  bool shown;  // false while the picture is off or in text mode: the monitor is black
  // What changed since the last present; null: not known, so everything.
  const ScreenChanges* changes = nullptr;
};

// Thrown by a host to switch the machine off; run() returns `status`.
struct PowerOff {
  int status = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // The picture at the start of the vertical retrace of frame `frame`, with
  // what changed in it since the last present.
  virtual void present(const Screen& screen, std::uint64_t frame) = 0;
  // Called once emulated time reaches what the previous call returned (the
  // first call comes at power-on). Returns when to be called next.
  virtual Nanoseconds service(Machine& machine, Nanoseconds now) = 0;

  // Real-time hosts keep the machine from running ahead of the host clock:
  // they return a positive speed (1 = the PC's own) and wait when asked to.
  virtual double real_time_speed() const { return 0; }  // 0: virtual time
  virtual Nanoseconds host_clock() const { return 0; }
  virtual void wait(Nanoseconds) {}

  // The program is halted from `now` until its next interrupt
  // (Machine::halt), and the machine has nothing of its own due before
  // `until` (Keyboard::kNever: nothing). Returns the time to go on at, at
  // most `until`, where the machine runs a service point: a host in real
  // time sleeps on its input meanwhile.
  virtual Nanoseconds halted(Machine&, Nanoseconds, Nanoseconds until) { return until; }
};

}  // namespace pc
