// V256KEY: keeps one held/released flag per key, from the scan codes that
// arrive at port 60h.
//
// On the fatal-error path the program ends with this handler still on
// interrupt 9 and the slow typematic rate set. That is left as it is: the
// emulated PC goes away with the process, so nothing of it outlives the run.
#include "keyboard/v256key.h"

KeyFlag ESC, TAB, RET, CTRL, LSHIFT, RSHIFT, ALT, SPACE, CAPLOCK, NUMLOCK, SCRLOCK;
KeyFlag HOME, UP, PGUP, LEFT, CENTER, RIGHT, END, DOWN, PGDN, INS, DEL;

dos::interrupt_routine& oldhandler = pc::program_data<dos::interrupt_routine>();

namespace {

// Make codes (scan-code set 1) of the keys that have a flag; the break code
// is the make code plus 80h. E0h-prefixed twins arrive with the same codes.
struct KeyCode {
  std::uint8_t make;
  KeyFlag* flag;
};
const KeyCode key_codes[] = {
    {0x01, &ESC},     {0x0F, &TAB},     {0x1C, &RET},     {0x1D, &CTRL},   {0x2A, &LSHIFT}, {0x36, &RSHIFT},
    {0x38, &ALT},     {0x39, &SPACE},   {0x3A, &CAPLOCK}, {0x45, &NUMLOCK}, {0x46, &SCRLOCK}, {0x47, &HOME},
    {0x48, &UP},      {0x49, &PGUP},    {0x4B, &LEFT},    {0x4C, &CENTER}, {0x4D, &RIGHT},  {0x4F, &END},
    {0x50, &DOWN},    {0x51, &PGDN},    {0x52, &INS},     {0x53, &DEL},
};

constexpr std::uint16_t kBiosDataSegment = 0x0040;
constexpr std::uint16_t kShiftFlags = 0x17;

void set_typematic(std::uint8_t delay, std::uint8_t rate) {
  dos::REGS regs{};
  regs.h.ah = 0x03;  // set typematic rate and delay
  regs.h.al = 0x05;
  regs.h.bh = delay;
  regs.h.bl = rate;
  dos::int86(0x16, &regs, &regs);
}

}  // namespace

void setkeyint() {
  dos::pokeb(dos::MK_FP(kBiosDataSegment, kShiftFlags), 0x00);
  set_typematic(0x00, 0x1F);  // 250 ms, 2.0 a second
  oldhandler = dos::getvect(9);
  dos::setvect(9, handler);
}

void resetkeyint() {
  dos::setvect(9, oldhandler);
  set_typematic(0x00, 0x00);  // 250 ms, 30 a second
  dos::pokeb(dos::MK_FP(kBiosDataSegment, kShiftFlags), 0x20);  // Num Lock on
}

void handler() {
  const dos::far<std::uint16_t> key = dos::MK_FP(0, 0x41A);  // [0] head, [1] tail of the BIOS buffer
  dos::disable();
  const std::uint8_t code = dos::inportb(0x60);
  for (const KeyCode& k : key_codes) {
    if (code == k.make) {
      *k.flag = 1;
      break;
    }
    if (code == (k.make | 0x80)) {
      *k.flag = 0;
      break;
    }
  }
  key[0] = key[1];  // empty the BIOS keyboard buffer
  dos::enable();
  oldhandler();
}
