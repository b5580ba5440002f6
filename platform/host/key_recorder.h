// --record-keys: every key event as it reached the emulated keyboard, on the
// emulated clock, written as a key script that replays the session.
//
// A live key event falls between two milliseconds of the machine's clock, so
// the script's waits carry as many decimals as the nanoseconds need. The
// headless runner hands each event to the keyboard at the first service
// point at or after its time, which is where the live host handed it over:
// the replay presents the same frames at the same emulated times.
//
// The script is the save of a session, so it is written as it goes: into
// the output's temporary (output_file.h), flushed to the disk about once a
// second, and put under its name when the run ends. A run killed outright
// (or a power cut) leaves the temporary, holding the session up to about a
// second before; the next recording into that folder names it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/host/output_file.h"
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

// The lines of a key script, written in the order of the clock and at
// equal times a `halt`, then a `check`, then key events; each wait is
// written with the line it leads to. Text written so is the start of the
// whole script's text, whatever comes later.
struct ScriptLines {
  Nanoseconds at = 0;  // the time the lines written so far reach
  std::size_t events = 0, checks = 0;  // how many of each are written
  bool halt = false;                   // whether `halt` is written

  // Appends the lines of everything due before `until`, or with `all` of
  // every key event and whatever else is due by `until`.
  void write(std::string& text, const std::vector<KeyEvent>& events, const std::vector<ScreenCheck>& checks,
             std::optional<Nanoseconds> halts_from, Nanoseconds until, bool all);
  void wait_until(std::string& text, Nanoseconds until);
};

class KeyRecorder {
 public:
  KeyRecorder() = default;
  KeyRecorder(const KeyRecorder&) = delete;
  KeyRecorder& operator=(const KeyRecorder&) = delete;

  // Starts a recording for `path`: checks, without touching what is there,
  // that a file can be written there (check_output), and where the file is
  // one (or none is there yet) starts writing its temporary; a device or a
  // FIFO takes the whole script at the end; an empty `path` keeps it in
  // memory only (text()). Returns an empty string or what went wrong.
  std::string start(const std::filesystem::path& path, std::string header);
  void note(const KeyEvent& event) {
    written_before(event.at);
    events_.push_back(event);
  }
  void note_check(const ScreenCheck& check) {
    written_before(check.at);
    checks_.push_back(check);
  }
  // The machine halts programs that wait for an interrupt from `at` on
  // (Machine::set_halting): the first time only.
  void note_halting(Nanoseconds at) {
    if (halts_from_) return;
    written_before(at);
    halts_from_ = at;
  }
  // Writes the lines due before `now` into the temporary if a second or
  // more has passed since it last did (on the computer's clock): all that
  // a run killed now loses. With `sync`, onto the disk too (what a power
  // cut would lose); a live host leaves that to sync(), when it is about
  // to sleep anyway, since the disk may take milliseconds.
  void save(Nanoseconds now, bool sync);
  void save_now(Nanoseconds now, bool sync);  // the same, whenever it last did
  // Puts what was saved onto the disk, if anything is not yet.
  void sync();
  std::optional<Nanoseconds> halts_from() const { return halts_from_; }
  // The script so far, ending at `end` (with `off` if the machine was
  // switched off there).
  std::string text(Nanoseconds end, bool switched_off) const {
    return key_script_text(header_, events_, end, switched_off, checks_, halts_from_);
  }
  // Writes the script through a temporary file.
  std::string finish(Nanoseconds end, bool switched_off);
  // Throws the recording away: what is under the name stays as it was.
  void abandon() { file_.abandon(); }
  const std::filesystem::path& path() const { return path_; }

  // Forgets the key events and checks (the session is played again).
  void forget() {
    events_.clear();
    checks_.clear();
    halts_from_.reset();
    rewrite_ = true;
  }
  // Forgets the key events from `at` on and the checks after it (the
  // session goes on again from a moment kept at `at`, where the frame of
  // that moment had been checked and its keys were not handed over yet).
  void forget_from(Nanoseconds at) {
    std::erase_if(events_, [&](const KeyEvent& e) { return e.at >= at; });
    std::erase_if(checks_, [&](const ScreenCheck& c) { return c.at > at; });
    if (halts_from_ >= at) halts_from_.reset();
    rewrite_ = true;
  }
  const std::vector<KeyEvent>& events() const { return events_; }
  const std::vector<ScreenCheck>& checks() const { return checks_; }

 private:
  std::filesystem::path path_;
  std::string header_;
  std::vector<KeyEvent> events_;
  std::vector<ScreenCheck> checks_;
  std::optional<Nanoseconds> halts_from_;

  // Written as it goes: the temporary, what it holds, and when it was last
  // flushed. A rewind takes lines back: the file is written anew.
  void written_before(Nanoseconds at) {
    if (at < written_until_) rewrite_ = true;
  }
  bool write_lines(Nanoseconds until, bool all);
  OutputFile file_;
  ScriptLines lines_;
  Nanoseconds written_until_ = 0;  // everything due before this is in the file
  bool rewrite_ = false;
  std::chrono::steady_clock::time_point saved_{};
  bool unsynced_ = false;  // saved, not yet on the disk
};

// Hands a key event to the keyboard at `now`, and notes it in `recorder`
// (null: none) if the keyboard took it: a press of a key already down or a
// release of one already up changes nothing and is not a key event.
void send_key(Keyboard& keyboard, bool down, ScanKey key, Nanoseconds now, KeyRecorder* recorder);

}  // namespace pc::host
