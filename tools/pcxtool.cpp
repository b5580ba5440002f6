// pcxtool: looks into PCX pictures with the library's own reader, run on the
// emulated PC in virtual time.
//
//   pcxtool info FILE [--at OFFSET]
//   pcxtool decode FILE [--at OFFSET] -o OUT.png|OUT.raw
//   pcxtool decode --pcc FILE [--at OFFSET] -o OUT.png|OUT.raw
//   pcxtool encode IN.png OUT.pcx            (pcxtool_encode.cpp)
//   pcxtool sheet OUT A B --at OFFSET         (pcxtool_encode.cpp)
//
// FILE is taken as the program takes a name: relative to the current
// directory, with ".pcx" (".pcc" for a cut-out) added when it has no '.'.
#include "tools/pcxtool.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <span>

#include "picture/loadpcx.h"
#include "picture/loadpcx_state.h"
#include "platform/dos.h"
#include "platform/host/capture.h"
#include "platform/machine.h"

namespace pcxtool {
namespace {

struct Verb {
  std::string_view name;
  std::string_view usage;
  int (*run)(const Args&);
};

// The verbs, one line each.
constexpr Verb kVerbs[] = {
    {"info", "info FILE [--at OFFSET]           header fields, line length, where the data and palette lie", info},
    {"decode", "decode FILE [--at OFFSET] -o OUT  the picture as OUT.png (indexed) or OUT.raw", decode},
    {"encode", "encode IN.png OUT.pcx             an indexed PNG of at most 320 x 200 as a 256-colour picture", encode},
    {"sheet", "sheet OUT A B --at OFFSET         pictures A and B in one file OUT, B at byte OFFSET", sheet},
};

void print_usage(std::FILE* to) {
  std::fputs("usage: pcxtool COMMAND FILE [options]\n\n", to);
  for (const Verb& v : kVerbs) std::fprintf(to, "  pcxtool %.*s\n", int(v.usage.size()), v.usage.data());
  std::fputs("\nOFFSET is the byte offset of the picture's header in FILE (default 0; 0x for hex).\n"
             "OUT.raw holds the 64000 pixel bytes, then the palette as the reader installs it:\n"
             "256 x red, green, blue of 6 bits. OUT.png is indexed, in that palette widened to 8 bits.\n"
             "With --pcc, FILE is a cut-out of at most 320 x 200 (\".pcc\" added to a name without a '.'),\n"
             "drawn by displaypccfile at (0, 0): OUT.raw holds its width x height pixel bytes, then the\n"
             "palette record that follows its lines, shifted to 6 bits.\n",
             to);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// The picture file and offset of info and decode.
struct Source {
  std::string name;
  std::int32_t at = 0;
};

// Reads FILE and --at, or says what is wrong with them.
std::optional<Source> source_of(const std::string& verb, const CommandLine& line, int& status) {
  if (line.positional.size() != 1) {
    status = fail(kBadUsage, verb + ": " + (line.positional.empty() ? "no FILE given" : "more than one FILE given") +
                                 " (see 'pcxtool --help')");
    return std::nullopt;
  }
  Source s{line.positional[0], 0};
  if (line.has("--at")) {
    const auto at = parse_offset(line.options.at("--at"));
    if (!at) {
      status = fail(kBadUsage, verb + ": --at " + line.options.at("--at") + ": not a byte offset");
      return std::nullopt;
    }
    s.at = *at;
  }
  return s;
}

// The name the reader opens: ".pcx" added to a name without a '.'.
std::string name_tried(const std::string& name) {
  return name.find('.') == std::string::npos ? name + ".pcx" : name;
}

// The name the reader opens for a cut-out, in the form why_unreadable takes:
// ".pcc" added to a name without a '.' that leaves room for it.
std::string cutout_name_tried(const std::string& name) {
  return name.find('.') == std::string::npos && name.size() <= 75 ? name + ".pcc" : name;
}

// Writes a decoded picture: OUT.png indexed in the palette widened to 8 bits,
// or OUT.raw, the pixels and then the 6-bit palette. Empty when all went well.
std::string write_decoded(const std::filesystem::path& out, const std::string& kind, int width, int height,
                          std::span<const std::uint8_t> pixels, const std::array<std::uint8_t, 768>& palette6) {
  if (kind == ".png") {
    std::array<std::uint8_t, 768> palette8;
    std::transform(palette6.begin(), palette6.end(), palette8.begin(), pc::host::widen6);
    return pc::host::write_indexed_png(out, width, height, pixels, palette8);
  }
  return pc::host::write_file_atomically(out, [&](std::FILE* file) {
    return std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size() &&
           std::fwrite(palette6.data(), 1, palette6.size(), file) == palette6.size();
  });
}

// pcxtool decode --pcc: the cut-out drawn by displaypccfile at (0, 0) of a
// cleared screen and taken back from video memory; the palette record, which
// displaypccfile does not read, from a second pass over the lines.
int decode_cutout(const Source& source, const std::filesystem::path& out, const std::string& kind) {
  struct Findings {
    bool opened = false;
    unsigned width = 0, height = 0;
    ExtendedPalette record{};
  } f;
  const ProgramRun run = run_program([&] {
    if (ReadPCXFileHdr(source.name.c_str(), 1, source.at) != 0) return;
    dos::fclose(PCXFile);
    PCXFile = nullptr;
    f.opened = true;
    f.width = std::uint16_t(PCXData.PCXHeader.X2 + 1);
    f.height = std::uint16_t(PCXData.PCXHeader.Y2 + 1);
    if (f.width == 0 || f.width > 320 || f.height == 0 || f.height > 200) return;

    displaypccfile(source.name.c_str(), 1, 0, 0, source.at);

    ReadPCXFileHdr(source.name.c_str(), 1, source.at);
    for (unsigned row = 0; row < f.height; ++row) ExpandScanLine(PCXFile);
    dos::fread(&f.record, sizeof f.record, 1, PCXFile);  // a short record keeps zeros
    dos::fclose(PCXFile);
    PCXFile = nullptr;
  });
  if (run.exited || !f.opened)
    return fail(kFailed, "decode: " + why_unreadable(cutout_name_tried(source.name), source.at));
  if (f.width == 0 || f.width > 320 || f.height == 0 || f.height > 200)
    return fail(kFailed, "decode: " + cutout_name_tried(source.name) + ": the cut-out is " + std::to_string(f.width) +
                             " x " + std::to_string(f.height) + "; --pcc decodes 1 x 1 to 320 x 200");

  std::vector<std::uint8_t> pixels;
  const std::uint8_t* screen = pc::Memory::raw() + pc::kVideoBase;
  for (unsigned y = 0; y < f.height; ++y) pixels.insert(pixels.end(), screen + 320 * y, screen + 320 * y + f.width);
  std::array<std::uint8_t, 768> palette6;
  const auto* record = reinterpret_cast<const std::uint8_t*>(f.record.Palette);
  std::transform(record, record + palette6.size(), palette6.begin(), [](std::uint8_t c) { return std::uint8_t(c >> 2); });

  const std::string error = write_decoded(out, kind, int(f.width), int(f.height), pixels, palette6);
  if (!error.empty()) return fail(kFailed, "decode: " + error);
  return kOk;
}

std::string hex8(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", unsigned(value) & 0xFF);
  return text;
}

}  // namespace

ParsedCommandLine parse_command_line(const Args& args, const std::vector<OptionRule>& rules) {
  ParsedCommandLine parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word.size() < 2 || word[0] != '-') {
      parsed.line.positional.push_back(word);
      continue;
    }
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const OptionRule& s) { return s.name == word; });
    if (rule == rules.end()) {
      parsed.error = "unknown option " + word;
      return parsed;
    }
    if (parsed.line.has(word)) {
      parsed.error = word + " given twice";
      return parsed;
    }
    std::string value;
    if (rule->takes_value) {
      if (i + 1 == args.size()) {
        parsed.error = word + " needs a value";
        return parsed;
      }
      value = args[++i];
    }
    parsed.line.options[word] = value;
  }
  return parsed;
}

