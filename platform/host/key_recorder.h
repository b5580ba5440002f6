// --record-keys: every key event as it reached the emulated keyboard, on the
// emulated clock, written as a key script that replays the session.
//
// A live key event falls between two milliseconds of the machine's clock, so
// the script's waits carry as many decimals as the nanoseconds need. The
// headless runner hands each event to the keyboard at the first service
// point at or after its time, which is where the live host handed it over:
// the replay presents the same frames at the same emulated times.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace pc::host {

struct KeyEvent {
  Nanoseconds at = 0;
  bool down = true;
  ScanKey key;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Milliseconds as a key script writes them: as many decimals as `ns` needs
// and no more ("1500", "0.25", "12.000001").
std::string milliseconds_text(Nanoseconds ns);

// The comment line at the top of a recorded script: the program and its
// version, and the data folder that the program saw, with each of the
// program's data files (`data_files`, found in any case as the program finds
// them) and its size and CRC-32. Other files of the folder are not the
// program's and are left alone.
std::string session_header(const std::string& program, const std::string& version,
                           const std::filesystem::path& data_dir, const std::vector<std::string>& data_files);

// What the screen showed at the start of a frame, and the frames shown
// since the check before (FramesCrc): a `check` line.
struct ScreenCheck {
  Nanoseconds at = 0;
  std::uint32_t crc = 0;
  std::optional<std::uint32_t> frames{};
  friend bool operator==(const ScreenCheck&, const ScreenCheck&) = default;
};

// The key script of `events` and `checks` (each in the order of the clock),
// from time 0 to `end`, and there `off` if the host switched the machine
// off: the replay then ends at the same point, where a program that ended
// by itself ends its replay by itself. A check comes before the key events
// of its moment, as the frame is shown before the keys of its service point
// are handed over. `halt` stands at `halts_from`, if the machine halted
// programs from then on.
std::string key_script_text(const std::string& header, const std::vector<KeyEvent>& events, Nanoseconds end,
                            bool switched_off, const std::vector<ScreenCheck>& checks = {},
                            std::optional<Nanoseconds> halts_from = {});

class KeyRecorder {
 public:
  // Starts a recording for `path`: checks, without touching what is there,
  // that a file can be written there (check_output). Returns an empty string
  // or what went wrong.
  std::string start(const std::filesystem::path& path, std::string header);
  void note(const KeyEvent& event) { events_.push_back(event); }
  void note_check(const ScreenCheck& check) { checks_.push_back(check); }
  // The machine halts programs that wait for an interrupt from `at` on
  // (Machine::set_halting): the first time only.
  void note_halting(Nanoseconds at) {
    if (!halts_from_) halts_from_ = at;
  }
  std::optional<Nanoseconds> halts_from() const { return halts_from_; }
  // The script so far, ending at `end` (with `off` if the machine was
  // switched off there).
  std::string text(Nanoseconds end, bool switched_off) const {
    return key_script_text(header_, events_, end, switched_off, checks_, halts_from_);
  }
  // Writes the script through a temporary file.
  std::string finish(Nanoseconds end, bool switched_off);

  // Forgets the key events and checks (the session is played again).
  void forget() {
    events_.clear();
    checks_.clear();
    halts_from_.reset();
  }
  // Forgets the key events from `at` on and the checks after it (the
  // session goes on again from a moment kept at `at`, where the frame of
  // that moment had been checked and its keys were not handed over yet).
  void forget_from(Nanoseconds at) {
    std::erase_if(events_, [&](const KeyEvent& e) { return e.at >= at; });
    std::erase_if(checks_, [&](const ScreenCheck& c) { return c.at > at; });
    if (halts_from_ >= at) halts_from_.reset();
  }
  const std::vector<KeyEvent>& events() const { return events_; }
  const std::vector<ScreenCheck>& checks() const { return checks_; }

 private:
  std::filesystem::path path_;
  std::string header_;
  std::vector<KeyEvent> events_;
  std::vector<ScreenCheck> checks_;
  std::optional<Nanoseconds> halts_from_;
};

// Hands a key event to the keyboard at `now`, and notes it in `recorder`
// (null: none) if the keyboard took it: a press of a key already down or a
// release of one already up changes nothing and is not a key event.
void send_key(Keyboard& keyboard, bool down, ScanKey key, Nanoseconds now, KeyRecorder* recorder);

}  // namespace pc::host
