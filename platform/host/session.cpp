#include "platform/host/session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/dos_files.h"
#include "platform/host/crc32.h"
#include "platform/host/data_check.h"
#include "platform/host/key_codes.h"
#include "platform/host/printable.h"
#include "platform/host/speed_steps.h"
#include "platform/host/stop_signals.h"
#include "platform/machine.h"

namespace pc::host {
namespace {

// USB HID usages of the modifier keys that hotkeys are made with.
constexpr int kLeftCtrl = 0xE0, kLeftAlt = 0xE2, kRightCtrl = 0xE4, kRightAlt = 0xE6;

template <typename T>
bool contains(const std::vector<T>& v, const T& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}
template <typename T>
bool erase_one(std::vector<T>& v, const T& x) {
  const auto it = std::find(v.begin(), v.end(), x);
  if (it == v.end()) return false;
  v.erase(it);
  return true;
}

// The session under way, for an exit that comes from below it: the X
// library ends the process when its connection to the display breaks (the
// window destroyed from outside, the server gone). The recordings are then
// finished where the run stood.
Session* running = nullptr;

void finish_at_exit() {
  if (running) running->end_at_exit();
}

}  // namespace

bool Frontend::screenshot_exists(const std::string& name) const {
  std::error_code ec;
  return std::filesystem::exists(name, ec);
}

std::string Frontend::save_file(const std::string& name, std::span<const std::uint8_t> bytes) {
  return write_bytes(name, bytes);
}

Session::Session(SessionSetup setup)
    : program_(std::move(setup.program)), frontend_(setup.frontend), virtual_time_(setup.virtual_time),
      speed_(setup.speed), demo_(setup.frontend && !setup.virtual_time), resume_(setup.resume),
      script_name_(std::move(setup.script_name)), no_check_(setup.no_check) {
  // A live run may be clipped at any moment; a script's clip is fed from a
  // little before the script's first clip (feed_clip).
  if (live()) clip_ = std::make_unique<ClipRecorder>();
  if (setup.reader) {
    player_.emplace(std::move(setup.reader), program_.name, std::move(setup.write_shot));
  } else if (setup.script) {
    // A resumed session goes on where its recording switched the PC off.
    std::vector<ScriptEvent>& events = setup.script->events;
    if (resume_ && !events.empty() && events.back().kind == ScriptEvent::Kind::off) events.pop_back();
    player_.emplace(std::move(*setup.script), program_.name, std::move(setup.write_shot));
  } else {
    return;
  }
  player_->write_clip = [this](const std::string& file) { return save_clip(file); };
  player_->on_check = [this](const ScriptEvent& check) {
    checks_.push_back(check);
    frame_checks_ = frame_checks_ || check.frames;
  };
}

int Session::run() {
  Machine& m = machine();
  [[maybe_unused]] static const int registered = std::atexit(finish_at_exit);
  int status = 0;
  {
    running = this;
    const struct Ended {
      ~Ended() { running = nullptr; }
    } ended;
    status = m.run(program_.program, this);
    // A rewind switched the PC off to go back: it starts again.
    while (rewind_to_) {
      checkpoints_.clear();
      replay_to(*rewind_to_);
      rewind_to_.reset();
      status = m.run(program_.program, this);
    }
    checkpoints_.clear();
  }
  const Nanoseconds end = m.clock.now();
  // The checks of the end: the screen as the run left it.
  const Screen screen = m.screen();
  if (status != status_code(ExitStatus::check_failed)) {
    try {
      while (next_check_ < checks_.size() && checks_[next_check_].at <= end) verify(checks_[next_check_++], screen, end);
    } catch (const PowerOff& off) {
      status = off.status;
    }
  }
  if (!mismatch_.empty()) {
    std::fprintf(stderr, "%s\n", mismatch_.c_str());
    status = status_code(ExitStatus::check_failed);
  }
  // A demo or a resumed session that the host ended before it went live
  // added nothing to its script: the key recording is not written, and
  // what is under its name stays as it was (it may be that very script,
  // which a recording cut short there would replace by a part of it).
  if (recording_keys() && cut_short()) {
    keys_->abandon();
    if (!keys_->path().empty())
      std::fprintf(stderr, "%s: record-keys: the run ended before the session went live; %s is left as it was\n",
                   name().c_str(), printable(keys_->path().string()).c_str());
    keys_ = &history_;
  }
  if (recording_keys() && last_check_ != end)
    keys_->note_check({end, screen_crc32(screen), recorded_frames_.value()});
  // However the run ended, the recordings up to its end.
  if (frames_) {
    if (const std::string error = frames_->finish(end); !error.empty()) {
      std::fprintf(stderr, "%s: record: %s\n", name().c_str(), error.c_str());
      status = status_code(ExitStatus::output_failed);
    }
  }
  if (recording_keys()) {
    if (const std::string error = keys_->finish(end, m.switched_off()); !error.empty()) {
      std::fprintf(stderr, "%s: record-keys: %s\n", name().c_str(), error.c_str());
      status = status_code(ExitStatus::output_failed);
    }
  }
  return status;
}

void Session::end_at_exit() {
  running = nullptr;
  const Nanoseconds end = machine().clock.now();
  std::fprintf(stderr, "%s: the run ended from outside at %.3f s; the recordings end there\n", name().c_str(),
               double(end) / 1e9);
  if (frames_) frames_->finish(end);
  if (recording_keys() && cut_short()) keys_->abandon();
  else if (recording_keys()) keys_->finish(end, true);
}

bool Session::cut_short() const { return live() && player_ && !rewinding_ && stopped_by_host_; }

void Session::stop(ExitStatus status) { throw PowerOff{status_code(status)}; }

// A signal (Ctrl+C, SIGTERM) ends a live run as closing the window does; a
// headless run stops with the status of a process that the signal ended.
// Either way the recordings are finished.
void Session::stop_if_asked() {
  stopped_by_host_ = failed_.has_value() || StopSignals::received() || closing_;
  if (failed_) stop(*failed_);
  if (const int signal = StopSignals::received()) throw PowerOff{live() ? 0 : status_code(ExitStatus::signal) + signal};
  if (closing_) stop(ExitStatus::ok);
}

void Session::fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", name().c_str(), message.c_str());
  failed_ = ExitStatus::output_failed;
}

