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
// With detect_stack_use_after_return, a function's locals whose address is
// taken live on a "fake stack" on the heap, one per stack, that is not in
// the bytes a moment keeps: a moment put back would point into frames long
// freed. The check is off while the program's stack runs (the instrumented
// code asks this flag of the run time at each call) and back on for the
// host's: every test still has it for the host's frames.
extern "C" int __asan_option_detect_stack_use_after_return;
#endif

#if defined(PC_PROGRAM_STACK) && !defined(PC_STACK_UCONTEXT)
// Saves the callee-saved registers and the floating-point control words on
// the stack, stores the stack pointer in *save, and goes on from `to` (a
// stack pointer that an earlier switch stored, or one made by start()).
extern "C" void pc_switch_stacks(void** save, void* to);
// Where a new stack starts: entry(self), from the registers start() set.
extern "C" void pc_stack_start();
asm(R"(
  .text
  .globl pc_switch_stacks
  .hidden pc_switch_stacks
  .type pc_switch_stacks, @function
  .p2align 4
pc_switch_stacks:
  .cfi_startproc
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  subq $8, %rsp
  stmxcsr (%rsp)
  fnstcw 4(%rsp)
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  ldmxcsr (%rsp)
  fldcw 4(%rsp)
  addq $8, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .cfi_endproc
  .size pc_switch_stacks, .-pc_switch_stacks

  .globl pc_stack_start
  .hidden pc_stack_start
  .type pc_stack_start, @function
  .p2align 4
pc_stack_start:
  .cfi_startproc
  .cfi_undefined rip
  movq %rbx, %rdi
  callq *%r12
  ud2
  .cfi_endproc
  .size pc_stack_start, .-pc_stack_start
)");
#endif

