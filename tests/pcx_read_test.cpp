// LOADPCX reading: the header reader and its name rule, the line decoder, the
// palette installer, readpcxfilebuf and displaypcxbuf, on small made files.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "pcx_files.h"

namespace {

using namespace pcx_test;

class PcxRead : public PcxTest {
 protected:
  // Opens name at offset 0 and decodes one line; returns ExpandScanLine's result.
  int decode_one_line(const Bytes& file_bytes) {
    write_file(dir / "line.pcx", file_bytes);
    EXPECT_EQ(ReadPCXFileHdr("line.pcx", 0, 0), 0);
    return ExpandScanLine(PCXFile);
  }
  // A 320 x 200 picture whose every line is made by line_of(row).
  template <class F>
  static Bytes picture_file(F line_of, const Bytes& rgb768, std::uint16_t bytes_per_line = 320) {
    Bytes out = header(bytes_per_line);
    for (int row = 0; row < 200; ++row) out = out + line_of(row);
    return out + palette_record(rgb768);
  }
  static Bytes row_pixels(int row) {
    Bytes p(320);
    for (int x = 0; x < 320; ++x) p[std::size_t(x)] = std::uint8_t((x / 7 + row * 3) % 256);
    return p;
  }
  static Bytes ramp_palette(int seed) {
    Bytes rgb(768);
    for (int k = 0; k < 768; ++k) rgb[std::size_t(k)] = std::uint8_t(k * 3 + seed);
    return rgb;
  }
  static Bytes shifted(const Bytes& rgb8) {
    Bytes out(rgb8);
    for (auto& c : out) c = std::uint8_t(c >> 2);
    return out;
  }
  FarPtr read_picture(const char* name, std::int32_t at = 0) {
    FarPtr buffer;
    EXPECT_EQ(readpcxfilebuf(name, &buffer, at), 0);
    return buffer;
  }
};

TEST_F(PcxRead, header_is_read_at_the_start_address_and_the_stream_left_after_it) {
  Bytes h = header(321, 2, 16, 9);
  h[4] = 0x34;  // X1, not examined but read whole
  const Bytes file = Bytes(37, 0x55) + h + Bytes{0x99};
  write_file(dir / "at.pcx", file);
  ASSERT_EQ(ReadPCXFileHdr("at.pcx", 0, 37), 0);
  EXPECT_EQ(std::memcmp(&PCXData, h.data(), 128), 0);
  EXPECT_EQ(PCXData.Info.NumOfPlanes, 2);
  EXPECT_EQ(PCXData.Info.BytesPerLine, 321);
  EXPECT_EQ(PCXData.PCXHeader.X2, 16);
  EXPECT_EQ(PCXData.PCXHeader.Y2, 9);
  EXPECT_EQ(dos::fgetc(PCXFile), 0x99);
  dos::fclose(PCXFile);
}

TEST_F(PcxRead, header_that_cannot_be_read_whole) {
  write_file(dir / "short.pcx", header(320));
  struct Case {
    const char* name;
    std::int32_t at;
  };
  for (const Case c : {Case{"short.pcx", 1}, Case{"short.pcx", 128}, Case{"short.pcx", 5000},
                       Case{"missing.pcx", 0}, Case{"", 0}}) {
    EXPECT_EQ(ReadPCXFileHdr(c.name, 0, c.at), -1) << c.name << " at " << c.at;
  }
  EXPECT_EQ(ReadPCXFileHdr("short.pcx", 0, 0), 0);
  dos::fclose(PCXFile);
}

TEST_F(PcxRead, extension_is_added_only_to_a_name_without_a_dot) {
  fs::create_directories(dir / "A.B");
  const Bytes file = header(320);
  for (const char* host_name : {"PIC.pcx", "LOGO.pcc", "PIC.DAT", "A.B/PIC", "NODOT"}) write_file(dir / host_name, file);
  const std::string name75(75, 'n');
  const std::string name76(76, 'n');
  write_file(dir / (name75 + ".pcx"), file);
  write_file(dir / (name76 + ".pcx"), file);

  struct Case {
    std::string name;
    int pcc;
    int result;
  };
  const Case cases[] = {
      {"PIC", 0, 0},          // PIC.pcx
      {"PIC", 1, -1},         // PIC.pcc does not exist
      {"LOGO", 1, 0},         // LOGO.pcc
      {"LOGO", 0, -1},        // LOGO.pcx does not exist
      {"PIC.DAT", 0, 0},      // used unchanged
      {"A.B\\PIC", 0, 0},     // a dot in the directory part: unchanged too
      {"NODOT", 0, -1},       // NODOT.pcx does not exist; NODOT is not tried
      {name75, 0, 0},         // 75 characters and ".pcx" just fill the 80-character buffer
      {name76, 0, -1},        // one more does not fit: no file of that name can be opened
      {name76 + name76, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadPCXFileHdr(c.name.c_str(), c.pcc, 0), c.result) << c.name << " pcc " << c.pcc;
    if (c.result == 0) dos::fclose(PCXFile);
  }
}

TEST_F(PcxRead, readpcxfilebuf_adds_pcx_to_a_name_without_a_dot) {
  write_file(dir / "PIC.pcx", picture_file([](int) { return Bytes{0xC5, 4}; }, ramp_palette(0), 5));
  const FarPtr buffer = read_picture("PIC");
  EXPECT_EQ(picture(buffer)[0], 4);
}

TEST_F(PcxRead, readpcxfilebuf_finds_the_file_whatever_the_case_of_its_name) {
  struct Case {
    const char* host_name;
    const char* name;
  };
  const Case cases[] = {{"pic.pcx", "PIC"}, {"PIC.PCX", "pic"}, {"Sheet.Dat", "SHEET.DAT"}};
  std::uint8_t colour = 1;
  for (const Case& c : cases) {
    write_file(dir / c.host_name, picture_file([&](int) { return Bytes{0xC5, colour}; }, ramp_palette(0), 5));
    const FarPtr buffer = read_picture(c.name);
    EXPECT_EQ(picture(buffer)[0], colour) << c.name;
    dos::farfree(buffer);
    fs::remove(dir / c.host_name);
    ++colour;
  }
}

TEST_F(PcxRead, decoder_codes) {
  struct Case {
    const char* what;
    std::uint16_t bytes_per_line;
    Bytes codes;
    Bytes expected;  // ScanLine from index 0
  };
  const Case cases[] = {
      {"C1 C5: one pixel of C5h", 1, {0xC1, 0xC5}, {0xC5}},
      {"C0 x: no pixel", 1, {0xC0, 0x33, 0x05}, {0x05, 0x00}},
      {"FF 07: 63 pixels of 7", 63, {0xFF, 0x07}, Bytes(63, 7) + Bytes{0}},
      {"plain bytes up to BFh", 3, {0x00, 0x7F, 0xBF}, {0x00, 0x7F, 0xBF, 0x00}},
      {"a run of one below C0h", 2, {0xC1, 0x10, 0x11}, {0x10, 0x11}},
      {"a line of length 0 reads one code", 0, {0x21}, {0x21, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(ScanLine, 0, sizeof ScanLine);
    ASSERT_EQ(decode_one_line(header(c.bytes_per_line) + c.codes + Bytes{0x42}), 1);
    EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), ScanLine));
    EXPECT_EQ(dos::fgetc(PCXFile), 0x42);  // the line used exactly its codes
    dos::fclose(PCXFile);
  }
}