void Session::call_at(Nanoseconds at, std::function<void()> action) { calls_.emplace(at, std::move(action)); }

// The frame goes into the recording first, so that a signal seen here ends
// the run where a recorded `off` at this time ends its replay.
void Session::present(const Screen& screen, std::uint64_t frame) {
  if (frames_) {
    if (const std::string error = frames_->add(screen, frame_start(frame)); !error.empty()) {
      std::fprintf(stderr, "%s: record: %s\n", name().c_str(), error.c_str());
      stop(ExitStatus::output_failed);
    }
  }
  feed_clip(screen, frame_start(frame));
  if (on_frame) on_frame(screen, frame);
  check_screen(screen, frame_start(frame));
  stop_if_asked();
  if (!frontend_) return;
  // Only a frame that brings something new, and only when the frontend
  // wants one; the changes of a frame passed over wait for the next shown,
  // and only what the record names is converted.
  if (screen.changes && have_picture_) changes_.add(*screen.changes);
  else changes_.note_everything();
  if (have_picture_ && (changes_.none() || !frontend_->wants_frame())) return;
  show_changes(screen);
}

// Converts what changed since the picture last shown and hands it to the frontend.
void Session::show_changes(const Screen& screen) {
  const std::span<std::uint32_t, kScreenBytes> picture(picture_.data(), kScreenBytes);
  const Area area = update_frame(screen, changes_, picture, frontend_->pixel_order());
  changes_.clear();
  have_picture_ = true;
  if (!area.empty()) frontend_->show(picture, area);
}

