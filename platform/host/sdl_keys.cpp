#include "platform/host/sdl_keys.h"

#include "platform/host/key_codes.h"

namespace pc::host {

// SDL numbers its scancodes by the USB usages of the keys.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_ESCAPE == 0x29 && SDL_SCANCODE_NONUSHASH == 0x32 &&
              SDL_SCANCODE_UP == 0x52 && SDL_SCANCODE_KP_0 == 0x62 && SDL_SCANCODE_APPLICATION == 0x65 &&
              SDL_SCANCODE_LCTRL == 0xE0 && SDL_SCANCODE_RGUI == 0xE7);

std::optional<ScanKey> scan_key_for(SDL_Scancode scancode) { return scan_key_for_usage(scancode); }

}  // namespace pc::host
