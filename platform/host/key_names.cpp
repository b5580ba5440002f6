/*
 * Converts key names in scripts to scan keys and back. Names longer than one character live in a
 * table, while letters and digits are held as bare scan codes indexed by character. Reading tries
 * the single characters first and then the table; writing tries the table first and then the
 * letters and digits. Reading a name and writing it again may change its spelling, but the key
 * stays the same.
 */
#include "platform/host/key_names.h"

#include <cctype>

namespace pc::host {
namespace {

// One spelling of one key. A key may have several rows: keypad 5 is both Center and KP5, so a
// script's KP5 is written back as Center.
struct Named {
  std::string_view name;
  ScanKey key;
};

constexpr ScanKey plain(std::uint8_t make) { return {make, false}; }
constexpr ScanKey grey(std::uint8_t make) { return {make, true}; }

// Where two names give one key, the first is the one written.
constexpr Named kNames[] = {
    {"Esc", plain(0x01)},      {"Tab", plain(0x0F)},       {"Enter", plain(0x1C)},
    {"Ctrl", plain(0x1D)},     {"LShift", plain(0x2A)},    {"RShift", plain(0x36)},
    {"Alt", plain(0x38)},      {"Space", plain(0x39)},     {"CapsLock", plain(0x3A)},
    {"NumLock", plain(0x45)},  {"ScrollLock", plain(0x46)}, {"Home", grey(0x47)},
    {"Up", grey(0x48)},        {"PgUp", grey(0x49)},       {"Left", grey(0x4B)},
    {"Center", plain(0x4C)},   {"Right", grey(0x4D)},      {"End", grey(0x4F)},
    {"Down", grey(0x50)},      {"PgDn", grey(0x51)},       {"Ins", grey(0x52)},
    {"Del", grey(0x53)},       {"KP7", plain(0x47)},       {"KP8", plain(0x48)},
    {"KP9", plain(0x49)},      {"KP4", plain(0x4B)},       {"KP5", plain(0x4C)},
    {"KP6", plain(0x4D)},      {"KP1", plain(0x4F)},       {"KP2", plain(0x50)},
    {"KP3", plain(0x51)},      {"KP0", plain(0x52)},       {"KPDot", plain(0x53)},
    // The rest of a 102-key keyboard.
    {"F1", plain(0x3B)},       {"F2", plain(0x3C)},        {"F3", plain(0x3D)},
    {"F4", plain(0x3E)},       {"F5", plain(0x3F)},        {"F6", plain(0x40)},
    {"F7", plain(0x41)},       {"F8", plain(0x42)},        {"F9", plain(0x43)},
    {"F10", plain(0x44)},      {"F11", plain(0x57)},       {"F12", plain(0x58)},
    {"Backspace", plain(0x0E)}, {"Minus", plain(0x0C)},    {"Equals", plain(0x0D)},
    {"LBracket", plain(0x1A)}, {"RBracket", plain(0x1B)},  {"Semicolon", plain(0x27)},
    {"Quote", plain(0x28)},    {"Backquote", plain(0x29)}, {"Backslash", plain(0x2B)},
    {"Less", plain(0x56)},     {"Comma", plain(0x33)},     {"Period", plain(0x34)},
    {"Slash", plain(0x35)},    {"KPStar", plain(0x37)},    {"KPMinus", plain(0x4A)},
    {"KPPlus", plain(0x4E)},   {"KPSlash", grey(0x35)},    {"KPEnter", grey(0x1C)},
    {"RCtrl", grey(0x1D)},     {"RAlt", grey(0x38)},       {"LWin", grey(0x5B)},
    {"RWin", grey(0x5C)},      {"Menu", grey(0x5D)},       {"PrtSc", kPrintScreen},
    {"Pause", kPause},
};

// Scan codes of the letters a to z and the digits 0 to 9 on the main block.
constexpr std::uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// Indexed by the digit's value, not by its place on the keyboard: 0 comes first here, though its
// key follows 9 and so has the code 0Bh.
constexpr std::uint8_t kDigits[10] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};

// Equal lengths are required first, which keeps b[i] in range and stops a name from matching a
// longer one that begins with it.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::optional<ScanKey> key_by_name(std::string_view name) {
  if (name.size() == 1) {
    // The cast matters because tolower is undefined for negative values, which a char above 127
    // can have.
    const char c = char(std::tolower(static_cast<unsigned char>(name[0])));
    // "q" and "Q" both give index 16, scan code 10h. Any other single character falls through to
    // the table, where no name is that short, and so gives nothing.
    if (c >= 'a' && c <= 'z') return plain(kLetters[c - 'a']);
    if (c >= '0' && c <= '9') return plain(kDigits[c - '0']);
  }
  for (const Named& n : kNames)
    if (same_ignoring_case(n.name, name)) return n.key;
  return std::nullopt;
}

std::string key_name(ScanKey key) {
  for (const Named& n : kNames)
    if (n.key == key) return std::string(n.name);
  // The letter and digit codes below are for keys without the prefix. Without this test an
  // extended 22h, which has no name, would be written as G.
  if (key.extended) return {};
  for (int i = 0; i < 26; ++i)
    if (kLetters[i] == key.make) return std::string(1, char('A' + i));
  // The index is the digit itself: 0Bh is found at 0 and gives "0", 02h at 1 and gives "1".
  for (int i = 0; i < 10; ++i)
    if (kDigits[i] == key.make) return std::string(1, char('0' + i));
  return {};
}

}  // namespace pc::host
