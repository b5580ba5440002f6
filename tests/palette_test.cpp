// DAC access, the 3-3-2 palette and the two palette files of LOADPCX.
#include <array>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pcx_files.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/program_data.h"

namespace {

using namespace pcx_test;
using Port = std::pair<std::uint16_t, std::uint8_t>;

class Palette : public PcxTest {
 protected:
  // Every DAC register k set to a pattern of its own.
  void fill_dac() {
    // The DAC keeps six bits of each component, so tests expect these values masked with 63:
    // register 201 holds {9, 30, 63}, from 201, 222 and 1407. The narrowing to a byte drops
    // multiples of 256 and so does not disturb the low six bits.
    for (int k = 0; k < 256; ++k) m.dac.set(std::uint8_t(k), std::uint8_t(k), std::uint8_t(k + 21), std::uint8_t(k * 7));
  }
  std::array<std::uint8_t, 3> reg(int k) const { return m.dac.registers()[std::size_t(k)]; }
  Bytes file(const char* name) const { return read_file(dir / name); }
  void write(const char* name, const Bytes& bytes) const { write_file(dir / name, bytes); }
  // The palette record as raw bytes: the ExtendedPalette byte, then 256 triples of red, green and
  // blue, 769 in all. Comparing it whole catches a change in any field.
  static Bytes record() {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&Color256Palette);
    return Bytes(p, p + sizeof(ExtendedPalette));
  }
};

TEST_F(Palette, bios_block_calls_set_and_read_all_256_registers) {
  const FarPtr table = dos::farmalloc(768);
  std::uint8_t* host = pc::host_address(table);
  // Masked to six bits, so that the registers can hold the values unchanged and compare equal to
  // the table.
  for (int k = 0; k < 768; ++k) host[k] = std::uint8_t((k * 5) & 63);
  setvgapalette256(table);
  for (int k = 0; k < 256; ++k)
    ASSERT_EQ(reg(k), (std::array<std::uint8_t, 3>{host[3 * k], host[3 * k + 1], host[3 * k + 2]})) << k;

  fill_dac();
  // 0xEE does not fit in six bits, so any byte that getvgapalette256 failed to write would differ
  // from what the DAC holds.
  std::memset(host, 0xEE, 768);
  getvgapalette256(table);
  EXPECT_EQ(Bytes(host, host + 768), dac_bytes());
}

TEST_F(Palette, one_register_through_the_ports) {
  fill_dac();
  // Calling trace_ports(true) again starts an empty log, which is why it stands before each call
  // whose port writes are checked.
  m.trace_ports(true);
  set1DACR(200, 1, 2, 3);
  // One write of the register number to 0x3C8, then three data writes to 0x3C9 for red, green and
  // blue.
  EXPECT_EQ(m.port_writes, (std::vector<Port>{{0x3C8, 200}, {0x3C9, 1}, {0x3C9, 2}, {0x3C9, 3}}));
  EXPECT_EQ(reg(200), (std::array<std::uint8_t, 3>{1, 2, 3}));
  // The neighbour still holds its value from fill_dac, so the call stopped after one register.
  EXPECT_EQ(reg(201), (std::array<std::uint8_t, 3>{201 & 63, 222 & 63, (201 * 7) & 63}));

  std::uint8_t r = 0, g = 0, b = 0;
  m.trace_ports(true);
  get1DACR(7, &r, &g, &b);
  // Reading selects the register through 0x3C7. The three components are then port reads, which
  // this log of writes does not contain.
  EXPECT_EQ(m.port_writes, (std::vector<Port>{{0x3C7, 7}}));
  EXPECT_EQ((std::array<std::uint8_t, 3>{r, g, b}), reg(7));
}