TEST_F(PcxRead, five_long_runs_and_a_short_one_make_a_320_pixel_line) {
  Bytes codes;
  for (std::uint8_t v : {1, 2, 3, 4, 5}) codes = codes + Bytes{0xFF, v};
  codes = codes + Bytes{0xC5, 0xC9};
  ASSERT_EQ(decode_one_line(header(320) + codes + encode_line(row_pixels(1))), 1);
  for (int x = 0; x < 320; ++x) ASSERT_EQ(PixelColorNum[x], x < 315 ? 1 + x / 63 : 0xC9) << x;

  ASSERT_EQ(ExpandScanLine(PCXFile), 1);  // the next line starts with the next byte
  const Bytes second = row_pixels(1);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), PixelColorNum));
  dos::fclose(PCXFile);
}

TEST_F(PcxRead, a_run_past_the_line_end_does_not_reach_the_next_row) {
  // Row 0: 4 x 63 of 1, 63 of 2, then a run of 10 of 3 that passes pixel 319.
  // Row 1: single bytes 9, 8, 7 ... Every other row like row 1.
  const auto line_of = [](int row) {
    if (row == 0) return Bytes{0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 2, 0xCA, 3};
    Bytes p(320);
    for (int x = 0; x < 320; ++x) p[std::size_t(x)] = std::uint8_t(9 + x % 100);
    return encode_line(p);
  };
  write_file(dir / "runs.pcx", picture_file(line_of, ramp_palette(1)));
  const Bytes pixels = picture(read_picture("runs.pcx"));
  for (int x = 0; x < 320; ++x) ASSERT_EQ(pixels[std::size_t(x)], x < 252 ? 1 : x < 315 ? 2 : 3) << x;
  for (int y = 1; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixels[std::size_t(320 * y + x)], 9 + x % 100) << x << "," << y;
  EXPECT_EQ(dac_bytes(), shifted(ramp_palette(1)));  // the palette came right after the last line
}

