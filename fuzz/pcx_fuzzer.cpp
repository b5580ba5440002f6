// PCX pictures of arbitrary bytes at arbitrary offsets of their file, read as
// full pictures into a buffer (readpcxfilebuf), once or twice in a row.
//
// Input: a 13-byte prefix, then the file.
//   byte 0     bit 1: read a second picture after the first;
//              bit 7: take the offsets as they are (else modulo the file's size + 1)
//   bytes 1-4  offset of the first picture (signed 32-bit, little-endian)
//   bytes 5-8  offset of the second picture
//   bytes 9-12 reserved for the position of a cut-out
//
// Every read is compared with a plain decoder written from the format's
// rules (below); the buffer, the palette in the DAC, the master palette and
// the module's palette record must agree, nothing else in emulated memory
// may change, and no memory or file may be left behind.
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

constexpr std::size_t kPrefix = 13;
constexpr char kName[] = "picture.pcx";
std::string output;  // the program's standard output

std::int32_t le32(const std::uint8_t* p) {
  return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                      std::uint32_t(p[3]) << 24);
}

// The picture module's state as the plain decoder keeps it: zero at boot,
// carried from one picture to the next.
struct Model {
  std::uint8_t scan_line[320] = {};
  std::uint8_t pixels[320] = {};
  std::uint8_t record[769] = {};
  std::uint8_t master[768] = {};  // red, green, blue of each colour
  bool installed = false;
};

struct Expected {
  bool opened = false;
  std::vector<std::uint8_t> buffer;
};

// One full picture of 320 x 200 at `offset` of `file`, by the rules: lines of
// NumOfPlanes x BytesPerLine bytes, a run never carried into the next line,
// bytes past the 320-byte line buffer dropped, a line cut short by the end of
// the file leaving the pixels of the last complete one, the palette record
// read from directly after the last line.
Expected decode(Model& m, const std::vector<std::uint8_t>& file, std::int32_t offset) {
  Expected e;
  // A seek before the start of the file fails and leaves the stream at 0.
  const std::size_t start = offset < 0 ? 0 : std::size_t(offset);
  if (start > file.size() || file.size() - start < 128) return e;
  e.opened = true;
  const std::uint8_t* header = file.data() + start;
  const unsigned line_length = std::uint16_t(header[65] * (header[66] | header[67] << 8));
  std::size_t pos = start + 128;
  e.buffer.resize(64000);
  for (int row = 0; row < 200; ++row) {
    unsigned in = 0;
    bool whole = true;
    do {
      if (pos >= file.size()) {
        whole = false;
        break;
      }
      const std::uint8_t code = file[pos++];
      unsigned count = 1;
      std::uint8_t value = code;
      if ((code & 0xC0) == 0xC0) {
        count = code & 0x3F;
        if (pos >= file.size()) {
          whole = false;
          break;
        }
        value = file[pos++];
      }
      for (unsigned k = 0; k < count; ++k)
        if (in + k < 320) m.scan_line[in + k] = value;
      in += count;
    } while (in < line_length);
    if (whole) std::memcpy(m.pixels, m.scan_line, 320);
    std::memcpy(e.buffer.data() + 320 * row, m.pixels, 320);
  }
  const std::size_t left = pos < file.size() ? file.size() - pos : 0;
  std::memcpy(m.record, file.data() + pos, left < 769 ? left : 769);
  for (int k = 1; k < 769; ++k) m.record[k] = std::uint8_t(m.record[k] >> 2);
  if (!m.installed) std::memcpy(m.master, m.record + 1, 768);
  m.installed = true;
  return e;
}

void compare_state(const Model& m, const char* which) {
  using fuzz::check;
  const std::string w = which;
  check(std::memcmp(&Color256Palette, m.record, 769) == 0, w + ": the palette record differs from the decoder's");
  for (int k = 0; k < 256; ++k) {
    check(R_[k] == m.master[3 * k] && G_[k] == m.master[3 * k + 1] && B_[k] == m.master[3 * k + 2],
          w + ": the master palette differs from the first picture's palette at colour " + std::to_string(k));
    const auto& dac = pc::machine().dac.registers()[k];
    check(dac[0] == m.record[1 + 3 * k] && dac[1] == m.record[2 + 3 * k] && dac[2] == m.record[3 + 3 * k],
          w + ": the DAC differs from the picture's palette at register " + std::to_string(k));
  }
  check(rgb_check == (m.installed ? 1 : 0), w + ": rgb_check");
}

// Reads one picture and checks it; false if the program ended.
bool read_one(Model& m, const std::vector<std::uint8_t>& file, std::int32_t offset, const char* which) {
  using fuzz::check;
  const std::string w = which;
  const Expected expected = decode(m, file, offset);
  const int descriptors = fuzz::open_descriptors();
  const std::size_t blocks = pc::machine().heap.blocks().size();
  fuzz::MemoryGuard guard;
  guard.allow_picture_state();
  guard.allow(pc::Heap::kBase, pc::Heap::kEnd - pc::Heap::kBase);  // checked below

  FarPtr buffer;
  const auto status = fuzz::exit_status([&] { readpcxfilebuf(kName, &buffer, offset); });
  guard.check(w.c_str());

  if (!expected.opened) {
    check(status == 255, w + ": a picture without a whole header did not end the program with -1");
    check(pc::machine().vga.mode() == 0x13, w + ": the end after a bad header changed the video mode");
    check(output.empty(), w + ": the end after a bad header printed '" + output + "'");
    return false;
  }
  check(!status, w + ": a readable picture ended the program");
  check(fuzz::open_descriptors() == descriptors, w + ": a file descriptor was left open");
  const auto after = pc::machine().heap.blocks();
  check(after.size() == blocks + 1, w + ": not exactly one new block on the heap");
  bool found = false;
  for (const auto& b : after) found |= b.address == buffer && b.size == 64000;
  check(found, w + ": the picture buffer is not the 64000-byte block on the heap");
  check(std::memcmp(pc::host_address(buffer), expected.buffer.data(), 64000) == 0,
        w + ": the picture buffer differs from the decoder's");
  check(std::memcmp(&PCXData, file.data() + (offset < 0 ? 0 : offset), 128) == 0, w + ": PCXData is not the header");
  compare_state(m, which);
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

  fuzz::fresh_machine(output);
  fuzz::write_file(fuzz::scratch() / kName, file);
  setvmode(0x13);

  Model model;
  if (read_one(model, file, offset(data + 1), "first picture") && (flags & 0x02))
    read_one(model, file, offset(data + 5), "second picture");
  fuzz::check(pc::machine().heap.blocks().empty(), "blocks left on the heap");
  return 0;
}