Nanoseconds Session::service(Machine& machine, Nanoseconds now) {
  // First of all: a rewind that goes back to this moment goes on from here.
  keep_checkpoint(machine, now);
  const bool first = !machine_;
  machine_ = &machine;
  if (recording_keys()) keys_->save(now, !live());  // before anything at `now` is noted
  stop_if_asked();
  bool called = false;
  while (!calls_.empty() && calls_.begin()->first <= now) {
    const auto action = std::move(calls_.begin()->second);
    calls_.erase(calls_.begin());
    action();
    called = true;
  }
  if (advance_to_ && now >= *advance_to_) {
    // The frame advanced to has been presented: paused again.
    advance_to_.reset();
    paused_ = true;
  }
  if (frontend_) {
    gather(first || called);
    hold_while_paused();
  }
  Nanoseconds next = Keyboard::kNever;
  if (player_) {
    const Nanoseconds due = player_->play(machine, now, keys_);
    const Nanoseconds end = machine.power_on() + player_->end();
    if (!player_->finished()) {
      next = std::min(next, due);
    } else if (demo_) {
      // The demo has run out: the keyboard takes over, with what is held
      // now. A key that the demo left down stays down until it is pressed
      // and released (a script's last "down Esc" still ends the program).
      if (now >= end) {
        player_.reset();
        if (rewinding_) back_from_rewind(machine, now);
        update_keys();
      } else {
        next = std::min(next, end);
      }
    } else if (now >= end + kGrace) {
      std::fprintf(stderr, "%s: the key script ended at %.3f s and the program was still running; stopped it\n",
                   name().c_str(), double(player_->end()) / 1e9);
      stop(ExitStatus::script_exhausted);
    } else {
      next = std::min(next, end + kGrace);
    }
  }
  if (rewind_asked_ && !player_) rewind_step(now);
  // The host's input in charge, after a script if there was one: a program
  // that waits for an interrupt halts, and the recording says so from here.
  if (!player_ && !machine.halting()) {
    machine.set_halting(true);
    keys_->note_halting(now);
  }
  if (replay_requested_ && !player_) {
    replay_requested_ = false;
    rewind_to_ = now;
    stop(ExitStatus::ok);
  }
  hand_over(machine, now);
  if (!pending_.empty()) next = std::min(next, now + kServiceInterval);
  if (!calls_.empty()) next = std::min(next, calls_.begin()->first);
  if (advance_to_) next = std::min(next, *advance_to_);
  scheduled_ = next;
  // Headless, the machine is called at the script's times only; a live host
  // looks at its events once a millisecond.
  return live() ? std::min(next, now + kServiceInterval) : next;
}

// The program halted until its next interrupt. In virtual time the machine
// goes straight on to the next time due. Live, the session sleeps on the
// host's events until one is for the machine (a PC key, a rewind, a new
// speed) or the next time due has come on the host's clock; the machine's
// clock follows the host's meanwhile (pauses apart; at --speed max, as fast
// as the host's), so that a run stopped here ends, and its recordings with
// it, when it was stopped.
Nanoseconds Session::halted(Machine& machine, Nanoseconds now, Nanoseconds until) {
  const auto due = [&] {
    Nanoseconds at = std::min(until, scheduled_);
    if (!calls_.empty()) at = std::min(at, calls_.begin()->first);
    if (advance_to_) at = std::min(at, *advance_to_);
    return at;
  };
  if (!live() || resuming()) return due();
  waiting_ = Waiting{now, frontend_->clock(), 0, {}, speed_ > 0 ? speed_ : 1};
  const struct Done {
    std::optional<Waiting>& waiting;
    ~Done() { waiting.reset(); }
  } done{waiting_};
  const double speed = speed_;
  while (pending_.empty() && !rewind_asked_ && !replay_requested_ && speed_ == speed) {
    const Nanoseconds at = pc_time();
    if (at >= due()) break;
    // Until the host time of the next due, within a slice, or the note's end.
    const Nanoseconds host_now = frontend_->clock();
    Nanoseconds wake = host_now + frontend_->sleep_slice();
    if (const double left = double(due() - at) / waiting_->speed; left < double(wake - host_now))
      wake = host_now + Nanoseconds(left);
    if (!note_.empty()) wake = std::min(wake, note_until_);
    keys_->sync();  // in the time it sleeps anyway
    frontend_->sleep_until(*this, wake);
    machine.clock.pass_to(std::min(due(), pc_time()));
    stop_if_asked();
    if (paused_) {
      waiting_->paused_at = frontend_->clock();
      hold_while_paused();
      waiting_->paused += frontend_->clock() - *waiting_->paused_at;
      waiting_->paused_at.reset();
    }
    expire_note();
  }
  return std::min(due(), pc_time());
}

