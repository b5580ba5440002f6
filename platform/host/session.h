// A session: one run of a program on the emulated PC, and everything a host
// does around it, the same for the window, the headless runner and the page.
//
// The session is the machine's Host. It owns the queue of the host's input
// and hands it to the PC keyboard at service points; the hotkeys and what
// they do; the key script (the whole input of a headless run, or a demo
// before the keyboard takes over); pause and speed; the recordings, finished
// however the run ends; the screenshots and their names; and the reasons a
// run stops. A host (a Frontend) only gathers its raw events with their
// time, shows the picture it is given, sleeps, and says that it was closed.
//
// Key changes reach the keyboard at service points, one change of a key per
// service point: a key that went down and up between two looks of the host
// still reaches the program as a press of a millisecond, in every host. The
// emulated time of the service point is the event's time, which
// --record-keys writes down and a headless replay hands it over at again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/host/capture.h"
#include "platform/host/clip.h"
#include "platform/host/crc32.h"
#include "platform/host/exit_status.h"
#include "platform/host/frame_recording.h"
#include "platform/host/hotkeys.h"
#include "platform/host/key_recorder.h"
#include "platform/host/pad_keys.h"
#include "platform/host/program_info.h"
#include "platform/host/script_player.h"
#include "platform/machine.h"

namespace pc::host {

class Session;

// What a host is to the session: where its input comes from and where the
// picture goes.
class Frontend {
 public:
  virtual ~Frontend() = default;

  // The host clock, in nanoseconds.
  virtual Nanoseconds clock() const = 0;
  // Hands the host's events since the last call to the session (key, pad,
  // focus_lost, close). The session calls it about once a millisecond.
  virtual void gather(Session& session) = 0;
  // Sleeps until the host clock reaches `until` or an event comes, which it
  // hands to the session as gather() does.
  virtual void sleep_until(Session& session, Nanoseconds until) = 0;
  // The longest the session sleeps in one call: a host that has signals to
  // look for (Ctrl+C) wakes every so often.
  virtual Nanoseconds sleep_slice() const { return 10'000'000; }

  // How the frontend lays out a 32-bit pixel.
  virtual PixelOrder pixel_order() const { return PixelOrder::argb; }
  // Whether a frame is wanted now: a frontend may pass frames over (no more
  // than its display shows); their changes wait for the next one shown.
  virtual bool wants_frame() { return true; }
  // The picture as it is now, the whole 320 x 200 of it, of which `changed`
  // is new since the last call.
  virtual void show(std::span<const std::uint32_t, kScreenBytes> picture, Area changed) = 0;
  // The line that says what the session does (the window's title).
  virtual void show_status(const std::string& text) = 0;

  virtual void toggle_fullscreen() {}
  // Puts the screen as shown under `name` (the window writes a PNG file,
  // the page offers it as a download). Returns an empty string or what went wrong.
  virtual std::string save_screenshot(const std::string& name, const Screen& screen) = 0;
  // Whether a screenshot named so exists already (it is not replaced).
  virtual bool screenshot_exists(const std::string& name) const;
  // Puts a file the session made (a clip) under `name`: a file in the
  // current folder, or the page's download. Returns an empty string or what went wrong.
  virtual std::string save_file(const std::string& name, std::span<const std::uint8_t> bytes);
};

struct SessionSetup {
  ProgramInfo program;
  // Null: headless, in virtual time, the key script its whole input.
  Frontend* frontend = nullptr;
  // A real-time host in virtual time (the page running a key script):
  // the frontend shows the picture and gets its turns, its input counts not.
  bool virtual_time = false;
  // Headless: what drives the run; live: a demo played first.
  std::optional<KeyScript> script{};
  // Or the same read as it is played (not for a resume).
  std::unique_ptr<ScriptReader> reader{};
  std::string script_name{};  // as messages name it
  // Live: the script is a session to go on with, run in virtual time as
  // fast as the host allows before the keyboard takes over.
  bool resume = false;
  // A screen that differs from a check of the script is reported at the
  // end instead of stopping the run.
  bool no_check = false;
  double speed = 1;  // live: multiple of the PC's own speed; 0: as fast as the host allows
  ShotWriter write_shot{};  // where the script's shots go (native hosts: write_shot_file)
};

class Session : public Host {
 public:
  // Emulated time between two checks of the screen in a key recording.
  static constexpr Nanoseconds kCheckInterval = 1'000'000'000;
  // Emulated time between two looks at the host's events.
  static constexpr Nanoseconds kServiceInterval = 1'000'000;
  // How far one step of a rewind goes back, in emulated time, and how long
  // the picture of each step stands before the next (host time).
  static constexpr Nanoseconds kRewindStep = 250'000'000;
  static constexpr Nanoseconds kRewindShow = 60'000'000;
  // A live run keeps a moment to go back to about every two seconds of
  // emulated time, and at most this many (about 1 MiB each, 1.6 MiB with a
  // GIF recording), thinned as they age: a rewind plays on from the last
  // one before where it goes.
  static constexpr Nanoseconds kCheckpointInterval = 2'000'000'000;
  static constexpr std::size_t kCheckpoints = 30;
  // How long the status shows a new speed.
  static constexpr Nanoseconds kNoteTime = 2'000'000'000;
  // After a headless script's last command the program has this long to end.
  static constexpr Nanoseconds kGrace = 1'000'000'000;

