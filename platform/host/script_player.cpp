/*
 * Feeds the commands of a key script to the machine as its clock reaches them, from a list in
 * memory or from a reader. Both sources pass through read_more into one queue, which play empties
 * from the front and clip_before may fill further ahead. Script times become machine times by
 * adding the power-on time.
 */
#include "platform/host/script_player.h"

#include <algorithm>
#include <cstdio>

#include "platform/host/exit_status.h"
#include "platform/machine.h"

namespace pc::host {

ScriptPlayer::ScriptPlayer(KeyScript script, std::string program_name, ShotWriter write_shot)
    : events_(std::move(script.events)), halts_from_start_(script.halts_from_start), end_(script.end),
      name_(std::move(program_name)), write_shot_(std::move(write_shot)) {}

// The halting flag stays at its default until the first play, and the end until the reader runs
// out.
ScriptPlayer::ScriptPlayer(std::unique_ptr<ScriptReader> reader, std::string program_name, ShotWriter write_shot)
    : reader_(std::move(reader)), name_(std::move(program_name)), write_shot_(std::move(write_shot)) {}

void ScriptPlayer::stop_if_failed(const char* command, const std::string& error) const {
  if (error.empty()) return;
  std::fprintf(stderr, "%s: %s: %s\n", name_.c_str(), command, error.c_str());
  throw PowerOff{status_code(ExitStatus::output_failed)};
}

bool ScriptPlayer::read_more() {
  if (exhausted_) return false;
  const auto take = [&](ScriptEvent e) {
    if (e.kind == ScriptEvent::Kind::check && on_check) on_check(e);
    if (e.kind == ScriptEvent::Kind::clip) clips_ahead_.push_back(e.at);
    known_until_ = e.at;
    ahead_.push_back(std::move(e));
  };
  if (!reader_) {
    if (next_ < events_.size()) {
      take(std::move(events_[next_++]));
      return true;
    }
  } else if (reader_->read_line()) {
    for (const ScriptEvent& e : reader_->events()) take(e);
    // The reader's time moves the bound on even after a line that gave no events.
    known_until_ = reader_->time();
    return true;
  } else if (!reader_->error().empty()) {
    std::fputs(reader_->message(name_).c_str(), stderr);
    throw PowerOff{status_code(ExitStatus::usage)};
  } else {
    end_ = reader_->end();
  }
  exhausted_ = true;
  known_until_ = end_;
  events_ = {};
  return false;
}

bool ScriptPlayer::clip_before(Nanoseconds until) {
  // The size is tested before a read, so a line of several events can take the queue past
  // kMostAhead.
  while (known_until_ < until && ahead_.size() < kMostAhead && read_more()) {
  }
  // Not read as far as that: a clip may stand there.
  if (known_until_ < until && !exhausted_) return true;
  return !clips_ahead_.empty() && clips_ahead_.front() < until;
}

Nanoseconds ScriptPlayer::play(Machine& machine, Nanoseconds now, KeyRecorder* recorder) {
  const Nanoseconds start = machine.power_on();
  if (!started_) {
    started_ = true;
    if (ahead_.empty()) read_more();  // the first line says whether the script halts from the start
    if (reader_) halts_from_start_ = reader_->halts_from_start();
    if (halts_from_start_) {
      machine.set_halting(true);
      if (recorder) recorder->note_halting(now);
    }
  }
  for (;;) {
    // Reads only once the bound is reached: with power-on at 100, known_until_ 500 and now 550,
    // nothing is read and 600 is returned.
    while (ahead_.empty() && start + known_until_ <= now && read_more()) {
    }
    if (ahead_.empty() || start + ahead_.front().at > now) break;
    // Off the queue before it runs, so a command that throws is not left at the front to be played
    // again.
    const ScriptEvent e = std::move(ahead_.front());
    ahead_.pop_front();
    switch (e.kind) {
      case ScriptEvent::Kind::down: send_key(machine.keyboard, true, e.key, now, recorder); break;
      case ScriptEvent::Kind::up: send_key(machine.keyboard, false, e.key, now, recorder); break;
      case ScriptEvent::Kind::shot:
        stop_if_failed("shot", write_shot_ ? write_shot_(e.file, machine.screen()) : e.file + ": this host takes no shots");
        break;
      case ScriptEvent::Kind::clip:
        clips_ahead_.pop_front();
        stop_if_failed("clip", write_clip ? write_clip(e.file) : e.file + ": this host takes no clips");
        break;
      case ScriptEvent::Kind::halt:
        machine.set_halting(true);
        if (recorder) recorder->note_halting(now);
        break;
      case ScriptEvent::Kind::check: break;  // the session compares it with the frame of its time
      case ScriptEvent::Kind::off: throw PowerOff{status_code(ExitStatus::ok)};  // as closing the window does
    }
  }
  // With the queue empty this is the time to read on, or the script's end once exhausted_ is set.
  return start + (ahead_.empty() ? known_until_ : ahead_.front().at);
}

}  // namespace pc::host
