// pcxtool: looks into PCX pictures with the library's own reader, run on the
// emulated PC in virtual time.
//
//   pcxtool info [--pcc] FILE [--at OFFSET]
//   pcxtool decode [--pcc] FILE [--at OFFSET] [--force] -o OUT.png|OUT.raw
//   pcxtool encode IN.png OUT.pcx            (pcxtool_encode.cpp)
//   pcxtool sheet OUT A B --at OFFSET         (pcxtool_encode.cpp)
//   pcxtool --version
//
// FILE is taken as the program takes a name: relative to the current
// directory, with ".pcx" (".pcc" for a cut-out) added when it has no '.'.
//
// info and decode first run the reader over the file as it reads a picture
// (examine), then judge from what it met whether it shows the picture as the
// file means it (reasons_against). decode writes only what passes, unless
// told --force.
#include "tools/pcxtool.h"

#include "tools/pcx_verdict.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <span>
#include <stdexcept>

#include <sys/stat.h>

#include "picture/loadpcx.h"
#include "picture/loadpcx_state.h"
#include "platform/dos.h"
#include "platform/host/capture.h"
#include "platform/host/printable.h"
#include "platform/host/standard_output.h"
#include "platform/host/stop_signals.h"
#include "platform/machine.h"

namespace pcxtool {
namespace {

// Looks the first word up in a table of verbs, passes the rest to that verb's function and returns
// its result as the process status. info and decode share a path: split the words, build a Source,
// turn away devices, run the reader through examine, then ask reasons_against for the verdict.
// decode then runs the library again through run_program and takes the pixels out of the emulated
// PC's memory, so that memory has to be read before another run boots the machine. Failures go
// through fail, which prints one line and hands the status back to be returned.
struct Verb {
  std::string_view name;
  std::string_view usage;
  std::string_view summary;
  int (*run)(const Args&);
};

// The verbs, one entry each.
constexpr Verb kVerbs[] = {
    {"info", "info [--pcc] FILE [--at OFFSET]",
     "header fields, line length, where the data and palette lie, and the verdict", info},
    {"decode", "decode [--pcc] FILE [--at OFFSET] [--force] -o OUT", "the picture as OUT.png (indexed) or OUT.raw",
     decode},
    {"encode", "encode IN.png OUT.pcx", "an indexed PNG of at most 320 x 200 as a 256-colour picture", encode},
    {"sheet", "sheet OUT A B --at OFFSET", "pictures A and B in one file OUT, B at byte OFFSET", sheet},
};

void print_usage(std::FILE* to) {
  std::fputs("Usage: pcxtool COMMAND FILE [options]\n"
             "pcxtool: look into PCX pictures with the library's own reader, and make them.\n\n",
             to);
  // The %.*s form takes an explicit length, since a string_view does not promise a terminating
  // zero.
  for (const Verb& v : kVerbs)
    std::fprintf(to, "  pcxtool %.*s\n      %.*s\n", int(v.usage.size()), v.usage.data(), int(v.summary.size()),
                 v.summary.data());
  std::fputs("  pcxtool --version\n\n"
             "OFFSET is the byte offset of the picture's header in FILE (default 0; 0x for hex), at most\n"
             "2147483647 (0x7FFFFFFF); sheet puts B at most at 16777216 (16 MiB) and takes pictures\n"
             "of at most that size. FILE, IN, A and B must be files: devices and FIFOs are refused.\n"
             "OUT.raw holds the 64000 pixel bytes, then the palette as the reader installs it:\n"
             "256 x red, green, blue of 6 bits. OUT.png is indexed, in that palette widened to 8 bits.\n"
             "With --pcc, FILE is a cut-out of at most 320 x 200 (\".pcc\" added to a name without a '.'),\n"
             "drawn by displaypccfile at (0, 0): OUT.raw holds its width x height pixel bytes, then the\n"
             "palette record that follows its lines, shifted to 6 bits.\n"
             "The verdict says whether the library shows the picture as the file means it, and if not, why.\n"
             "decode refuses a picture that it does not (status 3, nothing written); with --force it\n"
             "writes what the library makes of it, with the verdict as a warning.\n"
             "Exit status: 0 done, 1 a file cannot be read or written, 2 a bad command line, 3 refused.\n",
             to);
}

std::string lower(std::string s) {
  // The parameter is unsigned char because tolower is undefined for negative values, which a plain
  // char above 0x7F can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Reads FILE, --at and --pcc, or says what is wrong with them.
std::optional<Source> source_of(const std::string& verb, const CommandLine& line, int& status) {
  // status is written only on the paths that return nullopt. The callers start it at kOk and
  // return it as it stands when no Source comes back.
  if (line.positional.size() != 1) {
    status = fail(kBadUsage, verb + ": " + (line.positional.empty() ? "no FILE given" : "more than one FILE given") +
                                 " (see 'pcxtool --help')");
    return std::nullopt;
  }
  Source s{line.positional[0], 0, line.has("--pcc")};
  if (line.has("--at")) {
    // No second argument, so the limit is the default kFurthestOffset. The message below must name
    // that same limit.
    const auto at = parse_offset(line.options.at("--at"));
    if (!at) {
      status = fail(kBadUsage, verb + ": " + bad_offset(line.options.at("--at"), kFurthestOffset));
      return std::nullopt;
    }
    s.at = *at;
  }
  return s;
}

// The name the reader opens, in the form why_unreadable takes: ".pcx" (".pcc"
// for a cut-out) added to a name without a '.' that leaves room for it.
std::string name_tried(const std::string& name, bool pcc = false) {
  // A '.' anywhere counts, even in a directory part: "pic" becomes "pic.pcx", but "../pic" stays
  // as it is. The limit of 75 leaves a name of at most 79 characters once the four of the
  // extension are added. A longer name is returned unchanged, and why_unreadable explains it.
  if (name.find('.') != std::string::npos || name.size() > 75) return name;
  return name + (pcc ? ".pcc" : ".pcx");
}

// Writes a decoded picture: OUT.png indexed in the palette widened to 8 bits,
// or OUT.raw, the pixels and then the 6-bit palette. Empty when all went well.
std::string write_decoded(const std::filesystem::path& out, const std::string& kind, int width, int height,
                          std::span<const std::uint8_t> pixels, const std::array<std::uint8_t, 768>& palette6) {
  // Whatever is not ".png" is written raw, so the caller must already have limited kind to the
  // two, in lower case with the dot.
  if (kind == ".png") {
    std::array<std::uint8_t, 768> palette8;
    std::transform(palette6.begin(), palette6.end(), palette8.begin(), pc::host::widen6);
    return pc::host::write_indexed_png(out, width, height, pixels, palette8);
  }
  // The two writes must stay in this order, for a raw file has no header to tell pixels from
  // palette. A full picture gives 64000 + 768 = 64768 bytes. A short write makes the callback
  // return false, which reports the failure to write_file_atomically.
  return pc::host::write_file_atomically(out, [&](std::FILE* file) {
    return std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size() &&
           std::fwrite(palette6.data(), 1, palette6.size(), file) == palette6.size();
  });
}

// A full picture through readpcxfilebuf, written as the screen would get it:
// its pixels and its palette in 6-bit DAC values.
int decode_picture(const Source& source, const std::filesystem::path& out, const std::string& kind) {
  FarPtr buffer;
  // The reader sets buffer to where it put the pixels in emulated memory, so buffer means
  // something only when the run did not exit.
  const ProgramRun run = run_program([&] { readpcxfilebuf(source.name.c_str(), &buffer, source.at); });
  if (run.exited) {
    // Without a message from the program, the cause is worked out afterwards from the file itself.
    // With one, its trailing newlines are trimmed so that fail still prints a single line.
    if (run.output.empty()) return fail(kFailed, "decode: " + why_unreadable(source.name, source.at));
    std::string message = run.output;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return fail(kFailed, "decode: " + pc::host::printable(source.name) + ": the reader stopped: " + message);
  }

  const std::size_t size = std::size_t(ImageWidth) * ImageHeight;
  const std::uint8_t* ram = pc::Memory::raw();
  // This is a view into the emulated memory and not a copy, so it must be written out before
  // anything else runs on the machine.
  const std::span<const std::uint8_t> pixels(ram + buffer.linear(), size);
  std::array<std::uint8_t, 768> palette6;
  // The palette comes from the library's global, which the run has just filled, and is already in
  // 6-bit values. The cut-out path has to shift its record itself.
  const auto* record = reinterpret_cast<const std::uint8_t*>(Color256Palette.Palette);
  std::copy(record, record + palette6.size(), palette6.begin());

  const std::string error = write_decoded(out, kind, int(ImageWidth), int(ImageHeight), pixels, palette6);
  if (!error.empty()) return fail(kFailed, "decode: " + error);
  return kOk;
}

// A cut-out drawn by displaypccfile at (0, 0) and taken back from video
// memory, as far as it lies on the screen; its palette is the record that
// the examination found after its lines.
int decode_cutout(const Source& source, const Examination& e, const std::filesystem::path& out,
                  const std::string& kind) {
  const Size drawn = cutout_drawn(e.header);
  // The drawn size may be larger than the screen, so both sides are clamped before video memory is
  // read. A cut-out of 400 x 250 is saved as 320 x 200, its top left part.
  const unsigned width = unsigned(std::min(drawn.width, long(kCutoutMostWidth)));
  const unsigned height = unsigned(std::min(drawn.height, long(kCutoutMostHeight)));
  // A side of 0 comes from the 16-bit sum: X2 = 65535 gives a drawn width of 0. This refusal holds
  // with --force too, since there would be no pixels to put in the file.
  if (width == 0 || height == 0)
    return fail(kRefused, "decode: " + pc::host::printable(name_tried(source.name, true)) + ": a cut-out of " + text_of(drawn) +
                              " has no pixels to write");
  const ProgramRun run = run_program([&] { displaypccfile(source.name.c_str(), 1, 0, 0, source.at); });
  // The name is passed with ".pcc" already added, because why_unreadable would otherwise add
  // ".pcx" and report on a different file.
  if (run.exited) return fail(kFailed, "decode: " + why_unreadable(name_tried(source.name, true), source.at));

  std::vector<std::uint8_t> pixels;
  const std::uint8_t* screen = pc::Memory::raw() + pc::kVideoBase;
  // Screen rows lie 320 bytes apart whatever the width of the cut-out, so the rows are gathered
  // one by one. With a width of 100, row 2 is taken from bytes 640 to 739.
  for (unsigned y = 0; y < height; ++y) pixels.insert(pixels.end(), screen + 320 * y, screen + 320 * y + width);
  std::array<std::uint8_t, 768> palette6;
  const auto* record = reinterpret_cast<const std::uint8_t*>(e.record.Palette);
  // The record holds 8-bit values and the raw palette 6-bit ones, so 255 becomes 63. Colours
  // beyond the end of the file are zeros in the record and come out black.
  std::transform(record, record + palette6.size(), palette6.begin(), [](std::uint8_t c) { return std::uint8_t(c >> 2); });

  const std::string error = write_decoded(out, kind, int(width), int(height), pixels, palette6);
  if (!error.empty()) return fail(kFailed, "decode: " + error);
  return kOk;
}

}  // namespace

// Walks the words once and stops at the first error. The line is then only partly filled, so
// callers must look at error before they use it.
ParsedCommandLine parse_command_line(const Args& args, const std::vector<OptionRule>& rules) {
  ParsedCommandLine parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // An empty word and a lone "-" are positional, not options.
    if (word.size() < 2 || word[0] != '-') {
      parsed.line.positional.push_back(word);
      continue;
    }
    // Option names must match whole, so "--at=5" is an unknown option and the value has to be the
    // next word.
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const OptionRule& s) { return s.name == word; });
    if (rule == rules.end()) {
      parsed.error = "unknown option " + pc::host::printable(word);
      return parsed;
    }
    // A repeated option is an error rather than the last one winning. This holds for flags too,
    // which are stored with an empty value so that has() finds them.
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
      // The next word is taken as the value whatever it looks like, and the index moves past it.
      // "--at -5" therefore reaches parse_offset as "-5" and is refused there as negative.
      value = args[++i];
    }
    parsed.line.options[word] = value;
  }
  return parsed;
}

