// pcxtool's verbs that make pictures: encode (an indexed PNG to a PCX
// picture) and sheet (two pictures in one file, the second at a fixed byte
// offset, as the scene's picture sheet holds them).

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/capture.h"
#include "platform/host/printable.h"
#include "tools/pcx_encode.h"
#include "tools/input_file.h"
#include "tools/pcxtool.h"

namespace pcxtool {

namespace {

using pc::host::printable;

// These limits go to the PNG reader, while the message in encode spells out 320 x 200 as text, so
// the two have to change together.
constexpr int kMaxWidth = 320;
constexpr int kMaxHeight = 200;

// Returns an empty string on success and otherwise the message the callers print. The callback
// compares fwrite's count with the vector's size, so a short write counts as failure.
std::string write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  return pc::host::write_file_atomically(path, [&](std::FILE* f) {
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  });
}

// The whole file, of at most `most` bytes, or an error message in `why`.
std::vector<std::uint8_t> read_bytes(const std::string& path, std::size_t most, std::string& why) {
  // The assignment also clears any old message, and callers tell failure by `why`, since the
  // returned vector is empty on this early exit.
  if (why = not_a_file(path, printable(path)); !why.empty()) return {};
  return tools::read_input_file(path, most, "a picture", std::to_string(most) + " bytes a sheet takes of a picture", why);
}

// Why `bytes` cannot be a 256-colour PCX picture, or an empty string.
std::string not_a_picture(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The length test comes first so that reading bytes[0] below is valid even for an empty file.
  if (bytes.size() < art::kHeaderBytes + art::kPaletteRecordBytes)
    return printable(path) + " is not a PCX picture with a palette: it has only " + std::to_string(bytes.size()) + " bytes";
  if (bytes[0] != 0x0A) return printable(path) + " is not a PCX picture: its first byte is not 0Ah";
  return {};
}

}  // namespace

// Mistakes in the command line return kBadUsage before any file is touched; trouble with the files
// themselves returns kFailed.
int encode(const Args& args) {
  const ParsedCommandLine parsed = parse_command_line(args, {});
  if (!parsed.error.empty()) return fail(kBadUsage, "encode: " + parsed.error);
  const auto& words = parsed.line.positional;
  if (words.size() != 2) return fail(kBadUsage, "encode: give IN.png and OUT.pcx");
  const std::string& in = words[0];
  const std::string& out = words[1];

  if (const std::string bad = not_a_file(in, printable(in)); !bad.empty()) return fail(kFailed, "encode: " + bad);
  art::IndexedImage image;
  try {
    // The size is checked in the header, before any pixel is read.
    image = art::read_indexed_png(in, kMaxWidth, kMaxHeight);
  } catch (const art::PictureTooLarge& e) {
    // Handlers are tried in order, so this one stands ahead of the general one to report the
    // picture's actual size.
    return fail(kFailed, "encode: " + printable(in) + " is " + std::to_string(e.width) + " x " + std::to_string(e.height) +
                             " pixels: a picture for the library is at most 320 x 200");
  } catch (const std::exception& e) {
    return fail(kFailed, std::string("encode: ") + e.what());
  }
  if (const auto why = write_bytes(out, art::encode_pcx(image)); !why.empty()) return fail(kFailed, "encode: " + why);
  return kOk;
}

// Both inputs are read and checked in full before OUT is written, so a refused picture leaves OUT
// untouched.
int sheet(const Args& args) {
  const ParsedCommandLine parsed = parse_command_line(args, {{"--at"}});
  if (!parsed.error.empty()) return fail(kBadUsage, "sheet: " + parsed.error);
  const auto& words = parsed.line.positional;
  if (words.size() != 3) return fail(kBadUsage, "sheet: give OUT and the two pictures A and B");
  if (!parsed.line.has("--at")) return fail(kBadUsage, "sheet: --at OFFSET is missing: where the second picture starts");
  const auto offset = parse_offset(parsed.line.options.at("--at"), kFurthestSheetOffset);
  if (!offset) return fail(kBadUsage, "sheet: " + bad_offset(parsed.line.options.at("--at"), kFurthestSheetOffset));
  const std::string& out = words[0];

  std::string why;
  // The first picture must end at or before the offset, so the furthest offset also serves as its
  // size limit.
  const auto first = read_bytes(words[1], std::size_t(kFurthestSheetOffset), why);
  if (!why.empty()) return fail(kFailed, "sheet: " + why);
  const auto second = read_bytes(words[2], std::size_t(kFurthestSheetOffset), why);
  if (!why.empty()) return fail(kFailed, "sheet: " + why);
  for (const auto& [path, bytes] : {std::pair{&words[1], &first}, std::pair{&words[2], &second}})
    if (const auto bad = not_a_picture(*path, *bytes); !bad.empty()) return fail(kFailed, "sheet: " + bad);
  // An exact fit is allowed: 1000 bytes with offset 1000 leaves no gap. With 1200 bytes the
  // message says 200 too many, and the unsigned subtraction cannot wrap because it runs only when
  // the size is larger.
  if (first.size() > std::size_t(*offset))
    return fail(kFailed, "sheet: " + printable(words[1]) + " does not fit before byte " + std::to_string(*offset) + ": it has " +
                             std::to_string(first.size()) + " bytes, " + std::to_string(first.size() - std::size_t(*offset)) +
                             " too many");

  std::vector<std::uint8_t> bytes = first;
  // The check above means this can only lengthen the data, never cut the first picture. With 900
  // bytes, offset 1000 and a second picture of 1500 bytes, 100 zeros fill the gap and the sheet
  // has 2500 bytes.
  bytes.resize(std::size_t(*offset), 0);
  bytes.insert(bytes.end(), second.begin(), second.end());
  if (const auto bad = write_bytes(out, bytes); !bad.empty()) return fail(kFailed, "sheet: " + bad);
  return kOk;
}

}  // namespace pcxtool
