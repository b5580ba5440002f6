// PCX pictures and PCC cut-outs of arbitrary bytes at arbitrary offsets of
// their file, read as full pictures into a buffer (readpcxfilebuf), drawn
// straight onto the screen (displaypcxfile) and as cut-outs at any position
// (displaypccfile, displaypccfile2), once or twice in a row.
//
// Input: a 15-byte prefix, then the file.
//   byte 0      bits 0-1: the first operation: 0 readpcxfilebuf, 1 displaypccfile,
//               2 displaypcxfile, 3 displaypccfile2; bits 2-3: the second one;
//               bit 4: run the second one too; bit 5: operation 3 is
//               displaypccfile2 only with this bit, else displaypccfile;
//               bit 7: take the offsets as they are (else modulo the file's size + 1)
//   bytes 1-4   offset of the first picture (signed 32-bit, little-endian)
//   bytes 5-8   offset of the second picture
//   bytes 9-12  XPOS, YPOS of the cut-outs (16-bit each)
//   bytes 13-14 mode of the screen operations (signed 16-bit)
//
// Two kinds of operation take far longer than the others: displaypccfile2,
// whose fade is 101 frames of emulated time (some 1.4 million reads of the
// retrace bit), and a cut-out of more than 1024 rows, which covers the
// 64 KiB of the segment over and over, up to 65536 rows. An input that asks
// for one runs only if a hash of the whole input is 0 modulo 16, and is
// otherwise turned away; so the inputs mutated from a slow one mostly are
// turned away too, and the slow ones stay a small share whatever the corpus
// holds.
//
// Every operation is compared with a plain decoder written from the format's
// rules (below): the buffer or the screen, the palette in the DAC, the
// master palette and the module's palette record must agree; nothing else in
// emulated memory may change, and no memory or file may be left behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "graphics/graphics.h"
#include "picture/loadpcx.h"
#include "picture/loadpcx_state.h"
#include "platform/machine.h"
#include "platform/program_data.h"

