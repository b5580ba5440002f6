/*
 * Turns SDL events into calls on the session, and keeps the open controllers in a map keyed by
 * SDL's instance id. An event goes through handle, whose result tells the caller whether it was
 * consumed or is still to be dealt with. Controller events update the state stored for that
 * controller, and the whole state is then passed on, not just the change. Controllers enter the
 * map only through added events, so events from an id not in it are dropped.
 */
#include "platform/host/window_input.h"

#include <algorithm>
#include <optional>

#include "platform/host/session.h"

namespace pc::host {
namespace {

// SDL numbers its scancodes by the USB usages of the keys, which the
// session's key table is by.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_ESCAPE == 0x29 && SDL_SCANCODE_NONUSHASH == 0x32 &&
              SDL_SCANCODE_UP == 0x52 && SDL_SCANCODE_KP_0 == 0x62 && SDL_SCANCODE_APPLICATION == 0x65 &&
              SDL_SCANCODE_LCTRL == 0xE0 && SDL_SCANCODE_RGUI == 0xE7);

// SDL's controller buttons as the standard layout's.
std::optional<PadButton> pad_button(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return PadButton::south;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::east;
    case SDL_CONTROLLER_BUTTON_X: return PadButton::west;
    case SDL_CONTROLLER_BUTTON_Y: return PadButton::north;
    case SDL_CONTROLLER_BUTTON_BACK: return PadButton::back;
    case SDL_CONTROLLER_BUTTON_GUIDE: return PadButton::guide;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return PadButton::left_stick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return PadButton::right_stick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadButton::left_shoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadButton::right_shoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::dpad_up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::dpad_down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::dpad_left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::dpad_right;
    // Buttons without a counterpart here end up ignored: pad_event returns before it reports
    // anything.
    default: return std::nullopt;
  }
}

}  // namespace

// May run twice, as the window calls it before SDL_Quit and the destructor calls it again.
// Emptying the map and clearing the flag leave the second call nothing to do.
void WindowInput::close() {
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
  pads_.clear();
  if (pads_started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  pads_started_ = false;
}

// The flag records success only, so that close quits the subsystem just when it was started.
void WindowInput::start_controllers() { pads_started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0; }

bool WindowInput::handle(const SDL_Event& event, Session& session) {
  switch (event.type) {
    case SDL_QUIT: session.close(); return true;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) session.close();
      else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) focus_lost(session);
      else return false;
      // Other window events return false above, so the window still sees size changes and
      // exposures.
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const std::uint16_t mod = event.key.keysym.mod;
      session.key(event.key.keysym.scancode, event.type == SDL_KEYDOWN, event.key.repeat != 0,
                  {.alt = (mod & KMOD_ALT) != 0, .ctrl = (mod & KMOD_CTRL) != 0});
      return true;
    }
    // Here `which` is a device index; in the other controller events it is the instance id.
    case SDL_CONTROLLERDEVICEADDED: pad_added(event.cdevice.which); return true;
    case SDL_CONTROLLERDEVICEREMOVED: pad_removed(event.cdevice.which, session); return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: pad_event(event.cbutton.which, event, session); return true;
    case SDL_CONTROLLERAXISMOTION: pad_event(event.caxis.which, event, session); return true;
    default: return false;
  }
}

// Everything held goes up with the focus, the controllers' controls too: no
// event would say when they were let go.
void WindowInput::focus_lost(Session& session) {
  // The controllers stay open, but their next event starts from a blank state instead of reporting
  // old buttons as still held.
  for (auto& [id, pad] : pads_) pad.state = {};
  session.focus_lost();
}

void WindowInput::pad_added(int device_index) {
  SDL_GameController* controller = SDL_GameControllerOpen(device_index);
  if (!controller) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  // SDL counts the opens of a controller, so this close gives back only the extra one.
  if (!pads_.emplace(id, Pad{controller, {}}).second) SDL_GameControllerClose(controller);  // known already
}

void WindowInput::pad_removed(SDL_JoystickID id, Session& session) {
  const auto it = pads_.find(id);
  if (it == pads_.end()) return;
  SDL_GameControllerClose(it->second.controller);
  pads_.erase(it);
  session.pad_gone(id);
}

void WindowInput::pad_event(SDL_JoystickID id, const SDL_Event& event, Session& session) {
  const auto it = pads_.find(id);
  if (it == pads_.end()) return;
  PadState& state = it->second.state;
  if (event.type == SDL_CONTROLLERAXISMOTION) {
    // The axis runs from -32768 to 32767: the lowest value would give about -1.00003 and is held
    // at -1.0, while 32767 gives exactly 1.0.
    const double value = std::max(event.caxis.value / 32767.0, -1.0);
    if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) state.stick_x = value;
    else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) state.stick_y = value;
    else return;
  } else if (const auto button = pad_button(event.cbutton.button)) {
    state.buttons[int(*button)] = event.type == SDL_CONTROLLERBUTTONDOWN;
  } else {
    // Nothing changed in the state, so the session is not called.
    return;
  }
  session.pad(id, state);
}

}  // namespace pc::host