TEST_F(Palette, n_registers_write_the_index_once_and_start_the_tables_at_the_first_register) {
  fill_dac();
  // Element 0 belongs to the first register named, not to register 0: r[0], g[0] and b[0] go to
  // register 5, the next elements to register 6.
  const std::uint8_t r[] = {10, 11}, g[] = {20, 21}, b[] = {30, 31};
  m.trace_ports(true);
  setNDACR(5, 2, r, g, b);
  // The register number is written once for both registers, because the DAC moves on by itself
  // after every third data write.
  EXPECT_EQ(m.port_writes, (std::vector<Port>{{0x3C8, 5}, {0x3C9, 10}, {0x3C9, 20}, {0x3C9, 30},
                                               {0x3C9, 11}, {0x3C9, 21}, {0x3C9, 31}}));
  // Registers 4 and 7 lie on either side of the two written and must keep the values of fill_dac,
  // such as {4, 25, 28} for 4.
  EXPECT_EQ(reg(4), (std::array<std::uint8_t, 3>{4, 25, 28}));
  EXPECT_EQ(reg(5), (std::array<std::uint8_t, 3>{10, 20, 30}));
  EXPECT_EQ(reg(6), (std::array<std::uint8_t, 3>{11, 21, 31}));
  EXPECT_EQ(reg(7), (std::array<std::uint8_t, 3>{7, 28, 49}));

  std::uint8_t rr[3] = {}, gg[3] = {}, bb[3] = {};
  m.trace_ports(true);
  // Starts one register before the pair set above, so the tables receive one old triple and two
  // new ones.
  getNDACR(4, 3, rr, gg, bb);
  EXPECT_EQ(m.port_writes, (std::vector<Port>{{0x3C7, 4}}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ((std::array<std::uint8_t, 3>{rr[i], gg[i], bb[i]}), reg(4 + i)) << i;
}

TEST_F(Palette, n_registers_with_a_count_of_zero_or_below_write_only_the_index) {
  fill_dac();
  const auto before = m.dac.registers();
  std::uint8_t t[4] = {1, 2, 3, 4};
  // The count is signed. Zero, -1 and the lowest 16-bit value all mean no registers, but the index
  // write still happens in both directions, and neither the DAC nor the caller's table changes.
  for (const std::int16_t n : {0, -1, -32768}) {
    m.trace_ports(true);
    setNDACR(9, n, t, t, t);
    EXPECT_EQ(m.port_writes, (std::vector<Port>{{0x3C8, 9}})) << n;
    m.trace_ports(true);
    getNDACR(9, n, t, t, t);
    EXPECT_EQ(m.port_writes, (std::vector<Port>{{0x3C7, 9}})) << n;
    EXPECT_EQ(t[0], 1) << n;
  }
  EXPECT_EQ(m.dac.registers(), before);
}

TEST_F(Palette, rgb_332_palette_takes_the_middle_of_each_band_and_leaves_the_master_palette) {
  // Gives the master palette recognisable contents, so that a write to it by setRGBPalette would
  // show in the comparison at the end.
  for (int k = 0; k < 256; ++k) R_[k] = G_[k] = B_[k] = std::uint8_t(k & 63);
  const Bytes master_before = master();
  m.trace_ports(true);
  setRGBPalette();

  struct Case {
    int reg;
    std::array<std::uint8_t, 3> rgb;
  };
  // Single registers with written-out results, independent of the formula below. Register 32 has
  // red 1, giving 8 * 1 + 4 = 12; register 255 has red 7, green 7 and blue 3, giving 60, 60 and 16
  // * 3 + 8 = 56.
  for (const Case c : {Case{0, {4, 4, 8}}, Case{1, {4, 4, 24}}, Case{4, {4, 12, 8}}, Case{32, {12, 4, 8}},
                       Case{255, {60, 60, 56}}})
    EXPECT_EQ(reg(c.reg), c.rgb) << c.reg;
  // The register number is read as three bits of red, three of green and two of blue. Red and
  // green bands are 8 wide with their middle at 4, blue bands 16 wide with their middle at 8.
  for (int k = 0; k < 256; ++k)
    ASSERT_EQ(reg(k), (std::array<std::uint8_t, 3>{std::uint8_t(8 * (k >> 5) + 4), std::uint8_t(8 * ((k >> 2) & 7) + 4),
                                                   std::uint8_t(16 * (k & 3) + 8)}))
        << k;

  // Registers in order, each with its own index write.
  ASSERT_EQ(m.port_writes.size(), 256u * 4);
  // Each register takes four writes, one index and three components, so the index write of
  // register k sits at position 4 * k.
  for (int k = 0; k < 256; ++k) EXPECT_EQ(m.port_writes[std::size_t(4 * k)], (Port{0x3C8, std::uint8_t(k)}));
  EXPECT_EQ(master(), master_before);
}

TEST_F(Palette, extended_palette_round_trip_fills_the_master_palette_and_not_the_dac) {
  Color256Palette.ExtendedPalette = 0x0C;
  for (int k = 0; k < 256; ++k)
    Color256Palette.Palette[k] = {std::uint8_t(k & 63), std::uint8_t((k >> 2) & 63), std::uint8_t(63 - (k & 63))};
  // Taken before the record is cleared further down, because it is the reference for both the file
  // and the reloaded record.
  const Bytes saved = record();
  fill_dac();
  const auto dac_before = m.dac.registers();

  savergb2("PAL.769");
  EXPECT_EQ(file("PAL.769"), saved);
  // Saving leaves the master palette at zero; it is loadrgb2 that fills it.
  EXPECT_EQ(master(), Bytes(768, 0));

  std::memset(&Color256Palette, 0, sizeof Color256Palette);
  loadrgb2("PAL.769");
  EXPECT_EQ(record(), saved);
  // The master palette is the record without its leading ExtendedPalette byte.
  EXPECT_EQ(master(), Bytes(saved.begin() + 1, saved.end()));
  EXPECT_EQ(m.dac.registers(), dac_before);
  EXPECT_EQ(rgb_check, 0);
}

TEST_F(Palette, extended_palette_from_a_short_file_keeps_the_former_tail) {
  // A known filler in every byte, so that whatever the file does not reach can be recognised. The
  // five bytes cover ExtendedPalette, all of entry 0 and the red of entry 1; from the green of
  // entry 1 on, 0x2A remains.
  std::memset(&Color256Palette, 0x2A, sizeof Color256Palette);
  write("SHORT.PAL", Bytes{0x0C, 1, 2, 3, 4});
  loadrgb2("SHORT.PAL");
  EXPECT_EQ(Color256Palette.ExtendedPalette, 0x0C);
  EXPECT_EQ(Color256Palette.Palette[0].Red, 1);
  EXPECT_EQ(Color256Palette.Palette[1].Red, 4);
  EXPECT_EQ(Color256Palette.Palette[1].Green, 0x2A);
  // The master palette is filled from the whole record and not just from the bytes read, so it
  // receives the old tail as well.
  EXPECT_EQ(R_[0], 1);
  EXPECT_EQ(R_[1], 4);
  EXPECT_EQ(G_[1], 0x2A);
  EXPECT_EQ(B_[255], 0x2A);
}

TEST_F(Palette, dac_file_round_trip_restores_the_dac_and_leaves_the_master_palette) {
  fill_dac();
  const Bytes saved = dac_bytes();
  savergb("DAC.768");
  EXPECT_EQ(file("DAC.768"), saved);

  // Clears the registers, so that only the file can bring the saved values back.
  m.dac.reset();
  std::memset(&Color256Palette, 0x11, sizeof Color256Palette);
  const Bytes record_before = record();
  loadrgb("DAC.768");
  EXPECT_EQ(dac_bytes(), saved);
  EXPECT_EQ(master(), Bytes(768, 0));
  EXPECT_EQ(record(), record_before);
  // The buffers savergb and loadrgb take from the heap must have been freed by the time they
  // return.
  EXPECT_EQ(m.heap.in_use(), 0u);
}

TEST_F(Palette, dac_file_from_an_extended_palette_file_moves_every_component_by_one_place) {
  Bytes bytes{0x0C};
  // Values stay at 60 or below, so the DAC's six bits hold them unchanged.
  for (int k = 0; k < 768; ++k) bytes.push_back(std::uint8_t(k % 61));
  write("EXT.PAL", bytes);
  loadrgb("EXT.PAL");
  // loadrgb takes the first 768 bytes of the 769 as they come. The leading 0x0C becomes the red of
  // register 0, and the last blue is file byte 767, which holds 766 % 61 = 34.
  EXPECT_EQ(dac_bytes(), Bytes(bytes.begin(), bytes.begin() + 768));
  EXPECT_EQ(reg(0)[0], 0x0C);
  EXPECT_EQ(reg(0)[1], 0);
  EXPECT_EQ(reg(255)[2], (766 % 61));
}

TEST_F(Palette, fatal_errors_return_to_text_mode_with_their_message_and_exit_code) {
  // A directory under the name makes the open for writing fail, while GOOD.PAL does exist, so
  // loadrgb gets past its open and fails on the heap instead.
  fs::create_directories(dir / "ADIR");
  write("GOOD.PAL", Bytes(769, 1));
  struct Case {
    const char* what;
    std::function<void()> body;
    const char* message;
    bool no_heap;
  };
  // Cases in which both steps would fail show which comes first: savergb of ADIR without heap
  // reports memory, so it allocates before opening; loadrgb of a missing file without heap reports
  // the file, so it opens before allocating.
  const Case cases[] = {
      {"savergb, no heap", [] { savergb("NEW.PAL"); }, "Not enough memory!\n", true},
      {"savergb, open", [] { savergb("ADIR"); }, "File open error!\n", false},
      {"savergb, no heap before open", [] { savergb("ADIR"); }, "Not enough memory!\n", true},
      {"savergb2, open", [] { savergb2("NODIR\\X.PAL"); }, "File open error!\n", false},
      {"loadrgb, open", [] { loadrgb("MISSING.PAL"); }, "File not found!\n", false},
      {"loadrgb, open before heap", [] { loadrgb("MISSING.PAL"); }, "File not found!\n", true},
      {"loadrgb, no heap", [] { loadrgb("GOOD.PAL"); }, "Not enough memory!\n", true},
      {"loadrgb2, open", [] { loadrgb2("MISSING.PAL"); }, "File not found!\n", false},
  };
  for (const Case& c : cases) {
    // Starts each case in graphics mode, otherwise the check for mode 0x03 could pass without any
    // switch back to text.
    setvmode(0x13);
    m.heap.set_limit(c.no_heap ? 0 : pc::Heap::kEnd - pc::Heap::kBase);
    output.clear();
    EXPECT_EQ(exit_status(c.body), 255) << c.what;
    EXPECT_EQ(output, c.message) << c.what;
    EXPECT_EQ(m.vga.mode(), 0x03) << c.what;
    m.files.reset();  // the fatal path leaves files open
  }
  // A failed allocation in savergb comes before the open: no file was made.
  EXPECT_FALSE(fs::exists(dir / "NEW.PAL"));
}

// The BIOS's block of DAC registers against the same registers read and set
// one by one, with a host whose service points come every few registers:
// both meet the same service points at the same times with the same DAC, and
// end at the same time with the same registers, from any place of the table
// (one that wraps its segment, one in video memory, one that reaches into it).
class DacHost : public pc::Host {
 public:
  void present(const pc::Screen&, std::uint64_t) override {}
  // Records the time and a hash over all registers in order, then asks for the next service 23,000
  // ns later. Two runs give the same log only if they reach the same service points at the same
  // times with the DAC in the same state.
  pc::Nanoseconds service(pc::Machine& machine, pc::Nanoseconds now) override {
    std::uint32_t hash = 2166136261u;
    for (const auto& c : machine.dac.registers())
      for (std::uint8_t v : c) hash = (hash ^ v) * 16777619u;
    log << now << " " << hash << "\n";
    return now + 23'000;
  }
  std::ostringstream log;
};

// Sets a block of registers either through the BIOS call or one at a time, and returns the service
// log joined with the final registers, plus the end time. Booting at the start gives both ways the
// same beginning.
std::pair<std::string, pc::Nanoseconds> set_dac_block(FarPtr table, std::uint16_t first, std::uint16_t count,
                                                      bool one_by_one) {
  DacHost host;
  pc::Machine& m = pc::machine();
  m.boot(&host);
  for (std::uint32_t k = 0; k < 3u * count; ++k) pc::Memory::raw()[(table + k).linear()] = std::uint8_t(k * 7 + 3);
  m.idle_for(5'000);  // between two service points
  if (one_by_one) {
    m.cpu.vector(0x10);                 // what the call costs before the BIOS runs: reading its vector
    m.clock.tick(pc::cost::kBiosCall);  // and the BIOS's own charge, which it makes first
    FarPtr entry = table;
    for (unsigned k = 0; k < count; ++k, entry += 3) {
      std::array<std::uint8_t, 3> c{};
      m.memory.store(c.data(), entry, 3);
      // The register number wraps at 256: starting from 200, entry 56 goes to register 0. With a
      // count above 256 later entries overwrite earlier ones.
      m.dac.set(std::uint8_t(first + k), c[0], c[1], c[2]);
    }
  } else {
    dos::REGS regs{};
    dos::SREGS segs{};
    // BIOS video function 1012h sets a block of DAC registers: BX is the first register, CX the
    // count and ES:DX the table.
    regs.x.ax = 0x1012;
    regs.x.bx = first;
    regs.x.cx = count;
    regs.x.dx = dos::FP_OFF(table);
    segs.es = dos::FP_SEG(table);
    dos::int86x(0x10, &regs, &regs, &segs);
  }
  std::ostringstream out;
  for (const auto& c : m.dac.registers()) out << int(c[0]) << "," << int(c[1]) << "," << int(c[2]) << " ";
  return {host.log.str() + out.str(), m.clock.now()};
}

TEST(DacBlock, read_as_one_where_it_can_and_the_same_as_register_by_register) {
  struct Case {
    const char* what;
    FarPtr table;
    std::uint16_t first, count;
  };
  const Case cases[] = {
      {"all 256 from the heap", FarPtr(0x3000, 0x10), 0, 256},
      {"from register 200 on, wrapping to 0", FarPtr(0x3000, 0x11), 200, 100},
      {"more than 256", FarPtr(0x3000, 0), 5, 700},
      {"a table that wraps its segment", FarPtr(0x3000, 0xFFF0), 0, 256},
      {"a table in video memory", FarPtr(pc::kVideoSegment, 0x100), 0, 256},
      {"a table that reaches into video memory", FarPtr(0x9000, 0xFF00), 0, 256},
      {"one register", FarPtr(0x3000, 0x10), 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto block = set_dac_block(c.table, c.first, c.count, false);
    const auto by_one = set_dac_block(c.table, c.first, c.count, true);
    EXPECT_EQ(block.first, by_one.first);
    EXPECT_EQ(block.second, by_one.second);
  }
  // Boots again without a DacHost, because the hosts used above were locals of set_dac_block and
  // no longer exist.
  pc::machine().boot();
}

}  // namespace
