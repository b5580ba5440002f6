#include "platform/host/sdl_keys.h"

#include <array>

namespace pc::host {
namespace {

struct Entry {
  SDL_Scancode scancode;
  ScanKey key;
};

constexpr ScanKey plain(std::uint8_t make) { return {make, false}; }
constexpr ScanKey grey(std::uint8_t make) { return {make, true}; }

// A 102-key PC keyboard, row by row.
constexpr Entry kKeys[] = {
    {SDL_SCANCODE_ESCAPE, plain(0x01)},
    {SDL_SCANCODE_F1, plain(0x3B)},  {SDL_SCANCODE_F2, plain(0x3C)},  {SDL_SCANCODE_F3, plain(0x3D)},
    {SDL_SCANCODE_F4, plain(0x3E)},  {SDL_SCANCODE_F5, plain(0x3F)},  {SDL_SCANCODE_F6, plain(0x40)},
    {SDL_SCANCODE_F7, plain(0x41)},  {SDL_SCANCODE_F8, plain(0x42)},  {SDL_SCANCODE_F9, plain(0x43)},
    {SDL_SCANCODE_F10, plain(0x44)}, {SDL_SCANCODE_F11, plain(0x57)}, {SDL_SCANCODE_F12, plain(0x58)},
    {SDL_SCANCODE_PRINTSCREEN, kPrintScreen}, {SDL_SCANCODE_SCROLLLOCK, plain(0x46)},
    {SDL_SCANCODE_PAUSE, kPause},

    {SDL_SCANCODE_GRAVE, plain(0x29)},
    {SDL_SCANCODE_1, plain(0x02)}, {SDL_SCANCODE_2, plain(0x03)}, {SDL_SCANCODE_3, plain(0x04)},
    {SDL_SCANCODE_4, plain(0x05)}, {SDL_SCANCODE_5, plain(0x06)}, {SDL_SCANCODE_6, plain(0x07)},
    {SDL_SCANCODE_7, plain(0x08)}, {SDL_SCANCODE_8, plain(0x09)}, {SDL_SCANCODE_9, plain(0x0A)},
    {SDL_SCANCODE_0, plain(0x0B)}, {SDL_SCANCODE_MINUS, plain(0x0C)}, {SDL_SCANCODE_EQUALS, plain(0x0D)},
    {SDL_SCANCODE_BACKSPACE, plain(0x0E)},

    {SDL_SCANCODE_TAB, plain(0x0F)},
    {SDL_SCANCODE_Q, plain(0x10)}, {SDL_SCANCODE_W, plain(0x11)}, {SDL_SCANCODE_E, plain(0x12)},
    {SDL_SCANCODE_R, plain(0x13)}, {SDL_SCANCODE_T, plain(0x14)}, {SDL_SCANCODE_Y, plain(0x15)},
    {SDL_SCANCODE_U, plain(0x16)}, {SDL_SCANCODE_I, plain(0x17)}, {SDL_SCANCODE_O, plain(0x18)},
    {SDL_SCANCODE_P, plain(0x19)}, {SDL_SCANCODE_LEFTBRACKET, plain(0x1A)},
    {SDL_SCANCODE_RIGHTBRACKET, plain(0x1B)}, {SDL_SCANCODE_RETURN, plain(0x1C)},

    {SDL_SCANCODE_CAPSLOCK, plain(0x3A)},
    {SDL_SCANCODE_A, plain(0x1E)}, {SDL_SCANCODE_S, plain(0x1F)}, {SDL_SCANCODE_D, plain(0x20)},
    {SDL_SCANCODE_F, plain(0x21)}, {SDL_SCANCODE_G, plain(0x22)}, {SDL_SCANCODE_H, plain(0x23)},
    {SDL_SCANCODE_J, plain(0x24)}, {SDL_SCANCODE_K, plain(0x25)}, {SDL_SCANCODE_L, plain(0x26)},
    {SDL_SCANCODE_SEMICOLON, plain(0x27)}, {SDL_SCANCODE_APOSTROPHE, plain(0x28)},
    {SDL_SCANCODE_BACKSLASH, plain(0x2B)}, {SDL_SCANCODE_NONUSHASH, plain(0x2B)},

    {SDL_SCANCODE_LSHIFT, plain(0x2A)}, {SDL_SCANCODE_NONUSBACKSLASH, plain(0x56)},
    {SDL_SCANCODE_Z, plain(0x2C)}, {SDL_SCANCODE_X, plain(0x2D)}, {SDL_SCANCODE_C, plain(0x2E)},
    {SDL_SCANCODE_V, plain(0x2F)}, {SDL_SCANCODE_B, plain(0x30)}, {SDL_SCANCODE_N, plain(0x31)},
    {SDL_SCANCODE_M, plain(0x32)}, {SDL_SCANCODE_COMMA, plain(0x33)}, {SDL_SCANCODE_PERIOD, plain(0x34)},
    {SDL_SCANCODE_SLASH, plain(0x35)}, {SDL_SCANCODE_RSHIFT, plain(0x36)},

    {SDL_SCANCODE_LCTRL, plain(0x1D)}, {SDL_SCANCODE_LGUI, grey(0x5B)}, {SDL_SCANCODE_LALT, plain(0x38)},
    {SDL_SCANCODE_SPACE, plain(0x39)}, {SDL_SCANCODE_RALT, grey(0x38)}, {SDL_SCANCODE_RGUI, grey(0x5C)},
    {SDL_SCANCODE_APPLICATION, grey(0x5D)}, {SDL_SCANCODE_RCTRL, grey(0x1D)},

    // The grey block between the main keys and the keypad.
    {SDL_SCANCODE_INSERT, grey(0x52)}, {SDL_SCANCODE_HOME, grey(0x47)}, {SDL_SCANCODE_PAGEUP, grey(0x49)},
    {SDL_SCANCODE_DELETE, grey(0x53)}, {SDL_SCANCODE_END, grey(0x4F)},  {SDL_SCANCODE_PAGEDOWN, grey(0x51)},
    {SDL_SCANCODE_UP, grey(0x48)},     {SDL_SCANCODE_LEFT, grey(0x4B)}, {SDL_SCANCODE_DOWN, grey(0x50)},
    {SDL_SCANCODE_RIGHT, grey(0x4D)},

    // The keypad.
    {SDL_SCANCODE_NUMLOCKCLEAR, plain(0x45)}, {SDL_SCANCODE_KP_DIVIDE, grey(0x35)},
    {SDL_SCANCODE_KP_MULTIPLY, plain(0x37)},  {SDL_SCANCODE_KP_MINUS, plain(0x4A)},
    {SDL_SCANCODE_KP_7, plain(0x47)}, {SDL_SCANCODE_KP_8, plain(0x48)}, {SDL_SCANCODE_KP_9, plain(0x49)},
    {SDL_SCANCODE_KP_PLUS, plain(0x4E)},
    {SDL_SCANCODE_KP_4, plain(0x4B)}, {SDL_SCANCODE_KP_5, plain(0x4C)}, {SDL_SCANCODE_KP_6, plain(0x4D)},
    {SDL_SCANCODE_KP_1, plain(0x4F)}, {SDL_SCANCODE_KP_2, plain(0x50)}, {SDL_SCANCODE_KP_3, plain(0x51)},
    {SDL_SCANCODE_KP_ENTER, grey(0x1C)},
    {SDL_SCANCODE_KP_0, plain(0x52)}, {SDL_SCANCODE_KP_PERIOD, plain(0x53)},
};

// Indexed by SDL scancode; make 0 marks a key the PC keyboard lacks.
constexpr auto kTable = [] {
  std::array<ScanKey, SDL_NUM_SCANCODES> table{};
  for (const Entry& e : kKeys) table[e.scancode] = e.key;
  return table;
}();

}  // namespace

std::optional<ScanKey> scan_key_for(SDL_Scancode scancode) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return std::nullopt;
  const ScanKey key = kTable[scancode];
  if (key.make == 0) return std::nullopt;
  return key;
}

}  // namespace pc::host