namespace {

constexpr std::size_t kPrefix = 15;
constexpr char kName[] = "picture.pcx";
std::string output;  // the program's standard output

std::int32_t le32(const std::uint8_t* p) {
  return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                      std::uint32_t(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

enum class Op { buffer, cutout, full_screen, cutout_faded };
const char* const kOpNames[] = {"readpcxfilebuf", "displaypccfile", "displaypcxfile", "displaypccfile2"};

bool slow_picked(const std::uint8_t* data, std::size_t size) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (std::size_t k = 0; k < size; ++k) h = (h ^ data[k]) * 16777619u;
  return h % 16 == 0;
}

// The picture's header at `offset` as the reader finds it, or null.
const std::uint8_t* header_at(const std::vector<std::uint8_t>& file, std::int32_t offset) {
  // A seek before the start of the file fails and leaves the stream at 0.
  const std::size_t start = offset < 0 ? 0 : std::size_t(offset);
  return start <= file.size() && file.size() - start >= 128 ? file.data() + start : nullptr;
}

unsigned cutout_height(const std::uint8_t* h) { return std::uint16_t((h[10] | h[11] << 8) + 1); }

bool slow(Op op, const std::vector<std::uint8_t>& file, std::int32_t offset) {
  if (op == Op::cutout_faded) return true;
  const std::uint8_t* h = header_at(file, offset);
  return op == Op::cutout && h && cutout_height(h) > 1024;
}

// What the plain decoder keeps of the picture module: zero at boot, carried
// from one picture to the next.
struct Model {
  std::uint8_t scan_line[320] = {};
  std::uint8_t pixels[320] = {};
  std::uint8_t record[769] = {};
  std::uint8_t master[768] = {};   // red, green, blue of each colour
  std::uint8_t dac[768] = {};
  std::int16_t rgb_check = 0;
  std::vector<std::uint8_t> screen;  // segment A000h, all 64 KiB
};

// The picture file as the reader sees it: a stream of bytes from the
// picture's header on.
struct Stream {
  const std::vector<std::uint8_t>& file;
  std::size_t pos;
  int get() { return pos < file.size() ? file[pos++] : -1; }
};

// One line by the rules: NumOfPlanes x BytesPerLine bytes, a run never
// carried into the next line, bytes past the 320-byte line buffer dropped, a
// line cut short by the end of the file leaving the pixels of the last
// complete one.
void decode_line(Model& m, Stream& in, unsigned line_length) {
  unsigned at = 0;
  do {
    const int code = in.get();
    if (code < 0) return;
    unsigned count = 1;
    int value = code;
    if ((code & 0xC0) == 0xC0) {
      count = unsigned(code) & 0x3F;
      value = in.get();
      if (value < 0) return;
    }
    for (unsigned k = 0; k < count; ++k)
      if (at + k < 320) m.scan_line[at + k] = std::uint8_t(value);
    at += count;
  } while (at < line_length);
  std::memcpy(m.pixels, m.scan_line, 320);
}

// The palette record from directly after the last line, as much of it as
// the file holds, reduced to 6 bits.
void read_record(Model& m, Stream& in) {
  for (int k = 0; k < 769; ++k) {
    const int b = in.get();
    if (b < 0) break;
    m.record[k] = std::uint8_t(b);
  }
  for (int k = 1; k < 769; ++k) m.record[k] = std::uint8_t(m.record[k] >> 2);
}

void install(Model& m) {
  if (m.rgb_check == 0) std::memcpy(m.master, m.record + 1, 768);
  std::memcpy(m.dac, m.record + 1, 768);
  m.rgb_check = 1;
}

void draw(Model& m, std::uint16_t offset, unsigned count, std::uint8_t mode) {
  if (mode != 0 && offset + count <= 0x10000) {
    std::memcpy(m.screen.data() + offset, m.pixels, count);
    return;
  }
  for (unsigned k = 0; k < count; ++k)
    if (mode != 0 || m.pixels[k] != 0) m.screen[std::uint16_t(offset + k)] = m.pixels[k];
}

struct Expected {
  bool opened = false;
  std::vector<std::uint8_t> buffer;  // readpcxfilebuf's
};

Expected model_op(Model& m, Op op, const std::vector<std::uint8_t>& file, std::int32_t offset, std::uint16_t x,
                  std::uint16_t y, std::int16_t mode_arg) {
  Expected e;
  const std::uint8_t* h = header_at(file, offset);
  if (!h) return e;
  e.opened = true;
  const unsigned line_length = std::uint16_t(h[65] * (h[66] | h[67] << 8));
  const std::uint8_t mode = std::uint8_t(mode_arg);
  Stream in{file, std::size_t(h - file.data()) + 128};
  switch (op) {
    case Op::buffer:
      e.buffer.resize(64000);
      for (int row = 0; row < 200; ++row) {
        decode_line(m, in, line_length);
        std::memcpy(e.buffer.data() + 320 * row, m.pixels, 320);
      }
      read_record(m, in);
      install(m);
      break;
    case Op::full_screen:
      for (unsigned row = 0; row < 200; ++row) {
        decode_line(m, in, line_length);
        draw(m, std::uint16_t(320 * row), 320, mode);
      }
      read_record(m, in);
      install(m);
      break;
    case Op::cutout:
    case Op::cutout_faded: {
      // X2 + 1 and Y2 + 1 in 16 bits; a row of more than 320 pixels is drawn
      // as far as the line buffer reaches.
      const unsigned width = std::min<unsigned>(std::uint16_t((h[8] | h[9] << 8) + 1), 320);
      const unsigned height = cutout_height(h);
      for (unsigned row = 0; row < height; ++row) {
        // Once the file has ended, every row repeats the last line, and rows
        // 1024 apart land on the same bytes of the segment (1024 x 320 is
        // 5 x 65536), the later one over the earlier: of such a tail only
        // its last 1024 rows decide the screen.
        if (in.pos >= file.size() && height - row > 1024) row = height - 1024;
        decode_line(m, in, line_length);
        draw(m, std::uint16_t((row + y) * 320 + x), width, mode);
      }
      if (op == Op::cutout_faded) {
        read_record(m, in);
        std::memcpy(m.master, m.record + 1, 768);
        std::memcpy(m.dac, m.record + 1, 768);  // faded in to full brightness
      }
      break;
    }
  }
  return e;
}

void compare_state(const Model& m, const std::string& w) {
  using fuzz::check;
  check(std::memcmp(&Color256Palette, m.record, 769) == 0, w + ": the palette record differs from the decoder's");
  for (int k = 0; k < 256; ++k) {
    check(R_[k] == m.master[3 * k] && G_[k] == m.master[3 * k + 1] && B_[k] == m.master[3 * k + 2],
          [&] { return w + ": the master palette differs from the decoder's at colour " + std::to_string(k); });
    const auto& dac = pc::machine().dac.registers()[k];
    check(dac[0] == m.dac[3 * k] && dac[1] == m.dac[3 * k + 1] && dac[2] == m.dac[3 * k + 2],
          [&] { return w + ": the DAC differs from the decoder's at register " + std::to_string(k); });
  }
  check(rgb_check == m.rgb_check, w + ": rgb_check");
  check(std::memcmp(pc::Memory::raw() + pc::kVideoBase, m.screen.data(), 0x10000) == 0,
        w + ": video memory differs from the decoder's");
}

// Runs one operation and checks it; false if the program ended.
bool run_one(Model& m, Op op, const std::vector<std::uint8_t>& file, std::int32_t offset, std::uint16_t x,
             std::uint16_t y, std::int16_t mode, const char* which) {
  using fuzz::check;
  const std::string w = std::string(which) + " (" + kOpNames[int(op)] + ")";
  const Expected expected = model_op(m, op, file, offset, x, y, mode);
  const int descriptors = fuzz::open_descriptors();
  const std::size_t blocks = pc::machine().heap.blocks().size();
  fuzz::MemoryGuard guard;
  guard.allow_picture_state();
  if (op == Op::buffer) guard.allow(pc::Heap::kBase, pc::Heap::kEnd - pc::Heap::kBase);  // checked below
  else guard.allow(pc::kVideoBase, 0x10000);                                            // compared with the model

  FarPtr buffer;
  const auto status = fuzz::exit_status([&] {
    switch (op) {
      case Op::buffer: readpcxfilebuf(kName, &buffer, offset); break;
      case Op::cutout: displaypccfile(kName, mode, x, y, offset); break;
      case Op::full_screen: displaypcxfile(kName, mode, offset); break;
      case Op::cutout_faded: displaypccfile2(kName, mode, x, y, offset); break;
    }
  });
  guard.check(w.c_str());

  if (!expected.opened) {
    check(status == 255, w + ": a picture without a whole header did not end the program with -1");
    check(pc::machine().vga.mode() == 0x13, w + ": the end after a bad header changed the video mode");
    check(output.empty(), w + ": the end after a bad header printed '" + output + "'");
    compare_state(m, w);  // nothing drawn, the palettes as they were
    return false;
  }
  check(!status, w + ": a readable picture ended the program");
  check(fuzz::open_descriptors() == descriptors, w + ": a file descriptor was left open");
  check(PCXFile == nullptr, w + ": PCXFile still names a stream");
  check(std::memcmp(&PCXData, file.data() + (offset < 0 ? 0 : offset), 128) == 0, w + ": PCXData is not the header");
  compare_state(m, w);
  const auto after = pc::machine().heap.blocks();
  if (op != Op::buffer) {
    check(after.size() == blocks, w + ": a block was left on the heap");
    return true;
  }
  check(after.size() == blocks + 1, w + ": not exactly one new block on the heap");
  bool found = false;
  for (const auto& b : after) found |= b.address == buffer && b.size == 64000;
  check(found, w + ": the picture buffer is not the 64000-byte block on the heap");
  check(std::memcmp(pc::host_address(buffer), expected.buffer.data(), 64000) == 0,
        w + ": the picture buffer differs from the decoder's");
  dos::farfree(buffer);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kPrefix) return -1;
  const std::uint8_t flags = data[0];
  const std::vector<std::uint8_t> file(data + kPrefix, data + size);
  auto offset = [&](const std::uint8_t* p) {
    const std::int32_t raw = le32(p);
    return (flags & 0x80) ? raw : std::int32_t(std::uint32_t(raw) % (file.size() + 1));
  };
  const std::uint16_t x = le16(data + 9), y = le16(data + 11);
  const auto mode = std::int16_t(le16(data + 13));

  auto op = [&](int bits) {
    const Op o = Op(bits & 3);
    return o == Op::cutout_faded && !(flags & 0x20) ? Op::cutout : o;
  };
  const Op first = op(flags), second = op(flags >> 2);
  const bool twice = flags & 0x10;
  if ((slow(first, file, offset(data + 1)) || (twice && slow(second, file, offset(data + 5)))) &&
      !slow_picked(data, size))
    return -1;

  fuzz::fresh_machine(output);
  fuzz::write_file(fuzz::scratch() / kName, file);
  setvmode(0x13);
  // A screen with a pattern of its own, 0 bytes among it, so that the
  // transparent copies and stray writes show.
  static const auto pattern = [] {
    std::vector<std::uint8_t> p(0x10000);
    for (std::uint32_t k = 0; k < 0x10000; ++k) p[k] = std::uint8_t(k % 7 == 0 ? 0 : k * 13 + (k >> 8));
    return p;
  }();
  std::memcpy(pc::Memory::raw() + pc::kVideoBase, pattern.data(), 0x10000);
  Model model;
  model.screen = pattern;
  for (int k = 0; k < 256; ++k)
    for (int c = 0; c < 3; ++c) model.dac[3 * k + c] = pc::machine().dac.registers()[k][c];

  if (run_one(model, first, file, offset(data + 1), x, y, mode, "first picture") && twice)
    run_one(model, second, file, offset(data + 5), x, y, mode, "second picture");
  fuzz::check(pc::machine().heap.blocks().empty(), "blocks left on the heap");
  return 0;
}