  explicit Session(SessionSetup setup);
  // Headless: `script` is the whole input, its shots files.
  Session(KeyScript script, std::string program_name)
      : Session({.program = {.name = std::move(program_name)},
                 .script = std::move(script),
                 .write_shot = write_shot_file}) {}

  // Every frame presented also goes to `recording`, every key event to
  // `keys` (null: none); the session finishes both when the run ends.
  void record_frames(FrameRecording* recording) { frames_ = recording; }
  void record_keys(KeyRecorder* keys) { keys_ = keys ? keys : &history_; }

  // Runs the program on the machine until it ends or the session stops it,
  // then finishes the recordings; returns the process status.
  int run();

  // The process ends while the run is under way (exit() from below the
  // session): the recordings end at the emulated time where it stood, the
  // key script with `off`.
  void end_at_exit();

  // Observes every frame presented (tests, the page's drawing of a script).
  std::function<void(const Screen&, std::uint64_t frame)> on_frame;

  // --- the host's raw input, as a frontend hands it over ---
  // A key of the host keyboard by its USB HID usage; `repeat` for the
  // computer's own key repeat, which the PC keyboard does its own of.
  // True if the key is the session's: a key of the PC or a hotkey.
  bool key(int usage, bool down, bool repeat, Modifiers held);
  // The controls of the controller `id` now; gone: unplugged.
  void pad(int id, const PadState& state);
  void pad_gone(int id);
  // The host lost the focus: everything held goes up (no event would say when).
  void focus_lost();
  // The window closed, or the page asked the PC off: it is switched off at
  // the next service point.
  void close() { closing_ = true; }
  // A failure of the host that ends the run (a renderer lost).
  void fail(const std::string& message);

  // Calls `action` at the first service point at or after emulated time
  // `at` (scripted timelines: the tests feed host events at set moments).
  void call_at(Nanoseconds at, std::function<void()> action);

  // Plays the session again from power-on to now, in virtual time, with the
  // recordings begun again (at the next service point): a recording started
  // afresh holds the whole session.
  void replay_from_power_on() { replay_requested_ = true; }

  void command(HostCommand command);
  bool paused() const { return paused_; }
  double speed() const { return speed_; }  // 0: max
  const std::string& name() const { return program_.name; }

  // Host.
  void present(const Screen& screen, std::uint64_t frame) override;
  Nanoseconds service(Machine& machine, Nanoseconds now) override;
  double real_time_speed() const override { return live() && !resuming() ? speed_ : 0; }
  Nanoseconds host_clock() const override { return frontend_ ? frontend_->clock() : 0; }
  void wait(Nanoseconds duration) override;
  Nanoseconds halted(Machine& machine, Nanoseconds now, Nanoseconds until) override;
  // The PC's time now: its clock, or while its program is halted in a live
  // run, the time that has passed since on the host's clock.
  Nanoseconds pc_time() const;

 private:
  bool live() const { return frontend_ && !virtual_time_; }
  bool resuming() const { return resume_ && player_; }
  void feed_clip(const Screen& screen, Nanoseconds at);
  // The host ended the run while a demo or a resumed session still played.
  bool cut_short() const;
  void check_screen(const Screen& screen, Nanoseconds at);
  void note_frame(const Screen& screen, Nanoseconds at);
  void verify(const ScriptEvent& check, const Screen& screen, Nanoseconds at);
  void stop_if_asked();
  void keep_checkpoint(Machine& machine, Nanoseconds now);
  [[noreturn]] void rewind_step(Nanoseconds now);
  void replay_to(Nanoseconds target, const Machine::Moment* from = nullptr);
  void back_from_rewind(Machine& machine, Nanoseconds now);
  void ask_rewind(int usage);
  void show_changes(const Screen& screen);
  void gather(bool now);
  void hold_while_paused();
  void update_keys();
  void hand_over(Machine& machine, Nanoseconds now);
  void show_status();
  void expire_note();
  void screenshot();
  void clip();
  std::string save_clip(const std::string& file);
  std::string free_name(std::string (*name_of)(const std::string&, int), int& next) const;
  [[noreturn]] void stop(ExitStatus status);

