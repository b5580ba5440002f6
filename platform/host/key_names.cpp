#include "platform/host/key_names.h"

#include <cctype>
#include <string>

namespace pc::host {
namespace {

struct Named {
  std::string_view name;
  ScanKey key;
};

constexpr Named kNames[] = {
    {"esc", {0x01, false}},      {"tab", {0x0F, false}},       {"enter", {0x1C, false}},
    {"ctrl", {0x1D, false}},     {"lshift", {0x2A, false}},    {"rshift", {0x36, false}},
    {"alt", {0x38, false}},      {"space", {0x39, false}},     {"capslock", {0x3A, false}},
    {"numlock", {0x45, false}},  {"scrolllock", {0x46, false}}, {"home", {0x47, true}},
    {"up", {0x48, true}},        {"pgup", {0x49, true}},       {"left", {0x4B, true}},
    {"center", {0x4C, false}},   {"right", {0x4D, true}},      {"end", {0x4F, true}},
    {"down", {0x50, true}},      {"pgdn", {0x51, true}},       {"ins", {0x52, true}},
    {"del", {0x53, true}},       {"kp7", {0x47, false}},       {"kp8", {0x48, false}},
    {"kp9", {0x49, false}},      {"kp4", {0x4B, false}},       {"kp5", {0x4C, false}},
    {"kp6", {0x4D, false}},      {"kp1", {0x4F, false}},       {"kp2", {0x50, false}},
    {"kp3", {0x51, false}},      {"kp0", {0x52, false}},       {"kpdot", {0x53, false}},
    {"prtsc", kPrintScreen},     {"pause", kPause},
};

// Scan codes of the letters a to z and the digits 0 to 9 on the main block.
constexpr std::uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr std::uint8_t kDigits[10] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};

}  // namespace

std::optional<ScanKey> key_by_name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (lower.size() == 1) {
    const char c = lower[0];
    if (c >= 'a' && c <= 'z') return ScanKey{kLetters[c - 'a'], false};
    if (c >= '0' && c <= '9') return ScanKey{kDigits[c - '0'], false};
  }
  for (const Named& n : kNames)
    if (n.name == lower) return n.key;
  return std::nullopt;
}

}  // namespace pc::host
