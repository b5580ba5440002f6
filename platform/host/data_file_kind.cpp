#include "platform/host/data_file_kind.h"

#include <algorithm>

#include "platform/host/printable.h"

namespace pc::host {
namespace {

constexpr std::size_t kPcxHeader = 128;  // what the program reads of a picture before its lines
constexpr std::uint8_t kPcxMark = 0x0A;  // the header's first byte in every PCX file

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool is_map(const DataFileForm& form) { return form.map_bytes > 0; }

// A PCX header where the program reads one: 128 bytes there, the first 0Ah.
bool pcx_at(std::span<const std::uint8_t> bytes, std::uint32_t at) {
  return bytes.size() >= std::size_t(at) + kPcxHeader && bytes[at] == kPcxMark;
}

// What the library reads of a picture after its header: ImageHeight's 200
// lines, each until NumOfPlanes x BytesPerLine bytes are decoded (at least
// one code), then the palette record.
constexpr unsigned kPictureLines = 200;
constexpr std::size_t kPaletteRecord = 769;

// Where the picture whose header is at `at` ends, its palette record read;
// 0 where the bytes end first. Its lines end at *lines_end (also when cut short).
std::size_t picture_end(std::span<const std::uint8_t> bytes, std::uint32_t at, std::size_t* lines_end = nullptr) {
  const unsigned line = std::uint16_t(bytes[at + 65] * (bytes[at + 66] | bytes[at + 67] << 8));
  std::size_t next = std::size_t(at) + kPcxHeader;
  bool whole = true;
  for (unsigned row = 0; row < kPictureLines && whole; ++row) {
    unsigned decoded = 0;
    do {
      if (next >= bytes.size()) {
        whole = false;
        break;
      }
      const std::uint8_t code = bytes[next++];
      if (code >= 0xC0) {
        if (next++ >= bytes.size()) {
          whole = false;
          break;
        }
        decoded += code & 0x3F;
      } else {
        decoded += 1;
      }
    } while (decoded < line);
  }
  if (lines_end) *lines_end = std::min(next, bytes.size());
  return whole && bytes.size() - next >= kPaletteRecord ? next + kPaletteRecord : 0;
}

// The first of the map's bytes that is no tile, or -1.
long bad_tile(const DataFileForm& form, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < form.map_bytes; ++i)
    if (bytes[i] >= form.tiles) return long(i);
  return -1;
}

// Where a file of the map's size is no map.
std::string no_tile(const DataFileForm& form, std::span<const std::uint8_t> bytes) {
  const long at = bad_tile(form, bytes);
  return "byte " + std::to_string(at) + " is " + std::to_string(bytes[std::size_t(at)]) +
         ", and a map's tiles are 0 to " + std::to_string(form.tiles - 1);
}

bool fits(const DataFileForm& form, std::span<const std::uint8_t> bytes) {
  if (is_map(form)) return bytes.size() >= form.map_bytes && bad_tile(form, bytes) < 0;
  const auto whole = [&](std::uint32_t at) { return pcx_at(bytes, at) && picture_end(bytes, at) != 0; };
  return !form.pictures_at.empty() && std::all_of(form.pictures_at.begin(), form.pictures_at.end(), whole);
}

// How much of `bytes`, which have the form, the program reads.
std::size_t read_part(const DataFileForm& form, std::span<const std::uint8_t> bytes) {
  if (is_map(form)) return form.map_bytes;
  std::size_t end = 0;
  for (const std::uint32_t at : form.pictures_at) end = std::max(end, picture_end(bytes, at));
  return end;
}

// What a file of this form is called in a refusal.
std::string form_name(const DataFileForm& form) {
  if (is_map(form)) return "a map";
  return form.pictures_at.size() > 1 ? "a picture sheet" : "a PCX picture";
}

// The smallest file that can have the form.
std::size_t least_size(const DataFileForm& form) {
  if (is_map(form)) return form.map_bytes;
  return form.pictures_at.empty() ? 0
                                  : *std::max_element(form.pictures_at.begin(), form.pictures_at.end()) + kPcxHeader;
}

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view signature) {
  return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin(),
                                                        [](char s, std::uint8_t b) { return std::uint8_t(s) == b; });
}

// A picture of a kind that the program does not read, by its signature:
// what it is and how to get a PCX picture of it.
std::string other_picture(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, "\x89PNG\r\n\x1A\n")) return "a PNG picture; convert it with pcxtool";
  const char* kind = nullptr;
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a"))
    kind = "a GIF picture";
  else if (starts_with(bytes, "\xFF\xD8\xFF"))
    kind = "a JPEG picture";
  else if (starts_with(bytes, "BM") && bytes.size() >= 26)
    kind = "a BMP picture";
  else if (starts_with(bytes, "RIFF") && bytes.size() >= 12 && starts_with(bytes.subspan(8), "WEBP"))
    kind = "a WebP picture";
  if (!kind) return {};
  return std::string(kind) + "; save it as a PNG of 256 colours and convert that with pcxtool";
}

// Text: UTF-8 with no control characters but tabs and line ends.
bool is_text(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7F) return false;
      ++i;
      continue;
    }
    const int more = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
    if (more < 0 || i + more >= bytes.size()) return false;
    for (int k = 1; k <= more; ++k)
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    i += 1 + more;
  }
  return true;
}