std::optional<std::int32_t> parse_offset(std::string_view text, std::int32_t furthest) {
  int base = 10;
  // The prefix is removed by hand because from_chars does not accept "0x". A leading zero alone
  // does not change the base: "010" is ten.
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used up, so "12k" fails because end stops at the k. "0x" alone leaves
  // an empty text, "0x-5" parses as a negative value, and 2147483648 does not fit and sets error.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 0 || value > furthest)
    return std::nullopt;
  return value;
}

// furthest must be the limit that parse_offset was given, or the message names the wrong range.
std::string bad_offset(std::string_view text, std::int32_t furthest) {
  return "--at " + pc::host::printable(text) + ": not a byte offset from 0 to " + std::to_string(furthest) +
         " (decimal, or hexadecimal after 0x)";
}

std::string not_a_file(const std::filesystem::path& path, const std::string& shown) {
  struct stat status {};
  // A path that cannot be examined and a directory both pass here with an empty answer, and
  // why_unreadable words those cases later. stat follows symbolic links, so a link to a device is
  // refused like the device.
  if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) return {};
  const char* what = S_ISFIFO(status.st_mode)   ? "a FIFO"
                     : S_ISCHR(status.st_mode)  ? "a character device"
                     : S_ISBLK(status.st_mode)  ? "a block device"
                     : S_ISSOCK(status.st_mode) ? "a socket"
                                                : "not a regular file";
  return "cannot read " + shown + ": it is not a file but " + what + ", and a picture is read from a file";
}

