// Keyboard BIOS: the interrupt 9 routine and INT 16h.
//
// INT 9 reads the byte at port 60h, keeps the shift and lock flags at
// 0040:0017 and 0040:0018, puts the (ASCII, scan code) word of a pressed key
// into the 16-word buffer at 0040:001E (head at 0040:001A, tail at 0040:001C;
// one word always stays free, so 15 keys fit), and ends the interrupt at the
// interrupt controller. The bytes of Pause (E1 1D 45, E1 9D C5) and of Break
// (E0 46, E0 C6) change no flag; this BIOS neither holds the program at Pause
// nor calls INT 1Bh at Break.
//
// INT 16h:
//   AH=00h/10h  wait for a key and take it: AH = scan code, AL = ASCII
//   AH=01h/11h  look at the next key without taking it: ZF = 1 when none
//   AH=02h      AL = shift flags (0040:0017)
//   AH=03h      AL=05h: set typematic delay BH (0-3) and rate BL (0-1Fh)
#include "platform/bios.h"
#include "platform/log.h"
#include "platform/machine.h"
#include "platform/program_data.h"

namespace pc {
namespace {

enum class KeyService : std::uint8_t {
  read = 0x00,
  peek = 0x01,
  shift_flags = 0x02,
  typematic = 0x03,
  read_extended = 0x10,
  peek_extended = 0x11,
};

// ASCII of the main keys by scan code, plain and with Shift.
constexpr char kPlain[] =
    "\0\x1b" "1234567890-=\b\t" "qwertyuiop[]\r\0" "asdfghjkl;'`\0\\" "zxcvbnm,./\0*\0 ";
constexpr char kShifted[] =
    "\0\x1b" "!@#$%^&*()_+\b\t" "QWERTYUIOP{}\r\0" "ASDFGHJKL:\"~\0|" "ZXCVBNM<>?\0*\0 ";
constexpr char kKeypad[] = "789-456+1230.";  // scan codes 47h to 53h with Num Lock

std::uint8_t& bda_byte(std::uint16_t offset) { return Memory::raw()[kBiosDataSegment * 16 + offset]; }

std::uint16_t bda_word(Machine& m, std::uint16_t offset) {
  return m.memory.read16(FarPtr(kBiosDataSegment, offset));
}

void put_key(Machine& m, std::uint16_t word) {
  const std::uint16_t tail = bda_word(m, bda::kBufferTail);
  std::uint16_t next = std::uint16_t(tail + 2);
  if (next == bda::kBufferEnd) next = bda::kBufferStart;
  if (next == bda_word(m, bda::kBufferHead)) return;  // full: the key is lost
  m.memory.write16(FarPtr(kBiosDataSegment, tail), word);
  m.memory.write16(FarPtr(kBiosDataSegment, bda::kBufferTail), next);
}

// The word a make code puts into the buffer, or 0 for keys that put none.
std::uint16_t key_word(std::uint8_t code, bool extended, std::uint8_t flags) {
  const bool shift = flags & 0x03, caps = flags & 0x40, num = flags & 0x20;
  if (extended) {
    if (code == 0x1C) return 0xE00D;  // keypad Enter
    if (code >= 0x47 && code <= 0x53) return std::uint16_t(code << 8 | 0xE0);
    return 0;
  }
  if (code >= 0x47 && code <= 0x53) {
    if (num != shift) return std::uint16_t(code << 8 | std::uint8_t(kKeypad[code - 0x47]));
    return (code == 0x4A || code == 0x4E) ? std::uint16_t(code << 8 | std::uint8_t(kKeypad[code - 0x47]))
                                          : std::uint16_t(code << 8);
  }
  if (code >= 0x3B && code <= 0x44) return std::uint16_t(code << 8);  // F1 to F10
  if (code >= sizeof kPlain - 1) return 0;
  char c = shift ? kShifted[code] : kPlain[code];
  if (caps && c >= 'a' && c <= 'z') c = char(c - 32);
  else if (caps && c >= 'A' && c <= 'Z') c = char(c + 32);
  if (c == 0) return 0;
  return std::uint16_t(code << 8 | std::uint8_t(c));
}

void update_flags(std::uint8_t code, bool make) {
  std::uint8_t& flags = bda_byte(bda::kShiftFlags);
  std::uint8_t& held = bda_byte(bda::kShiftFlags2);
  auto hold = [&](std::uint8_t bit) { flags = make ? flags | bit : flags & ~bit; };
  auto toggle = [&](std::uint8_t bit) {  // toggles on the press, not on its repeats
    if (make && !(held & bit)) flags ^= bit;
    held = make ? held | bit : held & ~bit;
  };
  switch (code) {
    case 0x36: hold(0x01); break;  // right Shift
    case 0x2A: hold(0x02); break;  // left Shift
    case 0x1D: hold(0x04); break;  // Ctrl
    case 0x38: hold(0x08); break;  // Alt
    case 0x46: toggle(0x10); break;  // Scroll Lock
    case 0x45: toggle(0x20); break;  // Num Lock
    case 0x3A: toggle(0x40); break;  // Caps Lock
    case 0x52: toggle(0x80); break;  // Ins
    default: break;
  }
}

}  // namespace

void bios_int09() {
  Machine& m = machine();
  const std::uint8_t byte = m.in(0x60);
  std::uint8_t& flags3 = bda_byte(bda::kKeyboardFlags3);
  const std::uint8_t code = byte & 0x7F;
  if (byte == 0xE0) {
    flags3 |= 0x02;
  } else if (byte == 0xE1) {
    flags3 |= 0x01;
  } else if (flags3 & 0x01) {
    if (code != 0x1D) flags3 &= std::uint8_t(~0x01);  // the 45h or C5h that ends Pause's half
  } else {
    const bool extended = flags3 & 0x02;
    flags3 &= std::uint8_t(~0x02);
    const bool make = !(byte & 0x80);
    // The fake shifts that enhanced keyboards send around grey keys are not
    // keys, and E0 46 is Break, not Scroll Lock.
    if (!(extended && (code == 0x2A || code == 0x46))) update_flags(code, make);
    if (make) {
      if (const std::uint16_t word = key_word(code, extended, bda_byte(bda::kShiftFlags))) put_key(m, word);
    }
  }
  m.out(0x20, 0x20);  // end of interrupt
}

void bios_int16() {
  Machine& m = machine();
  Registers& r = m.cpu.regs;
  m.clock.tick(cost::kBiosCall);
  switch (static_cast<KeyService>(r.ah())) {
    case KeyService::read:
    case KeyService::read_extended: {  // wait for a key and take it
      while (bda_word(m, bda::kBufferHead) == bda_word(m, bda::kBufferTail)) polled_access();
      const std::uint16_t head = bda_word(m, bda::kBufferHead);
      r.ax = bda_word(m, head);
      std::uint16_t next = std::uint16_t(head + 2);
      if (next == bda::kBufferEnd) next = bda::kBufferStart;
      m.memory.write16(FarPtr(kBiosDataSegment, bda::kBufferHead), next);
      break;
    }
    case KeyService::peek:
    case KeyService::peek_extended: {  // is a key waiting?
      const std::uint16_t head = bda_word(m, bda::kBufferHead);
      if (head == bda_word(m, bda::kBufferTail)) {
        r.flags |= kZeroFlag;
      } else {
        r.flags &= std::uint16_t(~kZeroFlag);
        r.ax = bda_word(m, head);
      }
      break;
    }
    case KeyService::shift_flags: r.set_al(bda_byte(bda::kShiftFlags)); break;
    case KeyService::typematic:
      if (r.al() == 0x05) m.keyboard.set_typematic(r.bh(), r.bl());
      else log_once("int16", "only AL=05h of the typematic function is emulated");
      break;
    default: log_once("int16", "keyboard function not emulated");
  }
}

}  // namespace pc
