// The keyboard interrupt handler and its key-state flags, fed by the emulated keyboard.
#include <vector>

#include "fixture.h"
#include "keyboard/v256key.h"
#include "platform/bios.h"
#include "platform/dos.h"

namespace {

constexpr pc::ScanKey kKeypad8{0x48, false}, kGreyUp{0x48, true}, kGreyHome{0x47, true};
constexpr pc::ScanKey kLShift{0x2A, false}, kA{0x1E, false}, kB{0x30, false};

class KeyboardHandler : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    setkeyint();
  }
  void press(pc::ScanKey k) {
    m.keyboard.press(k, m.clock.now());
    m.service();
  }
  void release(pc::ScanKey k) {
    m.keyboard.release(k, m.clock.now());
    m.service();
  }
  // The (scan, ASCII) words waiting in the BIOS keyboard buffer.
  std::vector<std::uint16_t> bios_buffer() {
    std::vector<std::uint16_t> words;
    std::uint16_t head = dos::peek(dos::MK_FP(0x40, pc::bda::kBufferHead));
    const std::uint16_t tail = dos::peek(dos::MK_FP(0x40, pc::bda::kBufferTail));
    while (head != tail) {
      words.push_back(dos::peek(dos::MK_FP(0x40, head)));
      head = head + 2 == pc::bda::kBufferEnd ? pc::bda::kBufferStart : std::uint16_t(head + 2);
    }
    return words;
  }
};

TEST_F(KeyboardHandler, every_make_code_sets_its_flag_and_its_break_code_clears_it) {
  struct Case {
    std::uint8_t make;
    KeyFlag* flag;
  };
  const Case cases[] = {{0x01, &ESC},  {0x0F, &TAB},    {0x1C, &RET},  {0x1D, &CTRL},    {0x2A, &LSHIFT},
                        {0x36, &RSHIFT}, {0x38, &ALT},  {0x39, &SPACE}, {0x3A, &CAPLOCK}, {0x45, &NUMLOCK},
                        {0x46, &SCRLOCK}, {0x47, &HOME}, {0x48, &UP},   {0x49, &PGUP},    {0x4B, &LEFT},
                        {0x4C, &CENTER}, {0x4D, &RIGHT}, {0x4F, &END},  {0x50, &DOWN},    {0x51, &PGDN},
                        {0x52, &INS},   {0x53, &DEL}};
  for (const Case& c : cases) {
    const pc::ScanKey key{c.make, false};
    press(key);
    EXPECT_EQ(*c.flag, 1) << std::hex << int(c.make);
    for (const Case& other : cases) {  // no other flag moved
      if (other.flag != c.flag) {
        ASSERT_EQ(*other.flag, 0) << std::hex << int(other.make);
      }
    }
    release(key);
    EXPECT_EQ(*c.flag, 0) << std::hex << int(c.make);
  }
}

TEST_F(KeyboardHandler, an_e0_prefixed_grey_key_sets_the_flag_of_its_twin) {
  press(kGreyUp);
  EXPECT_EQ(UP, 1);
  release(kGreyUp);
  EXPECT_EQ(UP, 0);
  press(kKeypad8);
  EXPECT_EQ(UP, 1);
}

TEST_F(KeyboardHandler, two_keys_held_and_one_released_clears_only_its_own_flag) {
  press(kLShift);
  press(kKeypad8);
  EXPECT_EQ(LSHIFT, 1);
  EXPECT_EQ(UP, 1);
  release(kLShift);
  EXPECT_EQ(LSHIFT, 0);
  EXPECT_EQ(UP, 1);
}

TEST_F(KeyboardHandler, a_letter_leaves_exactly_that_letter_in_the_bios_buffer) {
  press(kA);
  EXPECT_EQ(bios_buffer(), std::vector<std::uint16_t>{0x1E61});
  release(kA);  // the release's interrupt empties the buffer too
  EXPECT_TRUE(bios_buffer().empty());
  press(kB);
  EXPECT_EQ(bios_buffer(), std::vector<std::uint16_t>{0x3062});
  for (KeyFlag* f : {&ESC, &SPACE, &RET}) EXPECT_EQ(*f, 0);
}

TEST_F(KeyboardHandler, without_the_handler_the_bios_keeps_every_key) {
  resetkeyint();
  press(kA);
  release(kA);
  press(kB);
  EXPECT_EQ(bios_buffer(), (std::vector<std::uint16_t>{0x1E61, 0x3062}));
}