TEST_F(PcxRead, lines_longer_than_the_line_buffer_keep_their_first_320_bytes) {
  // Each line decodes to 400 bytes, 80 beyond the buffer: a run starts at
  // pixel 319 and goes on 62 bytes past it, another run follows.
  const auto line_of = [](int row) {
    Bytes p(319);
    for (int x = 0; x < 319; ++x) p[std::size_t(x)] = std::uint8_t((x + row) % 150);
    return encode_line(p) + Bytes{0xFF, 0xEE, 0xD2, 0x01};  // 319 + 63 + 18 = 400
  };
  write_file(dir / "long.pcx", picture_file(line_of, ramp_palette(2), 400));
  const Bytes pixels = picture(read_picture("long.pcx"));
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(pixels[std::size_t(320 * y + x)], x < 319 ? (x + y) % 150 : 0xEE) << x << "," << y;
  EXPECT_EQ(dac_bytes(), shifted(ramp_palette(2)));
}

TEST_F(PcxRead, lines_far_longer_than_the_line_buffer_write_nothing_beyond_it) {
  // 255 planes of 257 bytes: 65535 bytes a line, two lines. Every byte of the
  // data segment outside the two line buffers must stay as it was.
  Bytes codes;
  for (int k = 0; k < 65535 / 63; ++k) codes = codes + Bytes{0xFF, std::uint8_t(k == 0 ? 0x11 : 0x22)};
  codes = codes + Bytes{0xC0 | (65535 % 63), 0x33};
  write_file(dir / "huge.pcx", header(257, 255) + codes + codes);
  ASSERT_EQ(ReadPCXFileHdr("huge.pcx", 0, 0), 0);

  const std::uint8_t* data = pc::Memory::raw() + pc::kDataSegment * 16;
  const Bytes before(data, data + 0x10000);
  const auto in_line_buffers = [](std::uint32_t offset) {
    for (const void* buffer : {static_cast<const void*>(ScanLine), static_cast<const void*>(PixelColorNum)}) {
      const std::uint32_t start = pc::far_address(buffer).offset();
      if (offset >= start && offset < start + 320) return true;
    }
    return false;
  };

  EXPECT_EQ(ExpandScanLine(PCXFile), 1);
  for (int x = 0; x < 320; ++x) ASSERT_EQ(PixelColorNum[x], x < 63 ? 0x11 : 0x22) << x;
  EXPECT_EQ(ExpandScanLine(PCXFile), 1);
  EXPECT_EQ(ExpandScanLine(PCXFile), 0);
  for (std::uint32_t k = 0; k < 0x10000; ++k) {
    if (!in_line_buffers(k)) {
      ASSERT_EQ(data[k], before[k]) << "data segment offset " << k;
    }
  }
  dos::fclose(PCXFile);
}

