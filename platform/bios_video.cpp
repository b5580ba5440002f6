// Video BIOS, INT 10h.
//
//   AH=00h        set video mode AL (13h: 320 x 200 x 256, 03h: 80 x 25 text);
//                 clears video memory and loads the standard colours
//   AH=0Fh        get video mode: AL = mode, AH = 80 columns
//   AX=1010h      set DAC register BX to DH, CH, CL
//   AX=1012h      set CX DAC registers from BX on, from the table at ES:DX
//   AX=1015h      read DAC register BL into DH, CH, CL
//   AX=1017h      read CX DAC registers from BX on into the table at ES:DX
//   AH=12h BL=36h video refresh control: AL=00h on, AL=01h off
#include <algorithm>
#include <array>

#include "platform/bios.h"
#include "platform/log.h"
#include "platform/machine.h"

namespace pc {
namespace {

enum class Video : std::uint16_t {
  set_mode = 0x00,
  get_mode = 0x0F,
  palette = 0x10,
  alternate = 0x12,
};

enum class DacFunction : std::uint8_t {
  set_one = 0x10,
  set_block = 0x12,
  get_one = 0x15,
  get_block = 0x17,
};

constexpr std::uint8_t kRefreshControl = 0x36;

void set_mode(Machine& m, std::uint8_t mode) {
  m.clock.tick(cost::kModeSet);
  if (mode == 0x13) {
    m.memory.fill(FarPtr(kVideoSegment, 0), 0, kVideoSize);
  } else if (mode == 0x03) {
    for (std::uint16_t cell = 0; cell < 80 * 25; ++cell)  // spaces, light grey on black
      m.memory.write16(FarPtr(0xB800, std::uint16_t(cell * 2)), 0x0720);
  } else {
    log_once("int10", "only video modes 03h and 13h are emulated");
    return;
  }
  m.vga.set_mode(mode);
  m.vga.set_picture_on(true);
  Memory::raw()[kBiosDataSegment * 16 + bda::kVideoMode] = mode;
  for (int k = 0; k < 256; ++k) {
    const auto& c = standard_vga_palette()[k];
    m.dac.set(std::uint8_t(k), c[0], c[1], c[2]);
  }
}

void palette_service(Machine& m, Registers& r) {
  switch (static_cast<DacFunction>(r.al())) {
    case DacFunction::set_one:  // set one DAC register
      m.dac.set(std::uint8_t(r.bx), std::uint8_t(r.dx >> 8), std::uint8_t(r.cx >> 8), std::uint8_t(r.cx));
      break;
    case DacFunction::get_one: {  // read one DAC register
      const auto& c = m.dac.registers()[r.bl()];
      r.dx = std::uint16_t((r.dx & 0x00FF) | c[0] << 8);
      r.cx = std::uint16_t(c[1] << 8 | c[2]);
      break;
    }
    case DacFunction::set_block: {  // set a block of DAC registers from ES:DX
      // Each entry is read and charged before its register is set. The
      // entries whose charges leave the clock short of its next service point
      // are read as one, with one charge: nothing can look at the DAC between
      // them. The entry that reaches the service point goes on its own.
      FarPtr table(r.es, r.dx);
      for (unsigned k = 0; k < r.cx;) {
        std::array<std::uint8_t, 3 * 256> c{};
        const unsigned n = std::clamp(m.memory.quiet_reads(table, 3, r.cx - k), 1u, 256u);
        m.memory.store(c.data(), table, 3 * n);
        for (unsigned j = 0; j < n; ++j)
          m.dac.set(std::uint8_t(r.bx + k + j), c[3 * j], c[3 * j + 1], c[3 * j + 2]);
        k += n;
        table += 3 * n;
      }
      break;
    }
    case DacFunction::get_block: {  // read a block of DAC registers into ES:DX
      FarPtr table(r.es, r.dx);
      for (unsigned k = 0; k < r.cx; ++k, table += 3)
        m.memory.load(table, m.dac.registers()[std::uint8_t(r.bx + k)].data(), 3);
      break;
    }
    default: log_once("int10", "palette function not emulated");
  }
}

}  // namespace

void bios_int10() {
  Machine& m = machine();
  Registers& r = m.cpu.regs;
  m.clock.tick(cost::kBiosCall);
  switch (static_cast<Video>(r.ah())) {
    case Video::set_mode: set_mode(m, r.al()); break;
    case Video::get_mode:
      r.ax = std::uint16_t(80 << 8 | m.vga.mode());
      break;
    case Video::palette: palette_service(m, r); break;
    case Video::alternate:
      if (r.bl() == kRefreshControl) {  // video refresh control
        m.vga.set_picture_on(r.al() == 0);
        r.set_al(0x12);  // function supported
      } else {
        log_once("int10", "alternate function not emulated");
      }
      break;
    default: log_once("int10", "video function not emulated");
  }
}

// The VGA's power-on colours: the 16 EGA colours, 16 greys, then 24 hues in
// three saturations at three intensities, and 8 blacks.
const DacTable& standard_vga_palette() {
  static const DacTable table = [] {
    DacTable t{};
    constexpr std::uint8_t ega[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int k = 0; k < 16; ++k) t[k] = {ega[k][0], ega[k][1], ega[k][2]};
    constexpr std::uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int k = 0; k < 16; ++k) t[16 + k] = {greys[k], greys[k], greys[k]};
    // The five levels each hue ramp steps through, from the lowest to the highest.
    constexpr std::uint8_t levels[9][5] = {
        {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    int k = 32;
    for (const auto& l : levels) {
      const std::uint8_t lo = l[0], hi = l[4];
      // Blue to magenta to red to yellow to green to cyan and back to blue.
      for (int i = 0; i < 5; ++i) t[k++] = {l[i], lo, hi};
      for (int i = 3; i >= 1; --i) t[k++] = {hi, lo, l[i]};
      for (int i = 0; i < 5; ++i) t[k++] = {hi, l[i], lo};
      for (int i = 3; i >= 1; --i) t[k++] = {l[i], hi, lo};
      for (int i = 0; i < 5; ++i) t[k++] = {lo, hi, l[i]};
      for (int i = 3; i >= 1; --i) t[k++] = {lo, l[i], hi};
    }
    return t;  // 248 to 255 stay black
  }();
  return table;
}

}  // namespace pc