TEST_F(KeyboardHandler, a_flag_cleared_by_the_reader_comes_back_with_the_next_repeat) {
  // setkeyint asked for 250 ms before the first repeat and then 2 a second.
  const pc::Nanoseconds pressed = m.clock.now();
  press(kGreyHome);
  EXPECT_EQ(HOME, 1);
  HOME = 0;
  m.idle_for(pressed + 240'000'000 - m.clock.now());
  EXPECT_EQ(HOME, 0);
  m.idle_for(20'000'000);
  EXPECT_EQ(HOME, 1);
  HOME = 0;
  m.idle_for(pressed + 740'000'000 - m.clock.now());
  EXPECT_EQ(HOME, 0);
  m.idle_for(20'000'000);
  EXPECT_EQ(HOME, 1);
}

TEST_F(KeyboardHandler, after_resetkeyint_the_flags_stay_as_they_were) {
  press(kGreyUp);
  resetkeyint();
  release(kGreyUp);
  EXPECT_EQ(UP, 1);
  EXPECT_EQ(m.keyboard.typematic_period(), 1'000'000'000 / 30);
  EXPECT_EQ(dos::peekb(dos::MK_FP(0x40, pc::bda::kShiftFlags)), 0x20);
}

TEST_F(KeyboardHandler, setkeyint_chains_to_the_bios_and_sets_the_slow_typematic_rate) {
  EXPECT_EQ(dos::getvect(9), handler);
  EXPECT_EQ(oldhandler, pc::bios_int09);
  EXPECT_EQ(m.keyboard.typematic_delay(), 250'000'000u);
  EXPECT_EQ(m.keyboard.typematic_period(), 500'000'000u);
  EXPECT_EQ(dos::peekb(dos::MK_FP(0x40, pc::bda::kShiftFlags)), 0x00);
  // The BIOS still follows the shift keys through the chained routine.
  press(kLShift);
  EXPECT_EQ(dos::peekb(dos::MK_FP(0x40, pc::bda::kShiftFlags)) & 0x02, 0x02);
}

TEST_F(KeyboardHandler, a_key_waits_while_interrupts_are_disabled) {
  dos::disable();
  m.keyboard.press(kKeypad8, m.clock.now());
  m.service();
  EXPECT_EQ(UP.peek(), 0);
  dos::enable();
  EXPECT_EQ(UP, 1);
}

// Print Screen sends E0 2A E0 37: the handler passes over E0h and takes the
// 2Ah for the left Shift, until the E0 AA of the release. The BIOS knows the
// fake shift for what it is.
TEST_F(KeyboardHandler, a_held_print_screen_holds_the_left_shift_flag) {
  press(pc::kPrintScreen);
  EXPECT_EQ(LSHIFT, 1);
  m.idle_for(1'000'000'000);  // its repeats are E0 37 alone
  EXPECT_EQ(LSHIFT, 1);
  EXPECT_EQ(dos::peekb(dos::MK_FP(0x40, pc::bda::kShiftFlags)), 0x00);
  release(pc::kPrintScreen);
  EXPECT_EQ(LSHIFT, 0);
  for (KeyFlag* f : {&ESC, &CTRL, &RSHIFT, &NUMLOCK, &SCRLOCK}) EXPECT_EQ(*f, 0);
}

// Pause passes Ctrl and Num Lock by (E1 1D 45 E1 9D C5) and Break, with Ctrl
// held, Scroll Lock (E0 46 E0 C6): each flag ends as it was, and the BIOS
// toggles no lock and holds no Ctrl for them.
TEST_F(KeyboardHandler, pause_and_break_leave_the_flags_and_the_bios_locks_as_they_were) {
  struct Case {
    const char* what;
    std::vector<pc::ScanKey> held;
    std::int16_t ctrl;        // CTRL afterwards
    std::uint8_t bios_flags;  // 0040:0017 afterwards
  };
  const Case cases[] = {
      {"Pause", {}, 0, 0x00},
      {"Ctrl and Pause", {{0x1D, false}}, 1, 0x04},
      {"right Ctrl and Pause", {{0x1D, true}}, 1, 0x04},
  };
  for (const Case& c : cases) {
    m.boot();
    setkeyint();
    for (pc::ScanKey k : c.held) press(k);
    press(pc::kPause);
    m.idle_for(1'000'000'000);
    release(pc::kPause);
    EXPECT_EQ(CTRL, c.ctrl) << c.what;
    for (KeyFlag* f : {&NUMLOCK, &SCRLOCK, &LSHIFT, &ESC}) EXPECT_EQ(*f, 0) << c.what;
    EXPECT_EQ(dos::peekb(dos::MK_FP(0x40, pc::bda::kShiftFlags)), c.bios_flags) << c.what;
    EXPECT_TRUE(bios_buffer().empty()) << c.what;
    for (pc::ScanKey k : c.held) release(k);
  }
}

}  // namespace
