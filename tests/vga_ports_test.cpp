// What the program reads from the VGA's ports: the input status register
// 3DAh along the beam, and the DAC's write index (3C8h) and state (3C7h).
#include <array>
#include <vector>

#include "fixture.h"
#include "platform/dos.h"

namespace {

using pc::Nanoseconds;

// The middle of dot `column` of scan line `line` in frame k: 25.175 dots a
// microsecond, 800 to a line, from the frame's start.
Nanoseconds at_dot(std::uint64_t k, std::uint64_t line, std::uint64_t column) {
  const std::uint64_t dot = 800 * line + column;
  return pc::frame_start(k) + (2 * dot + 1) * 1'000'000'000 / (2 * 25'175'000);
}

class VgaPorts : public MachineTest {};

std::vector<std::uint64_t> frames_to_look_at() {
  std::vector<std::uint64_t> frames = {0, 1, 5, 25'174, 25'175};
  for (const LateStart& late : kLateStarts) frames.push_back(pc::frame_at(late.power_on) + 1);
  return frames;
}

TEST_F(VgaPorts, input_status_bit_0_is_set_in_every_blanking_interval_and_bit_3_in_the_retrace) {
  struct Case {
    std::uint64_t line, column;
    std::uint8_t status;
  };
  const Case cases[] = {
      {0, 0, 0x09},     {1, 799, 0x09},   // the retrace, two lines, blanked
      {2, 0, 0x01},     {36, 799, 0x01},  // the rest of the blanking above the picture
      {37, 0, 0x00},    {37, 639, 0x00},  // the first displayed line: 640 dots shown,
      {37, 640, 0x01},  {37, 799, 0x01},  // then 160 blanked
      {38, 0, 0x00},    {200, 320, 0x00}, {200, 650, 0x01}, {436, 639, 0x00},
      {436, 640, 0x01}, {437, 0, 0x01},   {448, 799, 0x01},  // the blanking below the picture
  };
  for (std::uint64_t k : frames_to_look_at()) {
    for (const Case& c : cases)
      EXPECT_EQ(m.vga.read_3da(at_dot(k, c.line, c.column)), c.status)
          << "frame " << k << ", line " << c.line << ", dot " << c.column;
    // Over the whole frame: 449 x 800 dots, of which 400 x 640 are shown and 2 x 800 are the retrace.
    int blank = 0, retrace = 0;
    for (std::uint64_t d = 0; d < 449 * 800; ++d) {
      const std::uint8_t status = m.vga.read_3da(at_dot(k, d / 800, d % 800));
      blank += status & 0x01;
      retrace += status >> 3 & 1;
    }
    EXPECT_EQ(blank, 449 * 800 - 400 * 640) << "frame " << k;
    EXPECT_EQ(retrace, 2 * 800) << "frame " << k;
  }
}

TEST_F(VgaPorts, a_program_polling_3dah_sees_the_blanking_begin_after_each_of_the_400_lines) {
  for (const LateStart& late : kLateStarts) {
    m.boot(nullptr, late.power_on);
    const std::uint64_t k = pc::frame_at(m.clock.now()) + 1;
    m.idle_for(pc::frame_start(k) - m.clock.now());
    int begins = 0;
    std::uint8_t before = dos::inportb(0x3DA) & 1;
    while (m.clock.now() < pc::frame_start(k + 1)) {
      const std::uint8_t now = dos::inportb(0x3DA) & 1;  // one microsecond a read
      begins += now && !before;
      before = now;
    }
    EXPECT_EQ(begins, 400) << late.what;
  }
}

TEST_F(VgaPorts, the_dac_reads_back_its_write_index_and_whether_it_reads_or_writes) {
  enum Action { write_3c8, write_3c7, write_3c9, read_3c9 };
  struct Step {
    Action action;
    std::uint8_t value;
    int index_3c8, state_3c7;  // what the two ports read afterwards
  };
  const Step steps[] = {
      {write_3c8, 10, 10, 0x00},
      {write_3c9, 1, 10, 0x00}, {write_3c9, 2, 10, 0x00}, {write_3c9, 3, 11, 0x00},  // advances after blue
      {write_3c9, 4, 11, 0x00},
      {write_3c7, 40, 11, 0x03},  // reading: the write index stays
      {read_3c9, 0, 11, 0x03},  {read_3c9, 0, 11, 0x03}, {read_3c9, 0, 11, 0x03},
      {write_3c8, 255, 255, 0x00},
      {write_3c9, 0, 255, 0x00}, {write_3c9, 0, 255, 0x00}, {write_3c9, 0, 0, 0x00},  // 255 wraps to 0
      {write_3c7, 0, 0, 0x03},
      {write_3c8, 0, 0, 0x00},
  };
  EXPECT_EQ(dos::inportb(0x3C7), 0x00) << "at power-on";
  int n = 0;
  for (const Step& s : steps) {
    switch (s.action) {
      case write_3c8: dos::outportb(0x3C8, s.value); break;
      case write_3c7: dos::outportb(0x3C7, s.value); break;
      case write_3c9: dos::outportb(0x3C9, s.value); break;
      case read_3c9: dos::inportb(0x3C9); break;
    }
    EXPECT_EQ(dos::inportb(0x3C8), s.index_3c8) << "step " << n;
    EXPECT_EQ(dos::inportb(0x3C7), s.state_3c7) << "step " << n;
    ++n;
  }
  EXPECT_EQ(m.dac.registers()[10], (std::array<std::uint8_t, 3>{1, 2, 3}));
}

}  // namespace
