// What a DOS C compiler's run-time library gives a program: BIOS interrupts,
// port I/O, far pointers and the far heap, interrupt vectors, files, printf
// and exit. The graphics library and the programs built on it call these,
// and they all act on the emulated PC.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "platform/far_ptr.h"
#include "platform/program_data.h"

#ifndef O_BINARY
#define O_BINARY 0  // DOS's binary mode: there is no newline translation here anyway
#endif

namespace dos {

using pc::FarPtr;

// Far pointers.
constexpr FarPtr MK_FP(std::uint16_t segment, std::uint16_t offset) { return FarPtr(segment, offset); }
constexpr std::uint16_t FP_SEG(FarPtr p) { return p.segment(); }
constexpr std::uint16_t FP_OFF(FarPtr p) { return p.offset(); }

std::uint8_t peekb(FarPtr p);
void pokeb(FarPtr p, std::uint8_t value);
std::uint16_t peek(FarPtr p);
void poke(FarPtr p, std::uint16_t value);

// A typed far pointer to bytes or words: p[i] reads and writes emulated memory.
template <class T>
class far {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2);

 public:
  class ref {
   public:
    explicit ref(FarPtr at) : at_(at) {}
    operator T() const {
      if constexpr (sizeof(T) == 1) return T(peekb(at_));
      else return T(peek(at_));
    }
    ref& operator=(T value) {
      if constexpr (sizeof(T) == 1) pokeb(at_, std::uint8_t(value));
      else poke(at_, std::uint16_t(value));
      return *this;
    }
    ref& operator=(const ref& other) { return *this = T(other); }

   private:
    FarPtr at_;
  };

  far() = default;
  far(FarPtr p) : p_(p) {}
  ref operator[](std::uint16_t i) const { return ref(p_ + std::uint32_t{i} * sizeof(T)); }
  ref operator*() const { return ref(p_); }
  operator FarPtr() const { return p_; }

 private:
  FarPtr p_;
};

// BIOS interrupts.
union REGS {
  struct {
    std::uint16_t ax, bx, cx, dx, si, di, cflag, flags;
  } x;
  struct {
    std::uint8_t al, ah, bl, bh, cl, ch, dl, dh;
  } h;
};
struct SREGS {
  std::uint16_t es, cs, ss, ds;
};
int int86(int number, REGS* in, REGS* out);
int int86x(int number, REGS* in, REGS* out, SREGS* segments);

// Ports.
std::uint8_t inportb(std::uint16_t port);
void outportb(std::uint16_t port, std::uint8_t value);

// Interrupt vectors and the interrupt flag.
using interrupt_routine = void (*)();
interrupt_routine getvect(int number);
void setvect(int number, interrupt_routine routine);
void disable();
void enable();

// The far heap. A failed allocation returns null.
FarPtr farmalloc(std::uint32_t size);
FarPtr farcalloc(std::uint32_t count, std::uint32_t size);
void farfree(FarPtr block);

// Standard output and the end of the program.
[[gnu::format(printf, 1, 2)]] int printf(const char* format, ...);
[[noreturn]] void exit(int status);

// Buffered streams (binary; reading and writing host memory). A stream
// reads its file a buffer at a time, and fgetc takes the next byte of the
// buffer inline: the bytes from `next` up to `quiet` are read and their
// charges deferred to the clock (platform/clock.h), as long as they leave it
// short of its next service point. Everything else, the byte that reaches
// the service point included, goes through fgetc_slow, which charges as the
// run-time library's fgetc does. The rest of a stream is the machine's
// (pc::Stream, platform/dos_files.h).
struct FILE {
  const std::uint8_t* next = nullptr;
  const std::uint8_t* quiet = nullptr;

  static int fgetc_slow(FILE* stream);

 protected:
  FILE() = default;
  ~FILE() = default;
};
FILE* fopen(const char* name, const char* mode);
int fclose(FILE* stream);
inline int fgetc(FILE* stream) {
  if (stream->next < stream->quiet) [[likely]] return *stream->next++;
  return FILE::fgetc_slow(stream);
}

// A stream held by a loop of fgetc calls: fgetc(held) reads the same bytes,
// charged at the same times, as fgetc(stream). In the stream's own fields the
// place in the buffer is stored and loaded again at every byte, since the slow
// path is a call that may move it; in a local hold it stays in a register and
// goes back to the stream around the slow path and when the hold ends. While
// the stream is held, the loop reads it through the hold alone and makes no
// other charge to the clock (a copy to emulated memory, say) meanwhile.
class HeldStream {
 public:
  explicit HeldStream(FILE* stream) : stream_(stream), next_(stream->next), quiet_(stream->quiet) {}
  HeldStream(const HeldStream&) = delete;
  HeldStream& operator=(const HeldStream&) = delete;
  ~HeldStream() { stream_->next = next_; }

  friend int fgetc(HeldStream& held);

 private:
  int slow() {
    stream_->next = next_;
    const int byte = FILE::fgetc_slow(stream_);
    next_ = stream_->next;
    quiet_ = stream_->quiet;
    return byte;
  }

  FILE* stream_;
  const std::uint8_t* next_;
  const std::uint8_t* quiet_;
};
inline int fgetc(HeldStream& held) {
  if (held.next_ < held.quiet_) [[likely]] return *held.next_++;
  return held.slow();
}

std::size_t fread(void* buffer, std::size_t size, std::size_t count, FILE* stream);
std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count, FILE* stream);
int fseek(FILE* stream, long offset, int origin);
long ftell(FILE* stream);

// Unbuffered handles: open(name, O_RDONLY | O_BINARY), open(name, O_WRONLY |
// O_CREAT | O_BINARY, S_IREAD | S_IWRITE) and so on, with the host's flags.
int open(const char* name, int flags, int permissions = 0);
int read(int handle, void* buffer, unsigned count);
int write(int handle, const void* buffer, unsigned count);
int close(int handle);

}  // namespace dos
