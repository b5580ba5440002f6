// The stack that the emulated program runs on, apart from the host's.
//
// The program, and the machine's service points under it, run on this
// stack; the host (the session, the frontend) runs on the host's own. At a
// service point where the host has something to do, the machine hands it a
// call (call_host), which runs on the host's stack and comes back.
//
// A moment of a run is the machine's state and this stack's frames, kept in
// a host call: the bytes from the innermost frame, where the program left
// for the host, to the stack's top. Put back at the same addresses later in
// the same run (go_back), they make the program wait in that host call
// again, which the host then makes again. No frame of the host is kept or
// put back: the host's objects stay as they are, and the host's frames of
// the call that goes back unwind as an exception's do. That holds because
// nothing in the program's frames owns host memory: the program's globals
// live in emulated memory, and the machine's frames at a service point hold
// plain values.
//
// Where a stack of its own cannot be had (the page: WebAssembly has no way
// to switch stacks), the program runs on the host's stack, a host call is a
// plain call, and no moment is kept. MAPWALK_NO_UCONTEXT builds that way
// natively, to test the page's way.
#pragma once

#include <cstddef>
#include <exception>
#include <vector>

// The switch between the stacks: a few instructions on x86-64 (it comes at
// every frame a run presents), the C library's contexts elsewhere.
#if !defined(__EMSCRIPTEN__) && !defined(MAPWALK_NO_UCONTEXT) && defined(__x86_64__) && defined(__ELF__)
#define PC_PROGRAM_STACK 1
#elif !defined(__EMSCRIPTEN__) && !defined(MAPWALK_NO_UCONTEXT) && __has_include(<ucontext.h>)
#include <ucontext.h>
#define PC_PROGRAM_STACK 1
#define PC_STACK_UCONTEXT 1
#endif

namespace pc {

class ProgramStack {
 public:
  using Call = void (*)(void*);

  // The frames of a moment, and the host call that the program waits in there.
  class Frames {
   public:
    Frames() = default;
    Frames(const Frames&) = delete;
    Frames& operator=(const Frames&) = delete;
    std::size_t size() const { return bytes_.size(); }

   private:
    friend class ProgramStack;
#ifdef PC_PROGRAM_STACK
    void* resume_ = nullptr;     // where the program goes on from
    std::byte* from_ = nullptr;  // the address of bytes_[0] on the stack
    Call call_ = nullptr;
    void* arg_ = nullptr;
#endif
    std::vector<std::byte> bytes_;
  };

#ifdef PC_PROGRAM_STACK
  static constexpr bool kKeepsFrames = true;
#else
  static constexpr bool kKeepsFrames = false;
#endif
  static constexpr std::size_t kSize = std::size_t(8) << 20;

  ProgramStack() = default;
  ProgramStack(const ProgramStack&) = delete;
  ProgramStack& operator=(const ProgramStack&) = delete;
  ~ProgramStack();

  // On the host's stack: runs body(arg) on this stack until it returns. An
  // exception that it throws comes out here.
  void run(Call body, void* arg);
  bool running() const { return running_; }

  // On this stack: runs call(arg) on the host's stack and comes back here;
  // an exception that it throws comes out here. Outside a run, or from
  // within a host call, a plain call.
  void call_host(Call call, void* arg);
  // Whether a host call is under way.
  bool in_host_call() const { return in_call_; }

  // In a host call: keeps the program's frames as they are in `frames`.
  void keep(Frames& frames);
  // In a host call: unwinds the host's frames of the call (by an exception
  // that the run catches), puts back the frames kept in `frames`, and makes
  // the host call that the program waited in there again.
  [[noreturn]] void go_back(const Frames& frames);

 private:
  struct GoingBack {
    const Frames* frames;
  };

  bool running_ = false;
  bool in_call_ = false;
#ifdef PC_PROGRAM_STACK
  static void entry(void* self);
  void to_program();
  void to_host();
  void make_call();

  std::byte* base_ = nullptr;  // the stack's lowest byte, above a guard page
  Call body_ = nullptr;
  void* body_arg_ = nullptr;
  bool done_ = false;  // body_ has returned
  Call call_ = nullptr;
  void* call_arg_ = nullptr;
  std::exception_ptr error_;      // from the body to run(), or from a host call to the program
  const Frames* back_to_ = nullptr;  // asked for by go_back()
  // Where each side goes on from while the other runs.
  void* program_ = nullptr;
  void* host_ = nullptr;
#ifdef PC_STACK_UCONTEXT
  std::byte* program_low_ = nullptr;  // the innermost byte of the program's frames then
  ucontext_t start_{};                // where the program starts
#endif
  // AddressSanitizer's view of the switches (unused in a build without it).
  [[maybe_unused]] void* host_fake_stack_ = nullptr;
  [[maybe_unused]] const void* host_bottom_ = nullptr;
  [[maybe_unused]] std::size_t host_size_ = 0;
  [[maybe_unused]] int host_use_after_return_ = 0;
#endif
};

}  // namespace pc