TEST_F(PcxRead, short_lines_leave_the_row_tail_as_the_line_buffer_held_it) {
  // 300-byte lines: row 0 ends in a run that passes 300 by 10 bytes of 7; rows
  // after it decode exactly 300 bytes, so their tails keep those 10 bytes and
  // zeros beyond them.
  const auto line_of = [](int row) {
    Bytes p(290, std::uint8_t(row % 100 + 1));
    for (int x = 0; x < 290; x += 2) p[std::size_t(x)] = 0x50;
    return row == 0 ? encode_line(p) + Bytes{0xD4, 7} : encode_line(p) + Bytes{0xCA, 8};
  };
  write_file(dir / "short.pcx", picture_file(line_of, ramp_palette(3), 300));
  const Bytes pixels = picture(read_picture("short.pcx"));
  for (int y = 0; y < 200; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(pixels[std::size_t(320 * y + 1)], y % 100 + 1);
    for (int x = 290; x < 300; ++x) ASSERT_EQ(pixels[std::size_t(320 * y + x)], y == 0 ? 7 : 8) << x;
    for (int x = 300; x < 310; ++x) ASSERT_EQ(pixels[std::size_t(320 * y + x)], 7) << x;
    for (int x = 310; x < 320; ++x) ASSERT_EQ(pixels[std::size_t(320 * y + x)], 0) << x;
  }
}

TEST_F(PcxRead, a_truncated_file_repeats_its_last_complete_line) {
  const Bytes rgb = ramp_palette(4);
  Bytes file = header(320);
  for (int row = 0; row < 6; ++row) file = file + encode_line(row_pixels(row));
  const Bytes cut = encode_line(row_pixels(6));
  file = file + Bytes(cut.begin(), cut.begin() + long(cut.size() / 2));  // row 6 breaks off
  write_file(dir / "cut.pcx", file);

  const FarPtr buffer = read_picture("cut.pcx");
  const Bytes pixels = picture(buffer);
  for (int y = 0; y < 200; ++y) {
    const Bytes expected = row_pixels(std::min(y, 5));
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), pixels.begin() + 320 * y)) << "row " << y;
  }
  // Nothing was reported and the caller got its buffer.
  EXPECT_EQ(output, "");
  ASSERT_EQ(m.heap.blocks().size(), 1u);
  EXPECT_EQ(m.heap.blocks()[0].address, buffer);
}

TEST_F(PcxRead, a_file_that_breaks_off_in_its_first_line_gives_the_previous_line) {
  // At start the line buffers are zero; after a picture they hold its last line.
  write_file(dir / "first.pcx", header(320) + Bytes{0xFF, 9});
  EXPECT_EQ(picture(read_picture("first.pcx")), Bytes(64000, 0));

  write_file(dir / "full.pcx", picture_file([](int row) { return encode_line(row_pixels(row)); }, ramp_palette(5)));
  read_picture("full.pcx");
  const Bytes pixels = picture(read_picture("first.pcx"));
  const Bytes last = row_pixels(199);
  for (int y = 0; y < 200; ++y) ASSERT_TRUE(std::equal(last.begin(), last.end(), pixels.begin() + 320 * y)) << y;
}

TEST_F(PcxRead, palette_components_are_shifted_to_six_bits) {
  struct Case {
    std::uint8_t in, out;
  };
  const Case cases[] = {{255, 63}, {252, 63}, {251, 62}, {128, 32}, {4, 1}, {3, 0}, {0, 0}};
  Bytes rgb(768, 0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    rgb[3 * i] = cases[i].in;                      // red of colour i
    rgb[3 * (i + 100) + 1] = cases[i].in;          // green of colour 100 + i
    rgb[3 * (i + 200) + 2] = cases[i].in;          // blue of colour 200 + i
  }
  write_file(dir / "pal.pcx", picture_file([](int) { return Bytes{0xC5, 0}; }, rgb, 5));
  read_picture("pal.pcx");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(m.dac.registers()[i][0], cases[i].out) << int(cases[i].in);
    EXPECT_EQ(m.dac.registers()[i + 100][1], cases[i].out) << int(cases[i].in);
    EXPECT_EQ(m.dac.registers()[i + 200][2], cases[i].out) << int(cases[i].in);
    EXPECT_EQ(R_[i], cases[i].out);
    EXPECT_EQ(G_[i + 100], cases[i].out);
    EXPECT_EQ(B_[i + 200], cases[i].out);
  }
  // The record keeps the installed 6-bit values, marker unchanged.
  EXPECT_EQ(Color256Palette.ExtendedPalette, 0x0C);
  EXPECT_EQ(Color256Palette.Palette[0].Red, 63);
}