// The order matters: boot the machine, set the directory, redirect the output, run the body, then
// undo the redirection and close the files. Memory is not touched after the body, which is what
// lets decode_picture and decode_cutout read their results from it.
ProgramRun run_program(const std::function<void()>& body) {
  pc::Machine& m = pc::machine();
  m.boot();
  m.files.set_current_directory(std::filesystem::current_path());
  std::string output;
  // The handler holds a reference to the local string, so it must be replaced before this function
  // returns.
  m.set_output([&output](std::string_view text) { output += text; });
  ProgramRun run;
  try {
    // The emulated exit() arrives as a ProgramExit exception, which unwinds the body. A body that
    // returns normally leaves exited false and status 0.
    body();
  } catch (const pc::ProgramExit& e) {
    run.exited = true;
    // DOS keeps one byte of an exit code, so a code of 256 reads as 0. Callers should test exited,
    // not status, to learn whether the program gave up.
    run.status = e.code & 0xFF;
  }
  m.set_output([](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); });
  m.files.reset();  // as DOS closes what a program left open
  // Safe to move from only now that the handler above no longer writes to it.
  run.output = std::move(output);
  return run;
}

namespace {

// not_a_file for a picture that the reader opens, found as it finds it.
std::string not_an_input(const std::string& name) {
  // This check comes before the first run_program, so the directory that a run would set has to be
  // set here for host_path to resolve a relative name. The name must already carry its extension
  // from name_tried.
  pc::machine().files.set_current_directory(std::filesystem::current_path());
  return not_a_file(pc::machine().files.host_path(name.c_str()), pc::host::printable(name));
}

}  // namespace