std::optional<std::int32_t> parse_offset(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

ProgramRun run_program(const std::function<void()>& body) {
  pc::Machine& m = pc::machine();
  m.boot();
  m.files.set_current_directory(std::filesystem::current_path());
  std::string output;
  m.set_output([&output](std::string_view text) { output += text; });
  ProgramRun run;
  try {
    body();
  } catch (const pc::ProgramExit& e) {
    run.exited = true;
    run.status = e.code & 0xFF;
  }
  m.set_output([](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); });
  m.files.reset();  // as DOS closes what a program left open
  run.output = std::move(output);
  return run;
}

std::string why_unreadable(const std::string& name, std::int32_t offset) {
  if (name.find('.') == std::string::npos && name.size() > 75)
    return "cannot open " + name + ": the name is too long (at most 75 characters without a '.')";
  const std::string tried = name_tried(name);
  const std::filesystem::path path = pc::machine().files.host_path(tried.c_str());
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return "cannot open " + tried + ": no such file";
  if (std::filesystem::is_directory(path, ec)) return "cannot open " + tried + ": it is a directory";
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size < std::uintmax_t(offset) + 128)
    return "cannot read the header of " + tried + ": fewer than 128 bytes at offset " + std::to_string(offset) +
           " (the file has " + std::to_string(size) + " bytes)";
  return "cannot open " + tried + ": it cannot be read";
}

