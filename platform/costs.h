// What each operation of the emulated PC costs in emulated time.
//
// The figures are those of a 386-class PC with an 8-bit ISA VGA card: video
// memory is slow (about 1 MB/s through the bus), main memory about three times
// faster, and an I/O port access takes about a microsecond. With them a held
// arrow key in the walk scrolls about eight tiles per second, as on such a
// machine. Everything the program does that the machine does not charge for
// (plain computation) is free.
#pragma once

#include <cstdint>

namespace pc::cost {

using Nanoseconds = std::uint64_t;

inline constexpr Nanoseconds kVideoByte = 1200;     // a byte read or written in A000h
inline constexpr Nanoseconds kRamByte = 320;        // a byte moved in conventional memory
inline constexpr Nanoseconds kPortAccess = 1000;    // one IN or OUT
inline constexpr Nanoseconds kPolledRead = 1000;    // a read of a word shared with an interrupt
inline constexpr Nanoseconds kFileByte = 200;       // a byte read from or written to a file
inline constexpr Nanoseconds kBiosCall = 5000;      // entering and leaving a BIOS service
inline constexpr Nanoseconds kModeSet = 20'000'000; // INT 10h AH=00h, besides clearing memory

}  // namespace pc::cost