std::string why_unreadable(const std::string& name, std::int32_t offset) {
  // The checks go from the name to the file and then to its contents, and the first that applies
  // gives the message. The path lookup below relies on the machine's current directory, set by an
  // earlier run or by not_an_input.
  if (name.find('.') == std::string::npos && name.size() > 75)
    return "cannot open " + pc::host::printable(name) + ": the name is too long (at most 75 characters without a '.')";
  // A name that already has its extension contains a '.', so passing it through name_tried again
  // changes nothing.
  const std::string tried = name_tried(name);
  const std::string shown = pc::host::printable(tried);
  const std::filesystem::path path = pc::machine().files.host_path(tried.c_str());
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return "cannot open " + shown + ": no such file";
  if (std::filesystem::is_directory(path, ec)) return "cannot open " + shown + ": it is a directory";
  const auto size = std::filesystem::file_size(path, ec);
  // The sum is made in the wide type because an offset near 2147483647 plus 128 would overflow 32
  // bits. A 200-byte file with offset 100 would need 228 bytes and gets this message. If the size
  // cannot be found, the general message below is used.
  if (!ec && size < std::uintmax_t(offset) + 128)
    return "cannot read the header of " + shown + ": fewer than 128 bytes at offset " + std::to_string(offset) +
           " (the file has " + std::to_string(size) + " bytes)";
  return "cannot open " + shown + ": it cannot be read";
}

int fail(int status, const std::string& what) {
  std::fprintf(stderr, "pcxtool: %s\n", what.c_str());
  return status;
}