Nanoseconds Session::pc_time() const {
  if (!waiting_) return machine().clock.now();
  const Nanoseconds host = waiting_->paused_at.value_or(frontend_->clock());
  return waiting_->at + Nanoseconds(double(host - waiting_->host_from - waiting_->paused) * waiting_->speed);
}

// The clip gets the frames of the seconds before a clip may be taken: in a
// live run all, but for a resume's replay up to its last seconds; in a
// script from a little before its clips (reading the script ahead so far,
// which also brings in its checks before their frames). What goes by before
// is let go (ClipRecorder::skip).
void Session::feed_clip(const Screen& screen, Nanoseconds at) {
  const Nanoseconds ahead = at - machine().power_on() + ClipRecorder::kLead;
  bool wanted = live();
  if (player_) {
    const bool clip_ahead = player_->clip_before(ahead);
    if (resuming()) wanted = clip_ahead || ahead >= player_->end();
    else wanted = wanted || clip_ahead;
  }
  if (!wanted) {
    if (clip_) clip_->skip();
    return;
  }
  if (!clip_) {
    clip_ = std::make_unique<ClipRecorder>();
    if (at > machine().power_on()) clip_->skip();  // begun late
  }
  clip_->add(screen, at);
}

// The screen at `at`, against the script's checks due by then, and into the
// key recording about once a second.
void Session::check_screen(const Screen& screen, Nanoseconds at) {
  note_frame(screen, at);
  while (next_check_ < checks_.size() && checks_[next_check_].at <= at) verify(checks_[next_check_++], screen, at);
  // Without a rewind (live only) a check verified is done with: a long
  // script's checks do not pile up.
  if (!live() && next_check_ >= 1024) {
    checks_.erase(checks_.begin(), checks_.begin() + std::ptrdiff_t(next_check_));
    next_check_ = 0;
  }
  if (recording_keys()) keys_->save(at, !live());  // a headless run may see no service point for long
  if (recording_keys() && (!last_check_ || at >= *last_check_ + kCheckInterval)) {
    keys_->note_check({at, screen_crc32(screen), recorded_frames_.value()});
    recorded_frames_.restart();
    last_check_ = at;
  }
}

// The frame at `at` into the counts of the frames since the checks, where
// they are wanted: a frame that changed nothing since the last is passed by.
void Session::note_frame(const Screen& screen, Nanoseconds at) {
  if (!recording_keys() && !frame_checks_) {
    verified_counted_ = false;
    return;
  }
  if (frame_known_ && screen.changes && screen.changes->none()) return;
  const std::uint32_t crc = screen_crc32(screen);
  recorded_frames_.add(at - machine().power_on(), crc);
  verified_frames_.add(at - machine().power_on(), crc);
  frame_known_ = true;
}

// A screen that is not the recorded one stops the replay there, with the
// line that says where; with --no-check the first is told at the end.
void Session::verify(const ScriptEvent& check, const Screen& screen, Nanoseconds at) {
  const std::uint32_t found = screen_crc32(screen), frames = verified_frames_.value();
  const bool frames_differ = check.frames && verified_counted_ && *check.frames != frames;
  verified_frames_.restart();
  verified_counted_ = true;
  if ((found == check.crc && !frames_differ) || !mismatch_.empty()) return;
  char line[256];
  if (found != check.crc)
    std::snprintf(line, sizeof line,
                  "%s: %s line %d: the screen at %.3f s is not the recorded one (CRC-32 %08x expected, %08x found)",
                  name().c_str(), script_name_.c_str(), check.line, double(at) / 1e9, unsigned(check.crc),
                  unsigned(found));
  else
    std::snprintf(line, sizeof line,
                  "%s: %s line %d: the frames shown up to %.3f s are not the recorded ones (CRC-32 %08x expected, "
                  "%08x found)",
                  name().c_str(), script_name_.c_str(), check.line, double(at) / 1e9, unsigned(*check.frames),
                  unsigned(frames));
  mismatch_ = line;
  if (no_check_) return;
  std::fprintf(stderr, "%s\n", mismatch_.c_str());
  mismatch_.clear();
  stop(ExitStatus::check_failed);
}

