#include "platform/program_stack.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#ifdef PC_PROGRAM_STACK
#include <sys/mman.h>
#include <unistd.h>
#endif

// AddressSanitizer is told of each switch of stacks, so that it knows which
// stack a throw unwinds.
#if defined(__SANITIZE_ADDRESS__)
#define PC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PC_ASAN 1
#endif
#endif
#ifdef PC_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace pc {
namespace {

#ifdef PC_PROGRAM_STACK
// The frame of a function called from the caller: every byte the caller's
// frame uses lies above it (the caller calls on, so it keeps nothing below
// its stack pointer), and the frames that the caller calls next lie below.
[[gnu::noinline]] std::byte* innermost() {
  return static_cast<std::byte*>(__builtin_frame_address(0));
}

void unpoison(const std::byte* from, std::size_t size) {
#ifdef PC_ASAN
  ASAN_UNPOISON_MEMORY_REGION(from, size);
#else
  (void)from;
  (void)size;
#endif
}

// The frames in use, copied out: under AddressSanitizer byte by byte and
// unchecked, since the red zones of their locals are poisoned.
#ifdef PC_ASAN
[[gnu::no_sanitize_address]] void copy_frames(std::vector<std::byte>& to, const std::byte* from, const std::byte* top) {
  to.resize(std::size_t(top - from));
  volatile std::byte* out = to.data();
  for (const volatile std::byte* in = from; in != top; ++in) *out++ = *in;
}
#else
void copy_frames(std::vector<std::byte>& to, const std::byte* from, const std::byte* top) { to.assign(from, top); }
#endif
#endif

}  // namespace

#ifdef PC_PROGRAM_STACK

// A process that exits from within the program (the X library does when its
// display goes) runs this on the stack itself, which then stays.
ProgramStack::~ProgramStack() {
  if (base_ && !running_) munmap(base_ - sysconf(_SC_PAGESIZE), kSize + sysconf(_SC_PAGESIZE));
}

// Switches to the program's stack from the host's.
void ProgramStack::enter_program() {
#ifdef PC_ASAN
  __sanitizer_start_switch_fiber(&host_fake_stack_, base_, kSize);
#endif
}

// Back on the host's stack.
void ProgramStack::leave_program() {
#ifdef PC_ASAN
  __sanitizer_finish_switch_fiber(host_fake_stack_, nullptr, nullptr);
#endif
}

void ProgramStack::entry(unsigned high, unsigned low) {
  auto* self = reinterpret_cast<ProgramStack*>(std::uintptr_t(std::uint64_t{high} << 32 | low));
#ifdef PC_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &self->host_bottom_, &self->host_size_);
#endif
  try {
    self->body_(self->arg_);
  } catch (...) {
    self->error_ = std::current_exception();
  }
  self->back_to_ = nullptr;
#ifdef PC_ASAN
  __sanitizer_start_switch_fiber(nullptr, self->host_bottom_, self->host_size_);
#endif
  setcontext(&self->host_);
  std::abort();
}

void ProgramStack::run(void (*body)(void*), void* arg) {
  if (!base_) {
    // The stack, with a page below it that no access may reach: an
    // overflow stops at once rather than writing over other memory.
    const std::size_t page = sysconf(_SC_PAGESIZE);
    void* at = mmap(nullptr, kSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) throw std::bad_alloc();
    mprotect(at, page, PROT_NONE);
    base_ = static_cast<std::byte*>(at) + page;
  }
  body_ = body;
  arg_ = arg;
  error_ = nullptr;
  getcontext(&program_);
  program_.uc_stack.ss_sp = base_;
  program_.uc_stack.ss_size = kSize;
  program_.uc_link = nullptr;
  // The address in two halves, the high one 0 where it is 32 bits wide.
  const std::uint64_t self = reinterpret_cast<std::uintptr_t>(this);
  makecontext(&program_, reinterpret_cast<void (*)()>(&ProgramStack::entry), 2, unsigned(self >> 32),
              unsigned(self));
  running_ = true;
  unpoison(base_, kSize);
  const ucontext_t* volatile next = &program_;
  for (;;) {
    // To the program's stack until it comes back with setcontext(&host_).
    // (Not swapcontext: AddressSanitizer warns of it on standard error.)
    volatile bool left = false;
    enter_program();
    getcontext(&host_);
    if (!left) {
      left = true;
      setcontext(next);
    }
    leave_program();
    if (!back_to_) break;
    // go_back(): the frames go back in place while the stack is not in use;
    // whatever the dropped frames left there is nobody's now.
    const Frames& frames = *std::exchange(back_to_, nullptr);
    unpoison(base_, kSize);
    std::memcpy(frames.from_, frames.bytes_.data(), frames.bytes_.size());
    coming_back_ = true;
    next = &frames.context_;
  }
  running_ = false;
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

bool ProgramStack::keep(Frames& frames) {
  getcontext(&frames.context_);
  if (coming_back_) {
    coming_back_ = false;
#ifdef PC_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &host_bottom_, &host_size_);
#endif
    return true;
  }
  std::byte* const from = innermost();
  frames.from_ = from;
  copy_frames(frames.bytes_, from, base_ + kSize);
  return false;
}

void ProgramStack::go_back(const Frames& frames) {
  back_to_ = &frames;
#ifdef PC_ASAN
  __sanitizer_start_switch_fiber(nullptr, host_bottom_, host_size_);
#endif
  setcontext(&host_);
  std::abort();
}

#else  // the program runs on the host's stack

ProgramStack::~ProgramStack() = default;

void ProgramStack::run(void (*body)(void*), void* arg) {
  running_ = true;
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{running_};
  body(arg);
}

bool ProgramStack::keep(Frames&) { return false; }
void ProgramStack::go_back(const Frames&) { std::abort(); }

#endif

}  // namespace pc
