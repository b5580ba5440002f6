/*
 * Turns the run-time library's calls into operations on the machine that pc::machine() returns,
 * fetched through m() at each use. Transfers on streams and handles charge the clock for the bytes
 * asked for before they touch the host file, so a service point that falls due runs before the
 * data moves.
 */
#include "platform/dos.h"

#include <unistd.h>

#include <cstdarg>
#include <string>

#include "platform/machine.h"

namespace dos {
namespace {

pc::Machine& m() { return pc::machine(); }

}  // namespace

std::uint8_t peekb(FarPtr p) { return m().memory.read8(p); }
void pokeb(FarPtr p, std::uint8_t value) { m().memory.write8(p, value); }
std::uint16_t peek(FarPtr p) { return m().memory.read16(p); }
void poke(FarPtr p, std::uint16_t value) { m().memory.write16(p, value); }

// Loads the CPU's registers, runs the interrupt and copies the results back. The input is read in
// full before the output is written, so both may be the same union. Of the segments only es
// passes, both ways; without them the CPU's ES stays as it was.
int int86x(int number, REGS* in, REGS* out, SREGS* segments) {
  pc::Registers& r = m().cpu.regs;
  r.ax = in->x.ax;
  r.bx = in->x.bx;
  r.cx = in->x.cx;
  r.dx = in->x.dx;
  r.si = in->x.si;
  r.di = in->x.di;
  r.flags = in->x.flags;
  if (segments) r.es = segments->es;
  m().cpu.call(std::uint8_t(number));
  out->x.ax = r.ax;
  out->x.bx = r.bx;
  out->x.cx = r.cx;
  out->x.dx = r.dx;
  out->x.si = r.si;
  out->x.di = r.di;
  out->x.flags = r.flags;
  out->x.cflag = r.flags & pc::kCarryFlag;
  if (segments) segments->es = r.es;
  return out->x.ax;
}

int int86(int number, REGS* in, REGS* out) { return int86x(number, in, out, nullptr); }

std::uint8_t inportb(std::uint16_t port) { return m().in(port); }
void outportb(std::uint16_t port, std::uint8_t value) { m().out(port, value); }

interrupt_routine getvect(int number) { return m().cpu.vector(std::uint8_t(number)); }
void setvect(int number, interrupt_routine routine) { m().cpu.set_vector(std::uint8_t(number), routine); }

void disable() { m().cpu.set_enabled(false); }
void enable() {
  m().cpu.set_enabled(true);
  m().service();  // an interrupt that waited for the flag comes now
}

FarPtr farmalloc(std::uint32_t size) { return m().heap.allocate(size); }
FarPtr farcalloc(std::uint32_t count, std::uint32_t size) {
  // Multiplied in 64 bits: 65536 blocks of 65536 bytes make 2^32, which 32 bits would turn into 0,
  // and so give null.
  const std::uint64_t total = std::uint64_t{count} * size;
  return total > 0xFFFFFFFFu ? FarPtr{} : m().heap.allocate_zeroed(std::uint32_t(total));
}
void farfree(FarPtr block) { m().heap.release(block); }

int printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Measuring the text uses up args, so the pass that writes it needs a copy taken before.
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? std::size_t(length) : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  m().write_output(text);
  return length;
}

void exit(int status) { throw pc::ProgramExit{status}; }

FILE* fopen(const char* name, const char* mode) { return m().files.open_stream(name, mode); }
int fclose(FILE* stream) { return m().files.close_stream(stream); }

// Holds only for a pointer that open_stream returned; nothing here checks it.
static pc::Stream& stream_of(FILE* stream) { return *static_cast<pc::Stream*>(stream); }

int FILE::fgetc_slow(FILE* stream) {
  m().clock.tick(pc::cost::kFileByte);
  return stream_of(stream).next_byte();
}

// Charges the whole request even if the file ends early: 3 items of 4 bytes cost 2400 ns. If only
// 10 bytes come, the result is 2, though the stream has moved by 10.
std::size_t fread(void* buffer, std::size_t size, std::size_t count, FILE* stream) {
  m().clock.tick(size * count * pc::cost::kFileByte);
  return size == 0 ? 0 : stream_of(stream).read(buffer, size * count) / size;
}

std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count, FILE* stream) {
  m().clock.tick(size * count * pc::cost::kFileByte);
  return size == 0 ? 0 : stream_of(stream).write(buffer, size * count) / size;
}

int fseek(FILE* stream, long offset, int origin) { return stream_of(stream).seek(offset, origin); }
long ftell(FILE* stream) { return stream_of(stream).tell(); }

int open(const char* name, int flags, int permissions) {
  return m().files.open_handle(name, flags, permissions);
}

int read(int handle, void* buffer, unsigned count) {
  // Tested before the charge, so an unknown handle costs no time; host_descriptor would throw for
  // it.
  if (!m().files.is_handle(handle)) return -1;
  m().clock.tick(count * pc::cost::kFileByte);
  return int(::read(m().files.host_descriptor(handle), buffer, count));
}

int write(int handle, const void* buffer, unsigned count) {
  if (!m().files.is_handle(handle)) return -1;
  m().clock.tick(count * pc::cost::kFileByte);
  return int(::write(m().files.host_descriptor(handle), buffer, count));
}

int close(int handle) { return m().files.close_handle(handle); }

}  // namespace dos