int fail(int status, const std::string& what) {
  std::fprintf(stderr, "pcxtool: %s\n", what.c_str());
  return status;
}

// pcxtool info: the header as the reader reads it, then the lines of a full
// picture decoded one by one to find where they end and what follows them.
int info(const Args& args) {
  const ParsedCommandLine parsed = parse_command_line(args, {{"--at"}});
  if (!parsed.error.empty()) return fail(kBadUsage, "info: " + parsed.error);
  int status = kOk;
  const auto source = source_of("info", parsed.line, status);
  if (!source) return status;

  struct Findings {
    int opened = -1;
    PCX_File header{};
    long data_start = 0;
    unsigned lines = 0;  // decoded completely
    long data_end = 0;
    int marker = EOF;
    std::size_t record_bytes = 0;
    long after_record = 0;
  } f;
  const ProgramRun run = run_program([&] {
    f.opened = ReadPCXFileHdr(source->name.c_str(), 0, source->at);
    if (f.opened != 0) return;
    f.header = PCXData;
    f.data_start = std::ftell(PCXFile);
    while (f.lines < ImageHeight && ExpandScanLine(PCXFile)) ++f.lines;
    f.data_end = std::ftell(PCXFile);
    f.marker = dos::fgetc(PCXFile);
    if (f.marker != EOF) {
      std::array<std::uint8_t, 768> colours;
      f.record_bytes = 1 + dos::fread(colours.data(), 1, colours.size(), PCXFile);
    }
    while (dos::fgetc(PCXFile) != EOF) ++f.after_record;
    dos::fclose(PCXFile);
  });
  if (run.exited || f.opened != 0) return fail(kFailed, "info: " + why_unreadable(source->name, source->at));

  const PCXFileHeader& h = f.header.PCXHeader;
  const PCXInfo& i = f.header.Info;
  const unsigned line_length = std::uint16_t(i.NumOfPlanes * i.BytesPerLine);
  std::printf("%s at %d\n", name_tried(source->name).c_str(), int(source->at));
  std::printf("header            128 bytes\n");
  std::printf("  Header          %s\n", hex8(h.Header).c_str());
  std::printf("  Version         %u\n", unsigned(h.Version));
  std::printf("  Encode          %u\n", unsigned(h.Encode));
  std::printf("  BitPerPix       %u\n", unsigned(h.BitPerPix));
  std::printf("  X1 Y1 X2 Y2     %u %u %u %u\n", unsigned(h.X1), unsigned(h.Y1), unsigned(h.X2), unsigned(h.Y2));
  std::printf("  Hres Vres       %u %u\n", unsigned(h.Hres), unsigned(h.Vres));
  std::printf("  Vmode           %u\n", unsigned(i.Vmode));
  std::printf("  NumOfPlanes     %u\n", unsigned(i.NumOfPlanes));
  std::printf("  BytesPerLine    %u\n", unsigned(i.BytesPerLine));
  std::printf("line length       %u bytes (NumOfPlanes x BytesPerLine)\n", line_length);
  if (f.lines == ImageHeight) {
    std::printf("picture data      at %ld, %ld bytes: %u lines of a %u x %u picture\n", f.data_start,
                f.data_end - f.data_start, f.lines, ImageWidth, ImageHeight);
  } else if (f.lines > 0) {
    std::printf("picture data      at %ld, %ld bytes: the file ends in line %u of %u; the reader repeats line %u\n",
                f.data_start, f.data_end - f.data_start, f.lines + 1, ImageHeight, f.lines);
  } else {
    std::printf("picture data      at %ld, %ld bytes: the file ends in line 1 of %u; no line is complete\n",
                f.data_start, f.data_end - f.data_start, ImageHeight);
  }
  const unsigned width = std::uint16_t(h.X2 - h.X1 + 1), height = std::uint16_t(h.Y2 - h.Y1 + 1);
  if (width != ImageWidth || height != ImageHeight)
    std::printf("note              the header gives %u x %u; the lines above are counted for a full picture\n", width,
                height);
  if (f.marker == EOF) {
    std::printf("palette record    none: the file ends at %ld\n", f.data_end);
  } else {
    std::printf("palette record    at %ld, %zu of 769 bytes, marker %s\n", f.data_end, f.record_bytes,
                hex8(f.marker).c_str());
    std::printf("after the record  %ld bytes\n", f.after_record);
  }
  return kOk;
}