TEST_F(PcxRead, only_the_first_installed_palette_becomes_the_master_palette) {
  const auto flat = [](int) { return Bytes{0xC5, 1}; };
  write_file(dir / "one.pcx", picture_file(flat, ramp_palette(10), 5));
  write_file(dir / "two.pcx", picture_file(flat, ramp_palette(77), 5));
  EXPECT_EQ(rgb_check, 0);
  EXPECT_EQ(master(), Bytes(768, 0));

  read_picture("one.pcx");
  EXPECT_EQ(rgb_check, 1);
  EXPECT_EQ(master(), shifted(ramp_palette(10)));
  EXPECT_EQ(dac_bytes(), shifted(ramp_palette(10)));

  read_picture("two.pcx");
  EXPECT_EQ(rgb_check, 1);
  EXPECT_EQ(dac_bytes(), shifted(ramp_palette(77)));
  EXPECT_EQ(master(), shifted(ramp_palette(10)));
}

TEST_F(PcxRead, installing_again_without_a_new_record_shifts_again) {
  for (int i = 0; i < 256; ++i) Color256Palette.Palette[i] = {std::uint8_t(i), 200, 64};
  InstallPCXFilePalette();
  InstallPCXFilePalette();
  EXPECT_EQ(m.dac.registers()[255], (std::array<std::uint8_t, 3>{255 >> 4, 200 >> 4, 64 >> 4}));
  EXPECT_EQ(R_[255], 255 >> 2);  // the master palette took the first installation only
}

TEST_F(PcxRead, setvgapalette2562_loads_all_registers_with_one_bios_call) {
  const FarPtr table = dos::farmalloc(768);
  std::uint8_t* host = pc::host_address(table);
  for (int k = 0; k < 768; ++k) host[k] = std::uint8_t((k * 11) & 63);
  m.trace_ports(true);
  setvgapalette2562(table);
  EXPECT_TRUE(m.port_writes.empty());  // the BIOS, not the DAC ports
  EXPECT_EQ(dac_bytes(), Bytes(host, host + 768));
}

TEST_F(PcxRead, displaypcxbuf_opaque_and_transparent) {
  const FarPtr image = dos::farmalloc(64000);
  std::uint8_t* host = pc::host_address(image);
  for (int k = 0; k < 64000; ++k) host[k] = std::uint8_t(k % 3 == 0 ? 0 : 1 + k % 200);
  const auto screen = pc::Memory::screen();
  const auto dac_before = m.dac.registers();

  for (const int mode : {1, 2}) {
    fill_box(0, 0, 319, 199, 0xEE);
    displaypcxbuf(image, mode);
    EXPECT_TRUE(std::equal(screen.begin(), screen.end(), host)) << "mode " << mode;
  }
  fill_box(0, 0, 319, 199, 0xEE);
  displaypcxbuf(image, 0);
  for (int k = 0; k < 64000; ++k) ASSERT_EQ(screen[std::size_t(k)], k % 3 == 0 ? 0xEE : host[k]) << k;
  EXPECT_EQ(m.dac.registers(), dac_before);
}

TEST_F(PcxRead, readpcxfilebuf_without_a_header_ends_the_program_quietly) {
  write_file(dir / "tiny.pcx", Bytes(100, 0));
  for (const char* name : {"tiny.pcx", "missing.pcx"}) {
    FarPtr buffer;
    EXPECT_EQ(exit_status([&] { readpcxfilebuf(name, &buffer, 0); }), 255) << name;
    EXPECT_EQ(output, "") << name;
    EXPECT_EQ(m.vga.mode(), 0x13) << name;
    EXPECT_TRUE(m.heap.blocks().empty()) << name;
  }
}