// pcxtool info: the header as the reader reads it, where the lines it takes
// end and what follows them, and the verdict.
int info(const Args& args) {
  // "--at" takes a value by the default in OptionRule; the false makes "--pcc" a plain flag.
  const ParsedCommandLine parsed = parse_command_line(args, {{"--at"}, {"--pcc", false}});
  if (!parsed.error.empty()) return fail(kBadUsage, "info: " + parsed.error);
  int status = kOk;
  const auto source = source_of("info", parsed.line, status);
  if (!source) return status;
  const std::string name = name_tried(source->name, source->pcc);
  // This has to come before examine, which opens the file: opening a FIFO could wait for ever.
  if (const std::string bad = not_an_input(name); !bad.empty()) return fail(kFailed, "info: " + bad);
  const Examination e = examine(*source);
  if (!e.opened) return fail(kFailed, "info: " + why_unreadable(name, source->at));

  const PCXFileHeader& h = e.header.PCXHeader;
  const PCXInfo& i = e.header.Info;
  // The product is cut to 16 bits, so 4 planes of 16400 bytes show as 64 and not 65600.
  const unsigned line_length = std::uint16_t(i.NumOfPlanes * i.BytesPerLine);
  // The size in the file of the complete lines as encoded, not the number of pixels; a line cut
  // off by the end of the file is not counted.
  const long data_bytes = e.data_end - e.data_start;
  std::printf("%s at %d%s\n", pc::host::printable(name).c_str(), int(source->at), source->pcc ? ", a cut-out" : "");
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
  // The two differ when a side wraps: X2 = 65535 is 65536 wide by the header but 0 as drawn. Both
  // are then printed, so that the verdict can be understood.
  const Size size = cutout_size(e.header), drawn = cutout_drawn(e.header);
  if (source->pcc && size.width == drawn.width && size.height == drawn.height)
    std::printf("cut-out size      %s (X2 + 1 by Y2 + 1)\n", text_of(size).c_str());
  else if (source->pcc)
    std::printf("cut-out size      %s (X2 + 1 by Y2 + 1), which the display's 16-bit sums make %s\n",
                text_of(size).c_str(), text_of(drawn).c_str());
  else
    std::printf("header size       %s (X2 - X1 + 1 by Y2 - Y1 + 1)\n", text_of(header_size(e.header)).c_str());
  std::printf("line length       %u bytes (NumOfPlanes x BytesPerLine)\n", line_length);
  if (e.lines == e.lines_taken) {
    const Size shown = source->pcc ? drawn : Size{long(ImageWidth), long(ImageHeight)};
    std::printf("picture data      at %ld, %ld bytes: %u lines of a %s %s\n", e.data_start, data_bytes, e.lines,
                text_of(shown).c_str(), source->pcc ? "cut-out" : "picture");
  } else if (e.lines > 0) {
    std::printf("picture data      at %ld, %ld bytes: the file ends in line %u of %u; the reader repeats line %u\n",
                e.data_start, data_bytes, e.lines + 1, e.lines_taken, e.lines);
  } else {
    std::printf("picture data      at %ld, %ld bytes: the file ends in line 1 of %u; no line is complete\n",
                e.data_start, data_bytes, e.lines_taken);
  }
  // With no byte of the record in the file, its marker would be just the zero that fills the
  // struct, so it is not printed. A partial record is shown with its count out of 769.
  if (e.record_bytes == 0) {
    std::printf("palette record    none: the file ends at %ld\n", e.data_end);
  } else {
    std::printf("palette record    at %ld, %zu of 769 bytes, marker %s\n", e.data_end, e.record_bytes,
                hex8(e.record.ExtendedPalette).c_str());
    std::printf("after the record  %ld bytes\n", e.after_record);
  }
  // A verdict against the picture does not change the status: info has done its work and returns
  // kOk. The status kRefused comes from decode.
  std::printf("verdict           %s\n", verdict(reasons_against(e, source->pcc), source->pcc).c_str());
  return kOk;
}