// pcxtool decode: the picture through readpcxfilebuf, written as the screen
// would get it: its pixels and its palette in 6-bit DAC values.
int decode(const Args& args) {
  const ParsedCommandLine parsed = parse_command_line(args, {{"--at"}, {"-o"}, {"--pcc", false}});
  if (!parsed.error.empty()) return fail(kBadUsage, "decode: " + parsed.error);
  int status = kOk;
  const auto source = source_of("decode", parsed.line, status);
  if (!source) return status;
  if (!parsed.line.has("-o")) return fail(kBadUsage, "decode: no output file given (-o OUT.png or -o OUT.raw)");
  const std::filesystem::path out = parsed.line.options.at("-o");
  const std::string kind = lower(out.extension().string());
  if (kind != ".png" && kind != ".raw")
    return fail(kBadUsage, "decode: -o " + out.string() + ": the name must end in .png or .raw");
  if (parsed.line.has("--pcc")) return decode_cutout(*source, out, kind);

  FarPtr buffer;
  const ProgramRun run = run_program([&] { readpcxfilebuf(source->name.c_str(), &buffer, source->at); });
  if (run.exited) {
    if (run.output.empty()) return fail(kFailed, "decode: " + why_unreadable(source->name, source->at));
    std::string message = run.output;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return fail(kFailed, "decode: " + source->name + ": the reader stopped: " + message);
  }

  const std::size_t size = std::size_t(ImageWidth) * ImageHeight;
  const std::uint8_t* ram = pc::Memory::raw();
  const std::span<const std::uint8_t> pixels(ram + buffer.linear(), size);
  std::array<std::uint8_t, 768> palette6;
  const auto* record = reinterpret_cast<const std::uint8_t*>(Color256Palette.Palette);
  std::copy(record, record + palette6.size(), palette6.begin());

  const std::string error = write_decoded(out, kind, int(ImageWidth), int(ImageHeight), pixels, palette6);
  if (!error.empty()) return fail(kFailed, "decode: " + error);
  return kOk;
}

}  // namespace pcxtool

int main(int argc, char** argv) {
  using namespace pcxtool;
  const Args words(argv + 1, argv + argc);
  if (words.empty()) return fail(kBadUsage, "no command given (see 'pcxtool --help')");
  if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    print_usage(stdout);
    return kOk;
  }
  for (const Verb& v : kVerbs)
    if (words[0] == v.name) return v.run(Args(words.begin() + 1, words.end()));
  std::string names;
  for (const Verb& v : kVerbs) names += (names.empty() ? "" : ", ") + std::string(v.name);
  return fail(kBadUsage, "unknown command '" + words[0] + "' (commands: " + names + "; see 'pcxtool --help')");
}