// Keeps the moment of this service point, if the last was kept two seconds
// ago or more and the machine can keep one, in a live run whose frame
// recording, if any, can be taken back too. The kept moments thin out as
// they age: of two close together, the one whose neighbours lie closest for
// its age goes.
void Session::keep_checkpoint(Machine& machine, Nanoseconds now) {
  if (!live() || !machine.can_keep()) return;
  if (!checkpoints_.empty() && now < checkpoints_.back()->machine.at() + kCheckpointInterval) return;
  auto kept = std::make_unique<Checkpoint>();
  if (frames_ && !(kept->frames = frames_->mark())) return;
  kept->recorded_frames = recorded_frames_;
  kept->verified_frames = verified_frames_;
  if (checkpoints_.size() == kCheckpoints) {
    std::size_t drop = 0;
    double closest = 0;
    for (std::size_t i = 0; i + 1 < checkpoints_.size(); ++i) {
      const Nanoseconds before = i ? checkpoints_[i - 1]->machine.at() : machine.power_on();
      const double gap =
          double(checkpoints_[i + 1]->machine.at() - before) / double(now - checkpoints_[i]->machine.at());
      if (i == 0 || gap < closest) drop = i, closest = gap;
    }
    checkpoints_.erase(checkpoints_.begin() + std::ptrdiff_t(drop));
  }
  checkpoints_.push_back(std::move(kept));
  // A rewind that comes back here calls the service of this moment again,
  // with the session set for what follows (replay_to).
  machine.keep(checkpoints_.back()->machine);
}

// One step back, to a quarter of a second before now: the run goes back to
// the last moment kept before there and plays its key events on to there in
// virtual time; without such a moment the PC is switched off and run again
// from power-on.
void Session::rewind_step(Nanoseconds now) {
  rewind_asked_ = false;
  paused_after_rewind_ = paused_after_rewind_ || paused_ || advance_to_.has_value();
  const Nanoseconds target = now > kRewindStep ? now - kRewindStep : 0;
  // The moments after the target lie on the way left. The clip holds the
  // seconds before where the rewind goes: they are played again too.
  std::erase_if(checkpoints_, [&](const auto& kept) { return kept->machine.at() > target; });
  const Nanoseconds lead = clip_ ? ClipRecorder::kLead : 0;
  const auto from_here = std::find_if(checkpoints_.rbegin(), checkpoints_.rend(),
                                      [&](const auto& kept) { return kept->machine.at() + lead <= target; });
  if (from_here == checkpoints_.rend() || !machine_) {
    rewind_to_ = target;
    stop(ExitStatus::ok);
  }
  const Checkpoint& from = **from_here;
  if (frames_)
    if (const std::string error = frames_->back_to(*from.frames); !error.empty()) {
      fail("record: " + error);
      stop_if_asked();
    }
  replay_to(target, &from.machine);
  recorded_frames_ = from.recorded_frames;
  verified_frames_ = from.verified_frames;
  machine_->go_back(from.machine);
}

// Back where a rewind went: the whole picture shown, the PC's keys those
// the replay left down (the host's keys take over from them), and while the
// rewind's key is held the next step, once this one has been seen.
void Session::back_from_rewind(Machine& machine, Nanoseconds now) {
  rewinding_ = false;
  held_ = rewind_keys_down_;
  changes_.note_everything();
  show_changes(machine.screen());
  while (rewind_key_) {
    const Nanoseconds until = frontend_->clock() + kRewindShow;
    while (rewind_key_ && frontend_->clock() < until) {
      stop_if_asked();
      frontend_->sleep_until(*this, until);
    }
    if (rewind_key_) rewind_step(now);
  }
  // Rewound while paused (or advancing a frame), it stands still where it
  // went back to, and a frame advance goes on from there.
  paused_ = std::exchange(paused_after_rewind_, false);
  show_status();
  hold_while_paused();
}

