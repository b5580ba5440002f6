// The keyboard and its controller: the bytes each key sends when pressed,
// repeated and released, one interrupt a byte.
#include <cstdint>
#include <vector>

#include "fixture.h"
#include "platform/dos.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using pc::ScanKey;

Bytes* received;

// Interrupt 9 that notes each byte, and acknowledges it or not.
void note_byte() { received->push_back(dos::inportb(0x60)); }
void note_and_acknowledge() {
  note_byte();
  dos::outportb(0x20, 0x20);
}

class KeyboardBytes : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    received = &bytes;
    dos::setvect(9, note_and_acknowledge);
  }
  void TearDown() override {
    received = nullptr;
    MachineTest::TearDown();
  }
  // What the key sends from now on for `time` (the power-on typematic
  // setting: a repeat after 500 ms, the next 91.7 ms later).
  Bytes sent(void (pc::Keyboard::*action)(ScanKey, pc::Nanoseconds), ScanKey key, pc::Nanoseconds time = 1'000'000) {
    bytes.clear();
    (m.keyboard.*action)(key, m.clock.now());
    m.idle_for(time);
    return bytes;
  }
  Bytes bytes;
};

constexpr ScanKey kCtrl{0x1D, false}, kRightCtrl{0x1D, true};

TEST_F(KeyboardBytes, each_key_sends_its_sequence_when_pressed_repeated_and_released) {
  struct Case {
    const char* what;
    std::vector<ScanKey> held;  // pressed before the key
    ScanKey key;
    Bytes press, repeat, release;
  };
  const Case cases[] = {
      {"a", {}, {0x1E, false}, {0x1E}, {0x1E}, {0x9E}},
      {"the grey Up", {}, {0x48, true}, {0xE0, 0x48}, {0xE0, 0x48}, {0xE0, 0xC8}},
      {"Print Screen", {}, pc::kPrintScreen, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      {"Pause", {}, pc::kPause, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}, {}},
      {"Ctrl and Pause: Break", {kCtrl}, pc::kPause, {0xE0, 0x46, 0xE0, 0xC6}, {}, {}},
      {"right Ctrl and Pause: Break", {kRightCtrl}, pc::kPause, {0xE0, 0x46, 0xE0, 0xC6}, {}, {}},
  };
  for (const Case& c : cases) {
    m.boot();
    dos::setvect(9, note_and_acknowledge);
    for (ScanKey k : c.held) sent(&pc::Keyboard::press, k);
    EXPECT_EQ(sent(&pc::Keyboard::press, c.key, 499'000'000), c.press) << c.what;
    EXPECT_EQ(sent(&pc::Keyboard::press, c.key, 2'000'000), c.repeat) << c.what << ": the first repeat";
    EXPECT_EQ(sent(&pc::Keyboard::release, c.key, 1'000'000'000), c.release) << c.what;
    EXPECT_FALSE(m.keyboard.is_down(c.key)) << c.what;
  }
}

TEST_F(KeyboardBytes, each_byte_waits_for_the_end_of_the_interrupt_before_it) {
  dos::setvect(9, note_byte);  // no end of interrupt
  const Bytes sequence = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
  sent(&pc::Keyboard::press, pc::kPause, 5'000'000);
  for (std::size_t n = 1; n <= sequence.size(); ++n) {
    ASSERT_EQ(bytes, Bytes(sequence.begin(), sequence.begin() + std::ptrdiff_t(n))) << "after " << n - 1 << " EOIs";
    m.idle_for(5'000'000);
    ASSERT_EQ(bytes.size(), n) << "nothing more before the EOI";
    dos::outportb(0x20, 0x20);
    m.service();
  }
  EXPECT_EQ(bytes, sequence);
  EXPECT_FALSE(m.keyboard.has_bytes());
}

}  // namespace