// pcxtool decode: the picture as the library shows it, if the verdict lets it
// (or --force says so).
int decode(const Args& args) {
  const ParsedCommandLine parsed =
      parse_command_line(args, {{"--at"}, {"-o"}, {"--pcc", false}, {"--force", false}});
  if (!parsed.error.empty()) return fail(kBadUsage, "decode: " + parsed.error);
  int status = kOk;
  const auto source = source_of("decode", parsed.line, status);
  if (!source) return status;
  // The output name is checked before the picture is opened, so a bad command line gives status 2
  // even when the file is missing as well.
  if (!parsed.line.has("-o")) return fail(kBadUsage, "decode: no output file given (-o OUT.png or -o OUT.raw)");
  const std::filesystem::path out = parsed.line.options.at("-o");
  // Lower case lets "OUT.PNG" through and gives write_decoded the spelling it compares with.
  const std::string kind = lower(out.extension().string());
  if (kind != ".png" && kind != ".raw")
    return fail(kBadUsage, "decode: -o " + pc::host::printable(out.string()) + ": the name must end in .png or .raw");

  const std::string name = name_tried(source->name, source->pcc);
  if (const std::string bad = not_an_input(name); !bad.empty()) return fail(kFailed, "decode: " + bad);
  const Examination e = examine(*source);
  if (!e.opened) return fail(kFailed, "decode: " + why_unreadable(name, source->at));
  // The reasons are kept, not just the sentence made of them, because an empty list is what marks
  // a picture that passes.
  const std::vector<std::string> reasons = reasons_against(e, source->pcc);
  const std::string judged = pc::host::printable(name) + ": " + verdict(reasons, source->pcc);
  if (!reasons.empty() && !parsed.line.has("--force"))
    return fail(kRefused, "decode: " + judged + "; nothing written (--force writes it anyway)");

  // Both paths run the library a second time; the cut-out also needs the examination, for its
  // drawn size and its palette record.
  status = source->pcc ? decode_cutout(*source, e, out, kind) : decode_picture(*source, out, kind);
  // The warning waits for success, since it says that the file was written. After a failure the
  // error line stands alone.
  if (status == kOk && !reasons.empty())
    std::fprintf(stderr, "pcxtool: decode: warning: %s; %s written as the library shows it\n", judged.c_str(),
                 pc::host::printable(out.string()).c_str());
  return status;
}

}  // namespace pcxtool

namespace pcxtool {
namespace {

// The verb that `words` name, run; a failure that the verb did not foresee
// (out of memory, say) is one line and status 1 all the same.
int run_verb(const Verb& verb, const Args& words) {
  // ProgramExit is already handled inside run_program, so what is caught here is mostly the host's
  // own trouble, such as bad_alloc or a filesystem error.
  try {
    return verb.run(words);
  } catch (const std::exception& e) {
    return fail(kFailed, std::string(verb.name) + ": " + e.what());
  }
}

}  // namespace
}  // namespace pcxtool

int main(int argc, char** argv) {
  using namespace pcxtool;
  pc::host::guard_standard_streams();
  pc::host::end_at_once_on_stop_signals();  // nothing to finish; no temporary left
  // What went to standard output reached it, or the status says it did not.
  auto finished = [](int status) { return pc::host::standard_output_finished("pcxtool") || status != kOk ? status : kFailed; };
  const Args words(argv + 1, argv + argc);
  // Nothing has been printed to standard output yet, so the status is returned without going
  // through finished. The unknown command at the end is handled the same way.
  if (words.empty()) return fail(kBadUsage, "no command given (see 'pcxtool --help')");
  if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    print_usage(stdout);
    // finished checks the output before it looks at the status. It turns kOk into kFailed when the
    // output was lost, but leaves another status as it is, so a refusal stays 3.
    return finished(kOk);
  }
  if (words[0] == "--version") {
    std::printf("pcxtool %s\n", MAPWALK_VERSION);
    return finished(kOk);
  }
  // The verb's name is dropped here, so a verb sees its own words alone. Names must match exactly,
  // in lower case and in full.
  for (const Verb& v : kVerbs)
    if (words[0] == v.name) return finished(run_verb(v, Args(words.begin() + 1, words.end())));
  // The list is built from the table, so a new verb appears in this message without a change here.
  std::string names;
  for (const Verb& v : kVerbs) names += (names.empty() ? "" : ", ") + std::string(v.name);
  return fail(kBadUsage, "unknown command '" + pc::host::printable(words[0]) + "' (commands: " + names + "; see 'pcxtool --help')");
}
