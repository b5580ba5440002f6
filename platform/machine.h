// The emulated PC: one of it per process, as there is one PC under a DOS program.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/dac.h"
#include "platform/dos_files.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/program_stack.h"
#include "platform/screen_changes.h"
#include "platform/vga.h"

namespace pc {

// Thrown by exit() of the program; run() returns the status.
struct ProgramExit {
  int code;
};

// The machine's state that changes as it runs, but for its memory: the
// devices and the machine's own timing, one record that a moment copies
// whole (a field added here is in every moment).
struct MachineState {
  explicit MachineState(Clock::DueHandler on_due = nullptr, Memory* memory = nullptr) : clock(on_due), cpu(memory) {}

  Clock clock;
  ScreenChanges screen_changes;  // since the last present; Memory notes the writes, present() the rest
  Heap heap;
  Interrupts cpu;
  Pic pic;
  Keyboard keyboard;
  Dac dac;
  Vga vga;

 protected:
  Nanoseconds next_frame_ = 0;
  DacTable presented_dac_{};      // the DAC at the last present
  bool presented_shown_ = false;  // and whether the picture was shown
  Nanoseconds host_due_ = 0;
  Nanoseconds pacing_due_ = 0;
  Nanoseconds host_start_ = 0;  // host clock at power-on, scaled to emulated time
  double paced_speed_ = 0;      // the host's real-time speed that host_start_ is for
  bool halting_ = false;
  // The program's reads of polled words follow one another with nothing
  // charged between them from polling_since_ to the clock's polled_to().
  Nanoseconds polling_since_ = 0;
  std::uint64_t interrupts_taken_ = 0;  // the hardware interrupts served
};

class Machine : public MachineState {
 public:
  Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Switches on a fresh machine: memory cleared, devices and BIOS reset, the
  // program's globals back at zero. `host` may be null (tests drive the
  // machine themselves). The clock starts at `power_on`: 0, or later in tests
  // of the clock's far range.
  void boot(Host* host = nullptr, Nanoseconds power_on = 0);
  // Boots and runs `program` until it returns, exits, or the host switches
  // the machine off. Returns the process status: the exit code's low 8 bits.
  int run(void (*program)(), Host* host, Nanoseconds power_on = 0);
  // Whether the last run ended with the host switching the machine off,
  // rather than with the program's own end.
  bool switched_off() const { return switched_off_; }

  Nanoseconds power_on() const { return power_on_; }

  // Port I/O of the program.
  std::uint8_t in(std::uint16_t port);
  void out(std::uint16_t port, std::uint8_t value);

  // The slow path of a service point: frames, host events, the keyboard and
  // its interrupt, real-time pacing.
  void service();
  // Lets emulated time pass with nothing running but the interrupts.
  void idle_for(Nanoseconds duration);

  // A read of the program's of a word that an interrupt routine may change
  // (a Volatile, the BIOS's wait for a key): a service point.
  void poll();
  // A program that has done nothing but such reads for kHaltAfter of
  // emulated time, with interrupts enabled, is waiting for an interrupt:
  // with halting on, the machine halts it there, as a processor's HLT does,
  // until its next interrupt is taken, and the clock goes straight from one
  // moment where something is due to the next (Host::halted) instead of
  // running the reads in between. Off at power-on: a run without it polls on,
  // every read charged, as key scripts recorded without it were.
  static constexpr Nanoseconds kHaltAfter = 1'000'000'000;
  void set_halting(bool on) {
    halting_ = on;
    clock.set_polled(clock.polled_to(), 0);  // the next read is the machine's: it sees the halt's time
  }
  bool halting() const { return halting_; }

  // The monitor's input now, with what changed in it since the last present.
  Screen screen() const { return {Memory::screen(), dac.registers(), vga.showing_graphics(), &screen_changes}; }

  // Where the program's standard output goes (the process's by default);
  // returns where it went until now.
  std::function<void(std::string_view)> set_output(std::function<void(std::string_view)> sink) {
    return std::exchange(output_, std::move(sink));
  }
  void write_output(std::string_view text) { output_(text); }

  // A moment of a run, kept at a service point to go back to later in the
  // same run: the machine's state and the program's frames, about 1 MiB.
  class Moment {
   public:
    Nanoseconds at() const { return at_; }
    std::size_t bytes() const { return memory_.size() + sizeof state_ + frames_.size(); }

   private:
    friend class Machine;
    Nanoseconds at_ = 0;
    std::vector<std::uint8_t> memory_;
    MachineState state_;
    ProgramStack::Frames frames_;
  };
  // Whether the moment can be kept now: in the host's service of a run, on
  // a host where the program has a stack of its own, with no file open (an
  // open file's position on the host is not the machine's to keep).
  bool can_keep() const { return ProgramStack::kKeepsFrames && stack_.in_host_call() && !files.any_open(); }
  // In the host's service where can_keep(): keeps the moment in `moment`.
  void keep(Moment& moment);
  // In the host's service of the run that kept `moment`: the host's frames
  // of that service unwind (an exception that the machine's run catches),
  // and the run goes on from the moment, with the time and everything else
  // of the machine as it was then, and the host's service called there again.
  [[noreturn]] void go_back(const Moment& moment);

  // Port writes are recorded while tracing is on, for the tests.
  void trace_ports(bool on) {
    tracing_ = on;
    port_writes.clear();
  }
  std::vector<std::pair<std::uint16_t, std::uint8_t>> port_writes;

  Memory memory;
  DosFiles files;

 private:
  void serve_host(Nanoseconds now);
  void present(std::uint64_t frame);
  void take_interrupts();
  void schedule();
  void halt();

  Host* host_ = nullptr;
  bool servicing_ = false;
  bool tracing_ = false;
  bool switched_off_ = false;
  Nanoseconds power_on_ = 0;  // the clock at boot
  std::function<void(std::string_view)> output_;
  ProgramStack stack_;
};

extern Machine the_machine;
// Every row the library moves goes through here: no guard, no call.
inline Machine& machine() { return the_machine; }

}  // namespace pc