namespace pc {
namespace {

#ifdef PC_PROGRAM_STACK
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

#ifdef PC_STACK_UCONTEXT
// The frame of a function called from the caller: every byte the caller's
// frame uses lies above it.
[[gnu::noinline]] std::byte* innermost() { return static_cast<std::byte*>(__builtin_frame_address(0)); }

// As pc_switch_stacks, with the context kept in the frame of the side that
// leaves. (Not swapcontext: AddressSanitizer warns of it on standard error.)
[[gnu::noinline]] void switch_stacks(void** save, std::byte** low, void* to) {
  ucontext_t here;
  volatile bool back = false;
  *save = &here;
  *low = innermost();
  getcontext(&here);
  if (!back) {
    back = true;
    setcontext(static_cast<ucontext_t*>(to));
  }
}
#endif
#endif

}  // namespace

#ifdef PC_PROGRAM_STACK

// A process that exits from within the program (the X library does when its
// display goes) runs this on the stack itself, which then stays.
ProgramStack::~ProgramStack() {
  if (base_ && !running_) munmap(base_ - sysconf(_SC_PAGESIZE), kSize + sysconf(_SC_PAGESIZE));
}

// From the host's stack to the program's, until the program comes back.
void ProgramStack::to_program() {
#ifdef PC_ASAN
  __sanitizer_start_switch_fiber(&host_fake_stack_, base_, kSize);
  host_use_after_return_ = std::exchange(__asan_option_detect_stack_use_after_return, 0);
#endif
#ifdef PC_STACK_UCONTEXT
  std::byte* unused;
  switch_stacks(&host_, &unused, program_);
#else
  pc_switch_stacks(&host_, program_);
#endif
#ifdef PC_ASAN
  __asan_option_detect_stack_use_after_return = host_use_after_return_;
  __sanitizer_finish_switch_fiber(host_fake_stack_, nullptr, nullptr);
#endif
}

// From the program's stack to the host's, until the host comes back.
void ProgramStack::to_host() {
#ifdef PC_ASAN
  void* fake_stack = nullptr;  // none: the program's stack has the check off
  __sanitizer_start_switch_fiber(&fake_stack, host_bottom_, host_size_);
#endif
#ifdef PC_STACK_UCONTEXT
  switch_stacks(&program_, &program_low_, host_);
#else
  pc_switch_stacks(&program_, host_);
#endif
#ifdef PC_ASAN
  __sanitizer_finish_switch_fiber(fake_stack, &host_bottom_, &host_size_);
#endif
}

void ProgramStack::entry(void* arg) {
  auto* self = static_cast<ProgramStack*>(arg);
#ifdef PC_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &self->host_bottom_, &self->host_size_);
#endif
  try {
    self->body_(self->body_arg_);
  } catch (...) {
    self->error_ = std::current_exception();
  }
  self->done_ = true;
#ifdef PC_ASAN
  __sanitizer_start_switch_fiber(nullptr, self->host_bottom_, self->host_size_);
#endif
  void* gone;
#ifdef PC_STACK_UCONTEXT
  std::byte* low;
  switch_stacks(&gone, &low, self->host_);
#else
  pc_switch_stacks(&gone, self->host_);
#endif
  std::abort();
}

void ProgramStack::run(Call body, void* arg) {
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
  body_arg_ = arg;
  error_ = nullptr;
  done_ = false;
  unpoison(base_, kSize);
#ifdef PC_STACK_UCONTEXT
  getcontext(&start_);
  start_.uc_stack.ss_sp = base_;
  start_.uc_stack.ss_size = kSize;
  start_.uc_link = nullptr;
  // makecontext passes ints: the pointer in two halves (shifted twice, as a
  // pointer may have only 32 bits).
  const auto self = reinterpret_cast<std::uintptr_t>(this);
  makecontext(&start_, reinterpret_cast<void (*)()>(+[](unsigned high, unsigned low) {
                entry(reinterpret_cast<ProgramStack*>(std::uintptr_t(high) << 16 << 16 | low));
              }),
              2, unsigned(self >> 16 >> 16), unsigned(self));
  program_ = &start_;
#else
  // What pc_switch_stacks pops on the new stack: the control words (their
  // defaults), r15 to r12, rbx, rbp, and the return address, which takes
  // it to pc_stack_start with entry in r12 and this in rbx. 16 zero bytes
  // above end the chain of frames; the return address lies 8 bytes below
  // an address aligned on 16, as a call leaves it.
  auto* slots = reinterpret_cast<std::uint64_t*>(base_ + kSize - 80);
  std::memset(slots, 0, 80);
  slots[0] = 0x1F80 | std::uint64_t(0x037F) << 32;
  slots[4] = reinterpret_cast<std::uintptr_t>(&ProgramStack::entry);
  slots[5] = reinterpret_cast<std::uintptr_t>(this);
  slots[7] = reinterpret_cast<std::uintptr_t>(&pc_stack_start);
  program_ = slots;
#endif
  running_ = true;
  to_program();
  while (!done_) {
    make_call();
    if (back_to_) {
      // go_back(): the host's frames of the call have unwound; the
      // program's frames go back in place while the stack is not in use,
      // and the program waits in the host call it waited in then.
      const Frames& frames = *std::exchange(back_to_, nullptr);
      unpoison(base_, kSize);
      std::memcpy(frames.from_, frames.bytes_.data(), frames.bytes_.size());
      program_ = frames.resume_;
      call_ = frames.call_;
      call_arg_ = frames.arg_;
      continue;
    }
    to_program();
  }
  running_ = false;
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

// On the host's stack: the call the program asked for.
void ProgramStack::make_call() {
  in_call_ = true;
  try {
    call_(call_arg_);
  } catch (const GoingBack& back) {
    back_to_ = back.frames;
  } catch (...) {
    error_ = std::current_exception();
  }
  in_call_ = false;
}

void ProgramStack::call_host(Call call, void* arg) {
  if (!running_ || in_call_) return call(arg);
  call_ = call;
  call_arg_ = arg;
  to_host();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void ProgramStack::keep(Frames& frames) {
  frames.resume_ = program_;
#ifdef PC_STACK_UCONTEXT
  frames.from_ = program_low_;
#else
  frames.from_ = static_cast<std::byte*>(program_);  // the registers saved there are the frames' too
#endif
  frames.call_ = call_;
  frames.arg_ = call_arg_;
  copy_frames(frames.bytes_, frames.from_, base_ + kSize);
}

void ProgramStack::go_back(const Frames& frames) { throw GoingBack{&frames}; }

#else  // the program runs on the host's stack

ProgramStack::~ProgramStack() = default;

void ProgramStack::run(Call body, void* arg) {
  running_ = true;
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{running_};
  body(arg);
}

void ProgramStack::call_host(Call call, void* arg) {
  in_call_ = true;
  struct Done {
    bool& in_call;
    ~Done() { in_call = false; }
  } done{in_call_};
  call(arg);
}

void ProgramStack::keep(Frames&) {}
void ProgramStack::go_back(const Frames&) { std::abort(); }

#endif

}  // namespace pc
