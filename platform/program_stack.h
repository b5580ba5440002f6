// The stack that the emulated program runs on, apart from the host's.
//
// A moment of a run is the machine's state and the frames on this stack:
// the program's, and at a service point the machine's and the host's above
// them. The frames are bytes from the innermost one to the stack's top;
// copied out at a service point and copied back to the same addresses later
// in the same run, they make the run go on from that service point again.
// That holds because nothing in those frames owns host memory: the
// program's globals live in emulated memory, and the machine's and the
// session's frames at a service point hold plain values.
//
// Where a stack of its own cannot be had (the page: WebAssembly has no way
// to switch stacks), the program runs on the host's stack and no moment is
// kept. MAPWALK_NO_UCONTEXT builds that way natively, to test the page's way.
#pragma once

#include <cstddef>
#include <exception>
#include <vector>

#if !defined(__EMSCRIPTEN__) && !defined(MAPWALK_NO_UCONTEXT) && __has_include(<ucontext.h>)
#include <ucontext.h>
#define PC_PROGRAM_STACK 1
#endif

namespace pc {

class ProgramStack {
 public:
  // The frames of a moment, and where the run goes on from them.
  class Frames {
   public:
    Frames() = default;
    // Not copied: the saved context points into itself.
    Frames(const Frames&) = delete;
    Frames& operator=(const Frames&) = delete;
    std::size_t size() const { return bytes_.size(); }

   private:
    friend class ProgramStack;
#ifdef PC_PROGRAM_STACK
    ucontext_t context_{};
    std::byte* from_ = nullptr;  // the address of bytes_[0] on the stack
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

  // Runs body(arg) on this stack until it returns. An exception that it
  // throws comes out here.
  void run(void (*body)(void*), void* arg);
  bool running() const { return running_; }

  // On this stack: keeps its frames as they are now in `frames` and returns
  // false; returns true when go_back(frames) has brought the run back here.
  bool keep(Frames& frames);
  // On this stack: puts back the frames kept in `frames`, and the run goes
  // on from where keep() kept them. The frames of the caller are dropped
  // as they are: they must own nothing.
  [[noreturn]] void go_back(const Frames& frames);

 private:
  bool running_ = false;
#ifdef PC_PROGRAM_STACK
  static void entry(unsigned high, unsigned low);
  void enter_program();
  void leave_program();

  std::byte* base_ = nullptr;  // the stack's lowest byte, above a guard page
  void (*body_)(void*) = nullptr;
  void* arg_ = nullptr;
  std::exception_ptr error_;
  const Frames* back_to_ = nullptr;  // asked for by go_back()
  bool coming_back_ = false;        // keep() returns from a go_back()
  ucontext_t host_{};
  ucontext_t program_{};
  // Where the host's stack is, for AddressSanitizer's view of the switches
  // (unused in a build without it).
  [[maybe_unused]] const void* host_bottom_ = nullptr;
  [[maybe_unused]] std::size_t host_size_ = 0;
  [[maybe_unused]] void* host_fake_stack_ = nullptr;
#endif
};

}  // namespace pc