// Makes what follows a replay of the key events from `from` (power-on, or
// a moment kept then) up to `target`, as fast as the host allows, with the
// recordings begun again from `from`: they hold the way finally taken.
void Session::replay_to(Nanoseconds target, const Machine::Moment* moment) {
  const Nanoseconds from = moment ? moment->at() : 0;
  KeyScript script;
  rewind_keys_down_.clear();
  for (const KeyEvent& e : keys_->events()) {
    if (e.at >= target) break;
    if (e.at >= from)
      script.events.push_back({e.at, e.down ? ScriptEvent::Kind::down : ScriptEvent::Kind::up, e.key, {}});
    if (e.down) rewind_keys_down_.push_back(e.key);
    else erase_one(rewind_keys_down_, e.key);
  }
  if (const auto halts = keys_->halts_from(); halts && *halts >= from && *halts < target) {
    const ScriptEvent halt{*halts, ScriptEvent::Kind::halt, {}, {}};
    script.events.insert(std::upper_bound(script.events.begin(), script.events.end(), halt,
                                          [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; }),
                         halt);
  }
  script.end = target;
  std::erase_if(checks_, [&](const ScriptEvent& check) { return check.at >= target; });
  if (!moment) {
    // From power-on: a run of its own, everything recorded again.
    keys_->forget();
    if (frames_)
      if (const std::string error = frames_->restart(); !error.empty()) fail("record: " + error);
    next_check_ = 0;
    last_check_.reset();
    recorded_frames_ = verified_frames_ = {};
    machine_ = nullptr;
  } else {
    // From a moment kept at a service point: its frame had been shown and
    // checked, its keys not handed over yet.
    keys_->forget_from(from);
    next_check_ = std::size_t(std::find_if(checks_.begin(), checks_.end(),
                                           [&](const ScriptEvent& check) { return check.at > from; }) -
                              checks_.begin());
    last_check_.reset();
    if (!keys_->checks().empty()) last_check_ = keys_->checks().back().at;
  }
  player_.emplace(std::move(script), program_.name, ShotWriter{});
  frame_known_ = false;
  demo_ = resume_ = rewinding_ = true;
  pending_.clear();
  held_.clear();
  have_picture_ = false;
  paused_ = false;
  advance_to_.reset();
}

// The host's events about once a millisecond of the host's time (at --speed
// max a millisecond of the machine passes in microseconds), and at once
// when asked to.
void Session::gather(bool now) {
  const Nanoseconds host_now = frontend_->clock();
  if (!now && host_now - last_gather_ < kServiceInterval) return;
  last_gather_ = host_now;
  frontend_->gather(*this);
  expire_note();
  stop_if_asked();
}

// One change of a key per service point: a key that went down and up
// between two looks still reaches the program as a press of a millisecond.
void Session::hand_over(Machine& machine, Nanoseconds now) {
  std::vector<ScanKey> changed;
  auto c = pending_.begin();
  for (; c != pending_.end() && !contains(changed, c->key); ++c) {
    send_key(machine.keyboard, c->down, c->key, now, keys_);
    changed.push_back(c->key);
  }
  pending_.erase(pending_.begin(), c);
}

// Sleeps on the host's events, so that a key pressed meanwhile reaches the
// keyboard at the next service point, and a signal is seen within a slice.
// A new speed ends the wait: the machine paces itself afresh.
void Session::wait(Nanoseconds duration) {
  if (!frontend_) return;
  const double speed = speed_;
  const Nanoseconds deadline = frontend_->clock() + duration;
  keys_->sync();  // in the time the host would sleep anyway
  for (Nanoseconds now = frontend_->clock(); now < deadline && speed_ == speed; now = frontend_->clock()) {
    stop_if_asked();
    frontend_->sleep_until(*this, std::min(deadline, now + frontend_->sleep_slice()));
    stop_if_asked();
    hold_while_paused();
    expire_note();
  }
  last_gather_ = frontend_->clock();
}

// While paused the machine's clock stands still: the host stays here, with
// the last frame shown, answering its hotkeys. A rewind asked meanwhile is
// taken at the next service point, and the session is paused again where
// it went back to.
void Session::hold_while_paused() {
  if (!paused_ || !frontend_) return;
  show_status();
  keys_->sync();
  while (paused_ && !rewind_asked_) {
    stop_if_asked();
    Nanoseconds wake = frontend_->clock() + frontend_->sleep_slice();
    if (!note_.empty()) wake = std::min(wake, note_until_);
    frontend_->sleep_until(*this, wake);
    expire_note();
  }
  stop_if_asked();
  show_status();
}