  ProgramInfo program_;
  Frontend* frontend_;
  bool virtual_time_;
  double speed_;
  std::optional<ScriptPlayer> player_;
  bool demo_;  // the script is a demo, after which the keyboard takes over
  bool resume_;
  std::string script_name_;
  // The script's checks, verified at the frames of their times, and the
  // first that differed (with --no-check the run goes on).
  std::vector<ScriptEvent> checks_;
  std::size_t next_check_ = 0;
  bool no_check_;
  std::string mismatch_;
  // The last check written into the key recording.
  std::optional<Nanoseconds> last_check_;
  // The frames shown since the last check written, and since the script's
  // last check verified; counted where either is wanted (the script has
  // checks of the frames). Unknown: the next frame is looked at whole.
  FramesCrc recorded_frames_, verified_frames_;
  bool frame_checks_ = false;
  bool frame_known_ = false;
  bool verified_counted_ = true;  // every frame since the last check verified is in verified_frames_
  FrameRecording* frames_ = nullptr;
  // The key events since power-on: into --record-keys, or kept here, since
  // a rewind plays them again.
  KeyRecorder history_;
  KeyRecorder* keys_ = &history_;
  bool recording_keys() const { return keys_ != &history_; }
  Machine* machine_ = nullptr;

  // The host keys held (hotkeys apart) and the hotkeys whose release is
  // the host's too; the controllers' controls; the PC keys they hold and
  // the changes not yet handed to the keyboard.
  std::vector<int> keys_down_;
  std::vector<int> swallowed_;
  std::map<int, PadState> pads_;
  std::vector<ScanKey> held_;
  std::vector<KeyChange> pending_;

  bool closing_ = false;
  bool stopped_by_host_ = false;  // closed, a signal, a failure of the host: not the program, not the script
  std::optional<ExitStatus> failed_;
  bool paused_ = false;
  std::optional<Nanoseconds> advance_to_;  // a frame advance runs to this emulated time, then pauses again
  // A rewind: its key while held, the moment gone back to (the run starts
  // again and plays its key events up to there), and whether the replay to
  // it is under way.
  std::optional<int> rewind_key_;
  bool rewind_asked_ = false;  // pressed, its first step not taken yet (a tap takes one)
  bool paused_after_rewind_ = false;  // asked while paused: paused again where it goes back to
  std::optional<Nanoseconds> rewind_to_;
  bool rewinding_ = false;
  bool replay_requested_ = false;
  std::vector<ScanKey> rewind_keys_down_;  // the PC keys down at the moment gone back to
  // The moments of this run kept to go back to, in the order of the clock,
  // each with the moment of the frame recording, if there is one.
  struct Checkpoint {
    Machine::Moment machine;
    std::unique_ptr<FrameRecording::Mark> frames;
    FramesCrc recorded_frames, verified_frames;
  };
  std::vector<std::unique_ptr<Checkpoint>> checkpoints_;
  std::string note_;            // shown in the status for a moment
  Nanoseconds note_until_ = 0;  // host clock
  Nanoseconds last_gather_ = 0;  // host clock
  int next_screenshot_ = 1;
  // The last seconds shown, for a clip at any moment: live sessions and
  // scripts that take clips have one.
  std::unique_ptr<ClipRecorder> clip_;
  int next_clip_ = 1;
  std::multimap<Nanoseconds, std::function<void()>> calls_;
  // The next time the session is due at, but for its looks at the host's events.
  Nanoseconds scheduled_ = 0;
  // A halt of the program that a live run sleeps through: when it began,
  // on the PC's clock and the host's, and the host time paused since.
  struct Waiting {
    Nanoseconds at, host_from, paused;
    std::optional<Nanoseconds> paused_at;  // host clock, while paused now
    double speed;
  };
  std::optional<Waiting> waiting_;

  // The picture handed to the frontend and what changed since.
  std::vector<std::uint32_t> picture_ = std::vector<std::uint32_t>(kScreenBytes);
  ScreenChanges changes_;
  bool have_picture_ = false;
};

// Checks the program's data files in `dir` and makes it the program's
// current directory; false, with the messages on standard error, if any is
// wrong (`remedy` says how to give them).
bool use_data_folder(const ProgramInfo& program, const std::filesystem::path& dir, const std::string& remedy);

// The host's line for a run that ended with `status`, if it needs one.
void report_end(const ProgramInfo& program, int status);

// A recorded script's data files (its header) that differ from those in
// `dir`, in one line naming each, as the replay is about to start; empty
// when they are the same or the script names none.
std::string other_data_files(const KeyScript& script, const std::string& script_name, const ProgramInfo& program,
                             const std::filesystem::path& dir);

}  // namespace pc::host
