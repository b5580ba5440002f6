/*
 * Turns the command line into an Options record and writes the --help text. parse_options goes
 * through the arguments once from left to right, stops with a message at the first bad one, and
 * after the loop refuses options that do not go together. usage joins fixed text with the
 * program's own key table and the hotkey and controller help. Option names and the limits of
 * --scale stand as literals in both functions, so a change to the parser needs the matching help
 * line changed too.
 */
#include "platform/host/options.h"

#include <algorithm>
#include <charconv>

#include "platform/host/hotkeys.h"
#include "platform/host/output_file.h"
#include "platform/host/printable.h"

namespace pc::host {
namespace {

// Whether two outputs are one file: the same file where both exist (through
// links too), else the same place once their links are followed and the
// names made absolute and normal.
bool same_file(const std::string& a, const std::string& b) {
  // With an error code equivalent() reports trouble through it and returns false instead of
  // throwing, so outputs that do not exist yet fall through to the comparison of names.
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  auto place = [](const std::string& name) {
    std::error_code error;
    // weakly_canonical accepts a path whose last parts do not exist, which is the usual case for
    // an output still to be written: "a.gif" and "./a.gif" come out equal.
    return std::filesystem::weakly_canonical(std::filesystem::absolute(output_destination(name), error), error);
  };
  return place(a) == place(b);
}

// Where the window's settings live, as --help says it.
std::string settings_place(const std::string& program) { return "$XDG_CONFIG_HOME/" + program + "/settings"; }

// Reads the whole text as one number, whatever the locale. from_chars stops at the first character
// it cannot use, so the test against the end refuses "2x"; empty text, leading spaces and a plus
// sign fail too. "nan" and "inf" do parse, so callers must test the range themselves.
bool parse_number(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

}  // namespace

// An option that takes a value moves the index on past it. --help and --version only set a flag
// and parsing goes on, so a bad argument after them is still an error. When error is set, options
// holds whatever was read up to then and must not be used; a refused --speed, for one, may already
// be stored in it.
ParsedOptions parse_options(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  // Returns a copy of parsed with the message in it, so a caller can leave the loop with a single
  // return statement.
  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument as the value whatever it looks like: in "--keys --headless" the file
    // name is "--headless". Returns false, with the index unmoved, when the option is the last
    // argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--no-aspect") {
      o.aspect = false;
    } else if (arg == "--fullscreen") {
      o.fullscreen = true;
    } else if (arg == "--no-settings") {
      o.no_settings = true;
    } else if (arg == "--data") {
      if (!value(v)) return fail("--data needs a folder");
      if (v.empty()) return fail("--data needs a folder, not an empty name");
      o.data_dir = v;
    } else if (arg == "--keys") {
      if (!value(v)) return fail("--keys needs a key script file (or - for standard input)");
      // --keys and --resume store into the same field, so a filled one means either was given
      // before; o.resume tells which, and picks the message.
      if (o.keys) return fail(o.resume ? "--resume and --keys both name a key script: give one" : "--keys is given twice");
      o.keys = v;
    } else if (arg == "--resume") {
      if (!value(v)) return fail("--resume needs a key script file (a recorded session)");
      if (o.keys) return fail("--resume and --keys both name a key script: give one");
      o.keys = v;
      o.resume = true;
    } else if (arg == "--no-check") {
      o.no_check = true;
    } else if (arg == "--record") {
      if (!value(v)) return fail("--record needs a file name ending in .gif");
      // The length is tested first because size() - 4 would wrap round on a shorter name and
      // substr would throw. The comparison is by case, so "a.GIF" is refused.
      if (v.size() < 4 || v.substr(v.size() - 4) != ".gif") return fail("--record writes a GIF: the name must end in .gif");
      o.record = v;
    } else if (arg == "--record-keys") {
      if (!value(v)) return fail("--record-keys needs a file name");
      o.record_keys = v;
    } else if (arg == "--speed") {
      if (!value(v)) return fail("--speed needs a number or max");
      if (v == "max") {
        // Written as !(speed >= 0.001) rather than speed < 0.001 because every comparison with NaN
        // is false: this form refuses NaN, the other would let it through. Infinity fails the
        // upper limit.
        o.speed_max = true;
      } else if (!parse_number(v, o.speed) || !(o.speed >= 0.001) || o.speed > 1000) {
        // Slower than a thousandth, the waits for the host clock pass what its nanoseconds can count.
        return fail("--speed takes a number from 0.001 to 1000 or max, not '" + printable(v) + "'");
      }
    } else if (arg == "--scale") {
      // Read as a double and then tested for being whole: "2.0" passes as 2, while "2.5" fails
      // because int(2.5) is 2.
      double n = 0;
      if (!value(v)) return fail("--scale needs a whole number");
      // In range first (NaN is not): only then is int(n) defined.
      if (!parse_number(v, n) || !(n >= 1 && n <= 16) || n != int(n))
        return fail("--scale takes a whole number from 1 to 16, not '" + printable(v) + "'");
      o.scale = int(n);
    } else {
      return fail("unknown option '" + printable(arg) + "'");
    }
  }
  // These tests wait until the loop is done, so the order in which the options were given does not
  // matter. --resume fills o.keys as well, so the test for a missing script below would not catch
  // it together with --headless.
  if (o.headless && o.resume) return fail("--resume goes on with a session in the window; headless, --keys replays it");
  if (o.headless && !o.keys) return fail("--headless needs --keys FILE");
  // Each would replace the other's file at the end.
  if (o.record && o.record_keys && same_file(*o.record, *o.record_keys))
    return fail("--record and --record-keys name the same file '" + printable(*o.record_keys) + "'");
  return parsed;
}

