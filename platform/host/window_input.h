// The window's input: SDL's keyboard, game-controller and window events as
// the session's raw input.
#pragma once

#include <SDL.h>

#include <map>

#include "platform/host/pad_keys.h"

namespace pc::host {

class Session;

class WindowInput {
 public:
  WindowInput() = default;
  WindowInput(const WindowInput&) = delete;
  WindowInput& operator=(const WindowInput&) = delete;
  ~WindowInput() { close(); }
  // Closes the controllers (before SDL quits).
  void close();

  // Starts SDL's controller support; without it the keyboard still works.
  void start_controllers();
  // Hands `event` to the session if it is input (a key, a controller, the
  // focus lost, the window closed); false if it is not.
  bool handle(const SDL_Event& event, Session& session);

 private:
  void focus_lost(Session& session);
  void pad_added(int device_index);
  void pad_removed(SDL_JoystickID id, Session& session);
  void pad_event(SDL_JoystickID id, const SDL_Event& event, Session& session);

  struct Pad {
    SDL_GameController* controller;
    PadState state;
  };
  std::map<SDL_JoystickID, Pad> pads_;
  bool pads_started_ = false;
};

}  // namespace pc::host