TEST_F(PcxRead, readpcxfilebuf_without_memory_ends_the_program_in_text_mode) {
  write_file(dir / "pic.pcx", picture_file([](int row) { return encode_line(row_pixels(row)); }, ramp_palette(6)));
  m.heap.set_limit(63999);
  FarPtr buffer;
  EXPECT_EQ(exit_status([&] { readpcxfilebuf("pic.pcx", &buffer, 0); }), 255);
  EXPECT_EQ(output, "Error Not enough memory for PCX buffer!\n");
  EXPECT_EQ(m.vga.mode(), 3);
  EXPECT_FALSE(buffer);
}

TEST_F(PcxRead, readpcxfilebuf_hands_over_one_buffer_of_the_picture_size) {
  // Lines of 10 bytes: the rest of each row is the line buffer's zeros.
  write_file(dir / "narrow.pcx", picture_file([](int) { return Bytes{0xCA, 6}; }, ramp_palette(7), 10));
  const FarPtr buffer = read_picture("narrow.pcx");
  ASSERT_EQ(m.heap.blocks().size(), 1u);
  EXPECT_EQ(m.heap.blocks()[0].address, buffer);
  EXPECT_EQ(m.heap.blocks()[0].size, 64000u);
  const Bytes pixels = picture(buffer);
  for (int k = 0; k < 64000; ++k) ASSERT_EQ(pixels[std::size_t(k)], k % 320 < 10 ? 6 : 0) << k;
}

// What a decode costs in emulated time, from the cost table: the header and
// the palette record read as blocks, one charge per code byte (and per read
// that meets the end of the file), each complete line copied into
// PixelColorNum and each row into the buffer, and one BIOS call, through its
// 4-byte vector, that reads the 768-byte palette from memory. It is the same
// whether or not service points come in the middle of the lines.
class Waker : public pc::Host {
 public:
  void present(const pc::Screen&, std::uint64_t) override {}
  pc::Nanoseconds service(pc::Machine&, pc::Nanoseconds now) override { return now + 7'000; }
};

TEST_F(PcxRead, a_decode_costs_its_reads_copies_and_palette_call) {
  using namespace pc::cost;
  Bytes data;
  std::size_t line_121 = 0;  // where the 121st line's codes start
  for (int row = 0; row < 200; ++row) {
    if (row == 120) line_121 = data.size();
    data = data + encode_line(row_pixels(row));
  }
  struct Case {
    const char* what;
    std::uint32_t at;   // where the picture starts in its file
    std::size_t kept;   // how many of its data bytes the file holds
    int complete_lines;
  };
  const Case cases[] = {
      {"a whole picture", 0, data.size(), 200},
      {"a picture behind 1000 other bytes", 1000, data.size(), 200},
      {"a picture cut off in its 121st line", 0, line_121 + 5, 120},
  };
  for (const Case& c : cases) {
    const bool whole = c.kept == data.size();
    write_file(dir / "timed.pcx", Bytes(c.at, 0x55) + header(320) +
                                      Bytes(data.begin(), data.begin() + std::ptrdiff_t(c.kept)) +
                                      (whole ? palette_record(ramp_palette(3)) : Bytes{}));
    const pc::Nanoseconds expected = 128 * kFileByte + c.kept * kFileByte +
                                     (200 - c.complete_lines) * kFileByte +  // the reads that meet the end
                                     c.complete_lines * 320 * kRamByte + 200 * 320 * kRamByte + 769 * kFileByte +
                                     kBiosCall + 4 * kRamByte + 768 * kRamByte;
    for (bool waking : {false, true}) {
      Waker host;
      m.boot(waking ? &host : nullptr);
      m.files.set_current_directory(dir);
      const pc::Nanoseconds start = m.clock.now();
      FarPtr buffer;
      readpcxfilebuf("timed.pcx", &buffer, std::int32_t(c.at));
      EXPECT_EQ(m.clock.now() - start, expected) << c.what << (waking ? ", with service points" : "");
      dos::farfree(buffer);
    }
  }
}

}  // namespace