bool Session::key(int usage, bool down, bool repeat, Modifiers held) {
  const bool pc_key = scan_key_for_usage(usage).has_value();
  if (virtual_time_) return false;
  if (!down) {
    if (rewind_key_ == usage) rewind_key_.reset();
    if (erase_one(swallowed_, usage)) return true;
    if (erase_one(keys_down_, usage)) update_keys();
    return pc_key;
  }
  if (contains(swallowed_, usage)) return true;
  if (repeat || contains(keys_down_, usage)) return pc_key;  // the PC keyboard repeats by itself
  held.alt = held.alt || contains(keys_down_, kLeftAlt) || contains(keys_down_, kRightAlt);
  held.ctrl = held.ctrl || contains(keys_down_, kLeftCtrl) || contains(keys_down_, kRightCtrl);
  if (const auto c = hotkey_for(usage, held)) {
    swallowed_.push_back(usage);
    if (*c == HostCommand::rewind && live()) ask_rewind(usage);  // held: step after step
    command(*c);
    return true;
  }
  if (!pc_key) return false;
  keys_down_.push_back(usage);
  update_keys();
  return true;
}

// Ctrl+F9 went down: its first step at the next service point, unless the
// session cannot go back now. A demo or a resumed session is not the
// user's until it has played (the keyboard is not theirs yet either), and a
// GIF recording that goes to a pipe or a device can be neither cut back nor
// begun again.
void Session::ask_rewind(int usage) {
  if (player_ && !rewinding_) {
    note_ = "no rewind until the script has played";
    note_until_ = host_clock() + kNoteTime;
    return;
  }
  if (frames_ && !frames_->can_go_back()) {
    std::fprintf(stderr, "%s: rewind: not while --record writes to a pipe or a device, which cannot be cut back\n",
                 name().c_str());
    return;
  }
  rewind_key_ = usage;
  rewind_asked_ = true;
}

void Session::pad(int id, const PadState& state) {
  if (virtual_time_) return;
  PadState& was = pads_[id];
  for (int b = 0; b < kPadButtons; ++b)
    if (state.buttons[b] && !was.buttons[b])
      if (const auto c = pad_command_for(PadButton(b), program_.pad)) command(*c);
  was = state;
  update_keys();
}

// A controller unplugged lets go of what it held.
void Session::pad_gone(int id) {
  if (pads_.erase(id)) update_keys();
}

void Session::focus_lost() {
  rewind_key_.reset();
  keys_down_.clear();
  swallowed_.clear();
  for (auto& [id, state] : pads_) state = {};
  update_keys();
}

// The PC keys that the host keys and controls hold now, against those
// already held: the difference waits for the next service point. While a
// demo plays, the keyboard is not the program's.
void Session::update_keys() {
  if (demo_ && player_) return;
  std::vector<ScanKey> wanted;
  for (const int usage : keys_down_)
    if (const auto key = scan_key_for_usage(usage)) wanted.push_back(*key);
  for (const auto& [id, state] : pads_)
    for (const ScanKey key : pad_keys(state, program_.pad)) wanted.push_back(key);
  for (const KeyChange change : key_changes(held_, wanted)) pending_.push_back(change);
}

void Session::command(HostCommand command) {
  switch (command) {
    case HostCommand::fullscreen:
      if (frontend_) frontend_->toggle_fullscreen();
      break;
    case HostCommand::screenshot: screenshot(); break;
    case HostCommand::clip: clip(); break;
    case HostCommand::pause:
      paused_ = !paused_;
      advance_to_.reset();
      show_status();
      break;
    case HostCommand::rewind: show_status(); break;
    case HostCommand::advance:
      // The PC runs on to the start of the next frame, and stands still there.
      if (!paused_ || !machine_) break;
      advance_to_ = frame_start(frame_at(machine_->clock.now()) + 1);
      paused_ = false;
      break;
    case HostCommand::slower:
    case HostCommand::faster:
      speed_ = command == HostCommand::slower ? slower(speed_) : faster(speed_);
      note_ = "speed " + speed_text(speed_);
      note_until_ = host_clock() + kNoteTime;
      show_status();
      break;
  }
}

// The program's name, "paused" while paused, and a new speed for a moment.
void Session::show_status() {
  if (!frontend_) return;
  std::string text = name();
  if (paused_ && machine_)
    text += " - paused - frame " + std::to_string(frame_at(machine_->clock.now()) - frame_at(machine_->power_on()));
  else if (paused_)
    text += " - paused";
  if (rewind_key_) text += " - rewinding";
  if (!note_.empty()) text += " - " + note_;
  frontend_->show_status(text);
}

