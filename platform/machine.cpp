#include "platform/machine.h"

#include <algorithm>
#include <cstdio>

#include "platform/bios.h"
#include "platform/log.h"
#include "platform/program_data.h"

namespace pc {

// Built before main; nothing the program's globals do while they are built
// touches it.
Machine the_machine;

namespace {
// The end of the program's last polled read, when an interrupt has been taken since.
constexpr Nanoseconds kInterrupted = ~Nanoseconds{0};
}  // namespace

Clock& polled_clock = the_machine.clock;
void take_polled_read() { machine().poll(); }

Machine::Machine()
    : MachineState([] { machine().service(); }, &memory),
      memory(clock, screen_changes),
      files(clock),
      output_([](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
      }) {}

void Machine::boot(Host* host, Nanoseconds power_on) {
  host_ = host;
  clock.reset(power_on);
  memory.clear();
  heap.reset();
  cpu.reset();
  pic.reset();
  keyboard.reset();
  dac.reset();
  vga.reset();
  files.reset();
  tracing_ = false;
  port_writes.clear();
  halting_ = false;
  polling_since_ = power_on;
  clock.set_polled(power_on, 0);
  interrupts_taken_ = 0;
  next_frame_ = power_on;
  host_due_ = power_on;
  pacing_due_ = power_on;
  power_on_ = power_on;
  host_start_ = host_ ? host_->host_clock() : 0;
  paced_speed_ = host_ ? host_->real_time_speed() : 0;
  bios_boot(*this);
  clock.set_due(power_on);
}

int Machine::run(void (*program)(), Host* host, Nanoseconds power_on) {
  boot(host, power_on);
  struct Run {
    void (*program)();
    Machine& machine;
    int status = 0;
  } run{program, *this};
  switched_off_ = false;
  // On a stack of its own, so that a moment of the run can be kept.
  stack_.run(
      [](void* arg) {
        Run& r = *static_cast<Run*>(arg);
        try {
          r.program();
        } catch (const ProgramExit& e) {
          r.status = e.code & 0xFF;
        } catch (const PowerOff& off) {
          r.status = off.status;
          r.machine.switched_off_ = true;
        }
      },
      &run);
  const int status = run.status;
  std::fflush(stdout);
  files.reset();  // DOS closes what the program left open
  host_ = nullptr;
  return status;
}

void Machine::keep(Moment& m) {
  m.at_ = clock.now();
  m.memory_.assign(Memory::raw(), Memory::raw() + kMemorySize);
  m.state_ = *this;
  stack_.keep(m.frames_);
}

void Machine::go_back(const Moment& m) {
  std::copy(m.memory_.begin(), m.memory_.end(), Memory::raw());
  static_cast<MachineState&>(*this) = m.state_;
  stack_.go_back(m.frames_);
}

std::uint8_t Machine::in(std::uint16_t port) {
  clock.tick(cost::kPortAccess);
  switch (port) {
    case 0x21: return pic.read_21();
    case 0x60: return keyboard.read_60();
    case 0x3C7: return dac.read_3c7();
    case 0x3C8: return dac.read_3c8();
    case 0x3C9: return dac.read_3c9();
    case 0x3DA: return vga.read_3da(clock.now());
    default:
      log_once("ports", "read of a port that this PC does not have");
      return 0xFF;
  }
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
  clock.tick(cost::kPortAccess);
  if (tracing_) port_writes.emplace_back(port, value);
  switch (port) {
    case 0x20:
      pic.write_20(value);
      break;
    case 0x21: pic.write_21(value); break;
    case 0x3C7: dac.write_3c7(value); break;
    case 0x3C8: dac.write_3c8(value); break;
    case 0x3C9: dac.write_3c9(value); break;
    default: log_once("ports", "write to a port that this PC does not have");
  }
}

void Machine::service() {
  if (servicing_) return;
  servicing_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{servicing_};

  const Nanoseconds now = clock.now();
  if (host_) {
    // The host's part on the host's stack, when it has something to do.
    const double speed = host_->real_time_speed();
    if (now >= next_frame_ || now >= host_due_ || speed != paced_speed_ || (speed > 0 && now >= pacing_due_)) {
      struct Call {
        Machine& machine;
        Nanoseconds now;
      } call{*this, now};
      stack_.call_host([](void* arg) {
        auto& c = *static_cast<Call*>(arg);
        c.machine.serve_host(c.now);
      }, &call);
    }
  } else if (now >= next_frame_) {
    next_frame_ = frame_start(frame_at(now) + 1);
  }
  keyboard.run_until(now);
  take_interrupts();
  schedule();
}

// On the host's stack: the frame to present, the host's own service, and
// the pace of real time.
void Machine::serve_host(Nanoseconds now) {
  if (now >= next_frame_) {
    const std::uint64_t frame = frame_at(now);
    present(frame);
    next_frame_ = frame_start(frame + 1);
  }
  if (now >= host_due_) host_due_ = host_->service(*this, now);

  const double speed = host_->real_time_speed();
  if (speed != paced_speed_) {
    // The host changed its speed (or started or stopped pacing): the pace
    // goes on from here at the new speed.
    paced_speed_ = speed;
    if (speed > 0) host_start_ = host_->host_clock() - Nanoseconds(double(now - power_on_) / speed);
    pacing_due_ = now;
  }
  if (speed > 0 && now >= pacing_due_) {
    // Keep the machine within a few milliseconds of the host clock; when the
    // host falls far behind, let it go rather than racing to catch up.
    const auto host_now = power_on_ + Nanoseconds(double(host_->host_clock() - host_start_) * speed);
    constexpr Nanoseconds ahead = 4'000'000, behind = 100'000'000;
    if (now > host_now + ahead) host_->wait(Nanoseconds(double(now - host_now) / speed));
    else if (host_now > now + behind) host_start_ += Nanoseconds(double(host_now - now) / speed);
    pacing_due_ = now + 1'000'000;
  }
}

// Gives the host the picture with what changed since the last present:
// the writes that Memory noted, and everything if the DAC or picture on/off
// changed. Then starts a new record.
void Machine::present(std::uint64_t frame) {
  const bool shown = vga.showing_graphics();
  if (shown != presented_shown_ || dac.registers() != presented_dac_) screen_changes.note_everything();
  presented_shown_ = shown;
  presented_dac_ = dac.registers();
  host_->present(screen(), frame);
  screen_changes.clear();
}

// Hands the keyboard's next byte to port 60h once its interrupt controller
// line is free, and lets the CPU take pending interrupts.
void Machine::take_interrupts() {
  for (;;) {
    if (!pic.requested(1) && !pic.in_service(1) && keyboard.has_bytes()) {
      keyboard.latch_next();
      pic.raise(1);
    }
    if (!cpu.enabled() || cpu.in_routine()) return;
    const int line = pic.deliverable();
    if (line < 0) return;
    pic.acknowledge(line);
    cpu.serve(std::uint8_t(8 + line));
    ++interrupts_taken_;
    clock.set_polled(kInterrupted, 0);
  }
}

void Machine::schedule() {
  Nanoseconds due = std::min({next_frame_, keyboard.next_repeat(), host_ ? host_due_ : Keyboard::kNever,
                              host_ && host_->real_time_speed() > 0 ? pacing_due_ : Keyboard::kNever});
  // A byte that waits only for the interrupt flag is taken at the next
  // service point; enable() and the return from a routine look at once.
  if (pic.deliverable() >= 0 && cpu.enabled() && !cpu.in_routine()) due = clock.now();
  clock.set_due(due);
}

// The reads go on from the last unless something was charged between them
// or an interrupt was taken (its routine may have changed what they read).
void Machine::poll() {
  const Nanoseconds now = clock.now();
  if (now != clock.polled_to()) polling_since_ = now;
  else if (halting_ && now - polling_since_ >= kHaltAfter && !servicing_ && cpu.enabled() && !cpu.in_routine())
    halt();
  clock.tick(cost::kPolledRead);
  if (clock.polled_to() == kInterrupted) polling_since_ = clock.now();
  // The reads that follow go on inline until the halt's time comes (Clock::polled_read).
  clock.set_polled(clock.now(), halting_ ? polling_since_ + kHaltAfter : Keyboard::kNever);
}

// The program waits for an interrupt. The clock goes to the next moment
// where something is due (the keyboard's next repeat, or what the host says:
// in real time the host's next input, in virtual time its script's next
// command), its service point runs there, and so on until an interrupt is
// taken. Frames with nothing new are not presented meanwhile; the one under
// way when the program goes on is.
void Machine::halt() {
  const std::uint64_t taken = interrupts_taken_;
  while (interrupts_taken_ == taken) {
    const Nanoseconds now = clock.now();
    Nanoseconds due = keyboard.next_repeat();
    if (host_) {
      // On the host's stack: it may sleep until its next input.
      struct Call {
        Machine& machine;
        Nanoseconds now, due;
      } call{*this, now, due};
      stack_.call_host([](void* arg) {
        auto& c = *static_cast<Call*>(arg);
        c.due = c.machine.host_->halted(c.machine, c.now, c.due);
      }, &call);
      due = call.due;
    }
    if (due == Keyboard::kNever) return;  // nothing will ever come: the program polls on
    clock.pass_to(std::max(due, now + 1));
    host_due_ = std::min(host_due_, clock.now());  // the host's input, if that is what came
    service();
  }
}

void Machine::idle_for(Nanoseconds duration) {
  const Nanoseconds until = clock.now() + duration;
  while (clock.now() < until)
    clock.tick(std::min<Nanoseconds>(until - clock.now(), 1'000'000));
  service();
}

}  // namespace pc
