// The program's data segment: where the emulated program's global variables live.
//
// Globals that the program hands to the BIOS or moves with far pointers must
// be in emulated memory. All of them live here, in segment 0800h, so that they
// all start at zero when the machine boots the program, as DOS loads a
// program with its uninitialised data cleared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/clock.h"
#include "platform/far_ptr.h"

namespace pc {

inline constexpr std::uint16_t kDataSegment = 0x0800;

// Reserves `size` bytes of the data segment; called while the program's
// globals are constructed, before main.
FarPtr reserve_program_data(std::size_t size, std::size_t alignment);
std::uint8_t* host_address(FarPtr p);
// The far address of a global in the data segment.
FarPtr far_address(const void* global);

template <class T>
T& program_data(std::size_t alignment = alignof(T)) {
  static_assert(std::is_trivially_copyable_v<T>);
  return *reinterpret_cast<T*>(host_address(reserve_program_data(sizeof(T), alignment)));
}

// A read of a word that an interrupt routine may change: it goes to memory
// and is a service point of the machine, so that a loop that does nothing but
// poll such words still sees interrupts arrive and time pass. A read that
// only follows the last is charged inline (the loops that wait on such words
// are most of what a waiting program does); the machine takes the others.
extern Clock& polled_clock;  // the machine's
void take_polled_read();
inline void polled_access() {
  if (!polled_clock.polled_read()) take_polled_read();
}

template <class T>
class Volatile {
 public:
  Volatile() : word_(program_data<T>()) {}
  Volatile(const Volatile&) = delete;
  Volatile& operator=(const Volatile&) = delete;

  operator T() const {
    polled_access();
    return word_;
  }
  Volatile& operator=(T value) {
    word_ = value;
    polled_access();
    return *this;
  }
  // For the machine's own inspection, not a service point.
  T peek() const { return word_; }

 private:
  T& word_;
};

}  // namespace pc