std::string usage(const ProgramInfo& program) {
  const std::string& name = program.name;
  // Each table's keys in a column of their own, the meanings lined up after them.
  auto table = [](const std::string& title, const std::vector<KeyHelp>& rows) {
    // The width is that of the longest key text, and each row is padded to three more: beside a
    // text of 7 characters, one of 2 gets 7 + 3 - 2 = 8 spaces. As no row is longer than width,
    // the unsigned subtraction cannot wrap. Sizes count bytes, so key texts outside ASCII would
    // not line up.
    std::size_t width = 0;
    for (const KeyHelp& row : rows) width = std::max(width, row.keys.size());
    std::string text = "\n" + title + "\n";
    for (const KeyHelp& row : rows) text += "  " + row.keys + std::string(width + 3 - row.keys.size(), ' ') + row.meaning + "\n";
    return text;
  };
  std::string text = "Usage: " + name + " [OPTION]...\n" + name + ": " + program.summary +
         ".\n"
         "\n"
         "  --data DIR       folder the program sees as its current directory\n"
         "                   (default: data/ beside the program, or for an installed\n"
         "                   " + name + " ../share/" + name + "/data from its folder)\n"
         "  --headless       no window: run in virtual time, driven by a key script\n"
         "  --keys FILE      the key script (- reads standard input); in the window a\n"
         "                   demo, played before the keyboard takes over\n"
         "  --resume FILE    the window: run the recorded session FILE as fast as the\n"
         "                   host allows, then go on with it live\n"
         "  --no-check       a replay that shows another screen than a check of its\n"
         "                   script goes on, and says so at the end (status 4)\n"
         "  --speed X        run X times as fast as the PC would, or 'max'\n"
         "  --scale N        start the window at N times the picture's size, 1 to 16\n"
         "  --no-aspect      square pixels instead of the monitor's 4:3 picture\n"
         "  --fullscreen     start full screen (Alt+Enter toggles)\n"
         "  --no-settings    the window neither reads nor writes the size, place and\n"
         "                   full screen it remembers (" + settings_place(name) + ")\n"
         "  --record F.gif   write every frame shown to an animated GIF\n"
         "  --record-keys F  write every key event to F as a key script that replays\n"
         "                   the session\n"
         "  --help           show this help\n"
         "  --version        show the version\n";
  // A program without keys of its own gets no heading over an empty table.
  if (!program.keys.empty()) text += table("Keys:", program.keys);
  text += "\n"
          "Key script, one command a line ('#' starts a comment):\n"
          "  down KEY | up KEY | press KEY [MS] | wait MS | shot FILE.png|FILE.raw |\n"
          "  clip FILE.gif (the last 10 seconds) | off | halt (a program that only\n"
          "  polls halts until its next interrupt; from the start where no recorder\n"
          "  wrote the script) | check CRC [FRAMES] (the screen then and the frames\n"
          "  since the check before, as --record-keys writes them)\n";
  text += table("Hotkeys of the window and the page (the program never sees them):", hotkey_help(name));
  text += "\n";
  // The space belongs to the program's controller text, so that without one the line starts
  // directly with the general controller help.
  if (const std::string pad = pad_help(program.pad); !pad.empty()) text += pad + " ";
  text += pad_command_help() + "\n";
  return text;
}

}  // namespace pc::host
