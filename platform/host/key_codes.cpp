/*
 * Translates between three names for the same physical key: its USB HID usage, the browser's
 * KeyboardEvent.code and the PC scan code. All four lookups walk one constant table from the top
 * and return the first match, so the order of rows matters wherever a value occurs twice. A key
 * that isn't in the table gives an empty optional or an empty string, and callers must be ready
 * for that.
 */
#include "platform/host/key_codes.h"

namespace pc::host {
namespace {

// One row per host key, not per PC key: two host keys may carry the same code and scan key, as the
// two Backslash rows do. The code views point at string literals, so views handed out by the
// lookups never dangle.
struct Entry {
  int usage;              // USB HID usage page 07h
  std::string_view code;  // KeyboardEvent.code
  ScanKey key;
};

// The second field tells apart keys that share a make code: 0x48 is Numpad8 when plain and ArrowUp
// when grey, 0x1D is the left Ctrl when plain and the right one when grey.
constexpr ScanKey plain(std::uint8_t make) { return {make, false}; }
constexpr ScanKey grey(std::uint8_t make) { return {make, true}; }

// A 102-key PC keyboard, row by row.
constexpr Entry kKeys[] = {
    {0x29, "Escape", plain(0x01)},
    {0x3A, "F1", plain(0x3B)},  {0x3B, "F2", plain(0x3C)},  {0x3C, "F3", plain(0x3D)},
    {0x3D, "F4", plain(0x3E)},  {0x3E, "F5", plain(0x3F)},  {0x3F, "F6", plain(0x40)},
    {0x40, "F7", plain(0x41)},  {0x41, "F8", plain(0x42)},  {0x42, "F9", plain(0x43)},
    {0x43, "F10", plain(0x44)}, {0x44, "F11", plain(0x57)}, {0x45, "F12", plain(0x58)},
    {0x46, "PrintScreen", kPrintScreen}, {0x47, "ScrollLock", plain(0x46)}, {0x48, "Pause", kPause},

    {0x35, "Backquote", plain(0x29)},
    {0x1E, "Digit1", plain(0x02)}, {0x1F, "Digit2", plain(0x03)}, {0x20, "Digit3", plain(0x04)},
    {0x21, "Digit4", plain(0x05)}, {0x22, "Digit5", plain(0x06)}, {0x23, "Digit6", plain(0x07)},
    {0x24, "Digit7", plain(0x08)}, {0x25, "Digit8", plain(0x09)}, {0x26, "Digit9", plain(0x0A)},
    {0x27, "Digit0", plain(0x0B)}, {0x2D, "Minus", plain(0x0C)},  {0x2E, "Equal", plain(0x0D)},
    {0x2A, "Backspace", plain(0x0E)},

    {0x2B, "Tab", plain(0x0F)},
    {0x14, "KeyQ", plain(0x10)}, {0x1A, "KeyW", plain(0x11)}, {0x08, "KeyE", plain(0x12)},
    {0x15, "KeyR", plain(0x13)}, {0x17, "KeyT", plain(0x14)}, {0x1C, "KeyY", plain(0x15)},
    {0x18, "KeyU", plain(0x16)}, {0x0C, "KeyI", plain(0x17)}, {0x12, "KeyO", plain(0x18)},
    {0x13, "KeyP", plain(0x19)}, {0x2F, "BracketLeft", plain(0x1A)},
    {0x30, "BracketRight", plain(0x1B)}, {0x28, "Enter", plain(0x1C)},

    {0x39, "CapsLock", plain(0x3A)},
    {0x04, "KeyA", plain(0x1E)}, {0x16, "KeyS", plain(0x1F)}, {0x07, "KeyD", plain(0x20)},
    {0x09, "KeyF", plain(0x21)}, {0x0A, "KeyG", plain(0x22)}, {0x0B, "KeyH", plain(0x23)},
    {0x0D, "KeyJ", plain(0x24)}, {0x0E, "KeyK", plain(0x25)}, {0x0F, "KeyL", plain(0x26)},
    {0x33, "Semicolon", plain(0x27)}, {0x34, "Quote", plain(0x28)},
    {0x31, "Backslash", plain(0x2B)},
    {0x32, "Backslash", plain(0x2B)},  // the ISO keyboard's # key, which the browser names as \ too

    {0xE1, "ShiftLeft", plain(0x2A)}, {0x64, "IntlBackslash", plain(0x56)},
    {0x1D, "KeyZ", plain(0x2C)}, {0x1B, "KeyX", plain(0x2D)}, {0x06, "KeyC", plain(0x2E)},
    {0x19, "KeyV", plain(0x2F)}, {0x05, "KeyB", plain(0x30)}, {0x11, "KeyN", plain(0x31)},
    {0x10, "KeyM", plain(0x32)}, {0x36, "Comma", plain(0x33)}, {0x37, "Period", plain(0x34)},
    {0x38, "Slash", plain(0x35)}, {0xE5, "ShiftRight", plain(0x36)},

    {0xE0, "ControlLeft", plain(0x1D)}, {0xE3, "MetaLeft", grey(0x5B)}, {0xE2, "AltLeft", plain(0x38)},
    {0x2C, "Space", plain(0x39)},       {0xE6, "AltRight", grey(0x38)}, {0xE7, "MetaRight", grey(0x5C)},
    {0x65, "ContextMenu", grey(0x5D)},  {0xE4, "ControlRight", grey(0x1D)},

    // The grey block between the main keys and the keypad.
    {0x49, "Insert", grey(0x52)},  {0x4A, "Home", grey(0x47)},      {0x4B, "PageUp", grey(0x49)},
    {0x4C, "Delete", grey(0x53)},  {0x4D, "End", grey(0x4F)},       {0x4E, "PageDown", grey(0x51)},
    {0x52, "ArrowUp", grey(0x48)}, {0x50, "ArrowLeft", grey(0x4B)}, {0x51, "ArrowDown", grey(0x50)},
    {0x4F, "ArrowRight", grey(0x4D)},

    // The keypad.
    {0x53, "NumLock", plain(0x45)},        {0x54, "NumpadDivide", grey(0x35)},
    {0x55, "NumpadMultiply", plain(0x37)}, {0x56, "NumpadSubtract", plain(0x4A)},
    {0x5F, "Numpad7", plain(0x47)}, {0x60, "Numpad8", plain(0x48)}, {0x61, "Numpad9", plain(0x49)},
    {0x57, "NumpadAdd", plain(0x4E)},
    {0x5C, "Numpad4", plain(0x4B)}, {0x5D, "Numpad5", plain(0x4C)}, {0x5E, "Numpad6", plain(0x4D)},
    {0x59, "Numpad1", plain(0x4F)}, {0x5A, "Numpad2", plain(0x50)}, {0x5B, "Numpad3", plain(0x51)},
    {0x58, "NumpadEnter", grey(0x1C)},
    {0x62, "Numpad0", plain(0x52)}, {0x63, "NumpadDecimal", plain(0x53)},
};

}  // namespace

// Usages are unique in the table, so at most one row can match. Both 0x31 and 0x32 lead to make
// code 0x2B, so the program can't tell those two host keys apart.
std::optional<ScanKey> scan_key_for_usage(int usage) {
  for (const Entry& e : kKeys)
    if (e.usage == usage) return e.key;
  return std::nullopt;
}

// The comparison is exact, including case. "Backslash" stands in two rows and gives 0x31, the
// first; 0x32 is never returned. This does no harm to the scan key, which is the same for both.
std::optional<int> usage_for_code(std::string_view code) {
  for (const Entry& e : kKeys)
    if (e.code == code) return e.usage;
  return std::nullopt;
}

// Going to the code and back through usage_for_code isn't always the identity: 0x32 gives
// "Backslash", which comes back as 0x31. The empty view for an unknown usage has a null data
// pointer, so test it with empty() before passing it on as a C string.
std::string_view code_for_usage(int usage) {
  for (const Entry& e : kKeys)
    if (e.usage == usage) return e.code;
  return {};
}

// The make code alone isn't enough to name a key: 0x1C is "Enter" when plain and "NumpadEnter"
// when grey. For plain 0x2B two rows match, but both hold the same code, so stopping at the first
// loses nothing.
std::string_view code_for_scan_key(ScanKey key) {
  for (const Entry& e : kKeys)
    if (e.key == key) return e.code;
  return {};
}

}  // namespace pc::host