void Session::expire_note() {
  if (note_.empty() || host_clock() < note_until_) return;
  note_.clear();
  show_status();
}

// The screen as shown now, under the first free name of the form
// NAME-0001.png.
void Session::screenshot() {
  if (!frontend_ || !machine_) return;
  const std::string file = free_name(screenshot_name, next_screenshot_);
  if (const std::string error = frontend_->save_screenshot(file, machine_->screen()); !error.empty())
    std::fprintf(stderr, "%s: screenshot: %s\n", name().c_str(), error.c_str());
  else
    std::fprintf(stderr, "%s: screenshot %s\n", name().c_str(), file.c_str());
}

// The last seconds shown as a GIF under the first free name of the form
// NAME-clip-0001.gif.
void Session::clip() {
  if (!frontend_ || !machine_) return;
  const std::string file = free_name(clip_name, next_clip_);
  if (const std::string error = save_clip(file); !error.empty())
    std::fprintf(stderr, "%s: clip: %s\n", name().c_str(), error.c_str());
  else
    std::fprintf(stderr, "%s: clip %s\n", name().c_str(), file.c_str());
}

// The clip up to now into `file` (a key script's clip too).
std::string Session::save_clip(const std::string& file) {
  const std::vector<std::uint8_t> bytes = clip_ && machine_ ? clip_->gif(pc_time()) : std::vector<std::uint8_t>{};
  if (bytes.empty()) return printable(file) + ": nothing to clip yet";
  return frontend_ ? frontend_->save_file(file, bytes) : write_bytes(file, bytes);
}

// The first name of the form `name_of(program, n)` that is free, n counting on from `next`.
std::string Session::free_name(std::string (*name_of)(const std::string&, int), int& next) const {
  std::string file;
  do file = name_of(name(), next++);
  while (frontend_->screenshot_exists(file));
  return file;
}

bool use_data_folder(const ProgramInfo& program, const std::filesystem::path& dir, const std::string& remedy) {
  if (const std::string wrong = check_data_files(program.name, dir, program.data_files, remedy); !wrong.empty()) {
    std::fputs(wrong.c_str(), stderr);
    return false;
  }
  machine().files.set_current_directory(dir);
  return true;
}

std::string other_data_files(const KeyScript& script, const std::string& script_name, const ProgramInfo& program,
                             const std::filesystem::path& dir) {
  // The header names each file as "NAME (SIZE bytes, CRC-32 HEX)", NAME as
  // it was found then, in any case; it is read now as the program finds it.
  const auto lower = [](std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const std::string header = lower(script.header);
  std::string differ;
  for (const std::string& file : program.data_files) {
    std::string mark = " ";
    mark += lower(file);
    mark += " (";
    const auto at = header.find(mark);
    if (at == std::string::npos) continue;
    unsigned long long size = 0;
    unsigned crc = 0;
    if (std::sscanf(header.c_str() + at + mark.size(), "%llu bytes, crc-32 %8x", &size, &crc) != 2) continue;
    std::uintmax_t now_size = 0;
    std::uint32_t now_crc = 0;
    const bool readable = file_crc32(find_dos_name(dir, file.c_str()), now_size, now_crc);
    if (readable && now_size == size && now_crc == crc) continue;
    char facts[160];
    if (readable)
      std::snprintf(facts, sizeof facts, "%s (then %llu bytes, CRC-32 %08x; now %ju bytes, CRC-32 %08x)",
                    file.c_str(), size, crc, now_size, unsigned(now_crc));
    else
      std::snprintf(facts, sizeof facts, "%s (then %llu bytes, CRC-32 %08x; now not readable as named)", file.c_str(),
                    size, crc);
    differ += (differ.empty() ? "" : ", ") + std::string(facts);
  }
  if (differ.empty()) return {};
  return program.name + ": " + script_name + " was recorded with other data files: " + differ +
         "; the replay will differ from the recording\n";
}

void report_end(const ProgramInfo& program, int status) {
  if (status == status_code(ExitStatus::fatal))
    std::fprintf(stderr, "%s: the program ended with a fatal error (exit code -1)\n", program.name.c_str());
}

}  // namespace pc::host