// Why `bytes` have none of the forms: what they are instead, or where they
// differ from the form they come nearest to.
std::string why_not(const std::vector<const DataFileForm*>& forms, std::span<const std::uint8_t> bytes) {
  if (const std::string picture = other_picture(bytes); !picture.empty()) return picture;
  if (bytes.empty()) return "an empty file";
  // A PCX picture to begin with: what is missing of the sheet.
  if (pcx_at(bytes, 0)) {
    for (const DataFileForm* form : forms) {
      if (is_map(*form)) continue;
      for (const std::uint32_t at : form->pictures_at)
        if (!pcx_at(bytes, at))
          return "a PCX picture, but no PCX header at byte " + std::to_string(at) + ", where " + form_name(*form) +
                 " has its next picture (pcxtool sheet makes one)";
      for (const std::uint32_t at : form->pictures_at) {
        std::size_t lines_end = 0;
        if (picture_end(bytes, at, &lines_end) == 0)
          return "cut short: its picture at byte " + std::to_string(at) + " ends at byte " +
                 std::to_string(bytes.size()) + ", within its " + (lines_end < bytes.size() ? "palette" : "lines");
      }
    }
  }
  // Nearly a map (most of its bytes are tiles): the first that is not.
  for (const DataFileForm* form : forms) {
    if (!is_map(*form) || bytes.size() < form->map_bytes) continue;
    const auto map = bytes.first(form->map_bytes);
    const auto tiles = std::count_if(map.begin(), map.end(), [&](std::uint8_t b) { return b < form->tiles; });
    if (std::size_t(tiles) * 2 > form->map_bytes) return no_tile(*form, bytes);
  }
  if (is_text(bytes)) return "text";
  if (forms.empty()) return {};
  const auto smallest = std::min_element(forms.begin(), forms.end(), [](const DataFileForm* a, const DataFileForm* b) {
    return least_size(*a) < least_size(*b);
  });
  if (bytes.size() < least_size(**smallest))
    return "too small: " + std::to_string(bytes.size()) + " bytes, where " + form_name(**smallest) + " has at least " +
           std::to_string(least_size(**smallest));
  for (const DataFileForm* form : forms)
    if (is_map(*form) && bytes.size() >= form->map_bytes) return no_tile(*form, bytes);
  return "no PCX header (0Ah) at its start";
}

// "a, b or c"
std::string one_of(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return text;
}

}  // namespace

Placement place_user_file(const ProgramInfo& program, const UserFile& file, const std::vector<std::string>& taken) {
  const auto form_of = [&](const std::string& data_file) -> const DataFileForm* {
    for (const DataFileForm& form : program.data_forms)
      if (form.file == data_file) return &form;
    return nullptr;
  };
  // What it could replace, and what it would need to be for the rest.
  std::vector<std::string> fitting, wanted, named;
  std::vector<const DataFileForm*> forms;
  std::string unusable;  // what the program says of a file that has the form of one of its data files
  for (const std::string& data_file : program.data_files) {
    const DataFileForm* form = form_of(data_file);
    if (form) {
      if (file.kind == UserFile::Kind::file && fits(*form, file.bytes)) {
        if (const std::string why = form->check ? form->check(file.bytes) : ""; why.empty())
          fitting.push_back(data_file);
        else if (unusable.empty())
          unusable = form_name(*form) + " that " + printable(program.name) + " cannot use: " + why;
      }
      forms.push_back(form);
      if (std::find(wanted.begin(), wanted.end(), form_name(*form)) == wanted.end()) wanted.push_back(form_name(*form));
    } else {
      if (file.kind != UserFile::Kind::folder && same_name(data_file, file.name)) fitting.push_back(data_file);
      named.push_back(printable(data_file));
    }
  }
  if (!named.empty()) wanted.push_back("a file named " + one_of(named));
  const std::string name = printable(file.name);
  if (file.kind == UserFile::Kind::unreadable) return {.refusal = name + ": cannot be read"};
  if (file.kind == UserFile::Kind::file && file.size > kLargestUserFile)
    return {.refusal = name + ": too large: " + std::to_string(file.size) + " bytes, where a data file of " +
                       printable(program.name) + "'s has at most " + std::to_string(kLargestUserFile >> 20) + " MB"};
  if (!fitting.empty()) {
    auto chosen =
        std::find_if(fitting.begin(), fitting.end(), [&](const std::string& f) { return same_name(f, file.name); });
    if (chosen == fitting.end())
      chosen = std::find_if(fitting.begin(), fitting.end(), [&](const std::string& f) {
        return std::find(taken.begin(), taken.end(), f) == taken.end();
      });
    const std::string& data_file = chosen == fitting.end() ? fitting.front() : *chosen;
    const DataFileForm* form = form_of(data_file);
    return {.data_file = data_file, .kept = form ? read_part(*form, file.bytes) : file.bytes.size()};
  }
  if (!unusable.empty()) return {.refusal = name + ": " + unusable};
  if (wanted.empty()) return {.refusal = name + ": " + printable(program.name) + " reads no data files"};
  const std::string why = file.kind == UserFile::Kind::folder ? "a folder" : why_not(forms, file.bytes);
  return {.refusal = name + ": not " + one_of(wanted) + (why.empty() ? "" : ": " + why)};
}

}  // namespace pc::host
