#include "platform/host/key_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "platform/host/capture.h"
#include "platform/host/crc32.h"
#include "platform/host/key_names.h"
#include "platform/host/output_file.h"
#include "platform/dos_files.h"

namespace pc::host {
namespace {

// The longest wait written on one line: a session idle for longer gets
// several, each well within what a key script's wait takes.
constexpr Nanoseconds kLongestWait = 100'000'000'000'000;  // 10^8 ms

}  // namespace

std::string milliseconds_text(Nanoseconds ns) {
  std::string text = std::to_string(ns / 1'000'000);
  if (const Nanoseconds fraction = ns % 1'000'000; fraction != 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, ".%06llu", static_cast<unsigned long long>(fraction));
    std::string decimals = digits;
    decimals.erase(decimals.find_last_not_of('0') + 1);
    text += decimals;
  }
  return text;
}

std::string session_header(const std::string& program, const std::string& version,
                           const std::filesystem::path& data_dir, const std::vector<std::string>& data_files) {
  std::string header = "# " + program + " " + version + ", --data " + data_dir.string() + ":";
  // Each found as the program finds it: its name in any case.
  std::vector<std::filesystem::path> files;
  for (const std::string& name : data_files) files.push_back(find_dos_name(data_dir, name.c_str()));
  const char* separator = " ";
  for (const auto& file : files) {
    std::uintmax_t size = 0;
    std::uint32_t crc = 0;
    char facts[64];
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status))
      std::snprintf(facts, sizeof facts, " (missing)");
    else if (!std::filesystem::is_regular_file(status))
      std::snprintf(facts, sizeof facts, " (not a file)");
    else if (file_crc32(file, size, crc))
      std::snprintf(facts, sizeof facts, " (%ju bytes, CRC-32 %08x)", size, unsigned(crc));
    else
      std::snprintf(facts, sizeof facts, " (cannot be read)");
    header += separator;
    header += file.filename().string();
    header += facts;
    separator = ", ";
  }
  if (files.empty()) header += " no files";
  // One line whatever the names hold: a line break in a name would start a
  // command of the script.
  for (char& c : header)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return header;
}

void ScriptLines::wait_until(std::string& text, Nanoseconds until) {
  while (until > at) {
    const Nanoseconds step = std::min(until - at, kLongestWait);
    text += "wait " + milliseconds_text(step) + "\n";
    at += step;
  }
}

void ScriptLines::write(std::string& text, const std::vector<KeyEvent>& key_events,
                        const std::vector<ScreenCheck>& screen_checks, std::optional<Nanoseconds> halts_from,
                        Nanoseconds until, bool all) {
  const auto due = [&](Nanoseconds t) { return all ? t <= until : t < until; };
  while (true) {
    // The next line: the earliest, and at equal times halt, check, key event.
    enum class Next { none, halt, check, event } next = Next::none;
    Nanoseconds t = 0;
    if (halts_from && !halt && due(*halts_from)) next = Next::halt, t = *halts_from;
    if (checks < screen_checks.size() && due(screen_checks[checks].at) &&
        (next == Next::none || screen_checks[checks].at < t))
      next = Next::check, t = screen_checks[checks].at;
    if (events < key_events.size() && (all || due(key_events[events].at)) &&
        (next == Next::none || key_events[events].at < t))
      next = Next::event, t = key_events[events].at;
    if (next == Next::none) return;
    wait_until(text, t);
    if (next == Next::halt) {
      text += "halt\n";
      halt = true;
    } else if (next == Next::check) {
      const ScreenCheck& check = screen_checks[checks++];
      char line[32];
      if (check.frames)
        std::snprintf(line, sizeof line, "check %08x %08x\n", unsigned(check.crc), unsigned(*check.frames));
      else
        std::snprintf(line, sizeof line, "check %08x\n", unsigned(check.crc));
      text += line;
    } else {
      const KeyEvent& e = key_events[events++];
      const std::string name = key_name(e.key);
      if (name.empty()) {
        char line[64];
        std::snprintf(line, sizeof line, "# %s: a key without a name (%smake code %02Xh)\n", e.down ? "down" : "up",
                      e.key.extended ? "E0h, " : "", unsigned(e.key.make));
        text += line;
      } else {
        text += (e.down ? "down " : "up ") + name + "\n";
      }
    }
  }
}

std::string key_script_text(const std::string& header, const std::vector<KeyEvent>& events, Nanoseconds end,
                            bool switched_off, const std::vector<ScreenCheck>& checks,
                            std::optional<Nanoseconds> halts_from) {
  std::string text = header + "\n";
  ScriptLines lines;
  lines.write(text, events, checks, halts_from, end, true);
  lines.wait_until(text, end);
  if (switched_off) text += "off\n";
  return text;
}

std::string KeyRecorder::start(const std::filesystem::path& path, std::string header) {
  file_.abandon();
  path_ = path;
  header_ = std::move(header);
  events_.clear();
  checks_.clear();
  halts_from_.reset();
  lines_ = {};
  written_until_ = 0;
  rewrite_ = false;
  if (path.empty()) return {};  // kept in memory only (the page's)
  // A name that cannot take the script is better found out now than after
  // the session; the check leaves a file that is there as it was.
  if (std::string error = check_output(path); !error.empty()) return error;
  // A file (or a new one) is written as it goes, in its temporary; a
  // device or a FIFO (which is not even opened before there is something
  // for its reader) gets the whole script at the end.
  std::error_code ec;
  const auto status = std::filesystem::status(output_destination(path), ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return {};
  if (std::string error = file_.open(path); !error.empty()) return error;
  if (!file_.through_temporary()) {  // made something else meanwhile
    file_.abandon();
    return {};
  }
  const std::string first = header_ + "\n";
  if (std::fwrite(first.data(), 1, first.size(), file_.stream()) != first.size()) file_.note_error(errno);
  saved_ = std::chrono::steady_clock::now();
  return {};
}

// The lines due before `until` (with `all`, everything up to it) after
// those the file holds, or the whole file again after a rewind took lines
// back. False when the file cannot be written.
bool KeyRecorder::write_lines(Nanoseconds until, bool all) {
  std::FILE* const out = file_.stream();
  if (rewrite_) {
    const long header = long(header_.size() + 1);
    if (std::fflush(out) != 0 || ::ftruncate(::fileno(out), header) != 0 || std::fseek(out, header, SEEK_SET) != 0) {
      file_.note_error(errno);
      return false;
    }
    lines_ = {};
    written_until_ = 0;
    rewrite_ = false;
  }
  std::string text;
  lines_.write(text, events_, checks_, halts_from_, until, all);
  written_until_ = std::max(written_until_, until);
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
    file_.note_error(errno);
    return false;
  }
  return true;
}

void KeyRecorder::save(Nanoseconds now, bool sync) {
  if (file_.stream() && std::chrono::steady_clock::now() - saved_ >= std::chrono::seconds(1)) save_now(now, sync);
}

void KeyRecorder::save_now(Nanoseconds now, bool sync) {
  if (!file_.stream()) return;
  saved_ = std::chrono::steady_clock::now();
  if (!write_lines(now, false)) return;  // the end says why
  if (std::fflush(file_.stream()) != 0) file_.note_error(errno);
  unsynced_ = true;
  if (sync) this->sync();
}

void KeyRecorder::sync() {
  if (!unsynced_ || !file_.stream()) return;
  unsynced_ = false;
  ::fdatasync(::fileno(file_.stream()));
}

std::string KeyRecorder::finish(Nanoseconds end, bool switched_off) {
  if (path_.empty()) return {};
  if (!file_.stream()) {
    const std::string script = text(end, switched_off);
    return write_file_atomically(path_, [&](std::FILE* f) { return std::fwrite(script.data(), 1, script.size(), f) == script.size(); });
  }
  if (write_lines(end, true)) {
    std::string text;
    lines_.wait_until(text, end);
    if (switched_off) text += "off\n";
    if (std::fwrite(text.data(), 1, text.size(), file_.stream()) != text.size()) file_.note_error(errno);
  }
  return file_.commit();
}

void send_key(Keyboard& keyboard, bool down, ScanKey key, Nanoseconds now, KeyRecorder* recorder) {
  if (keyboard.is_down(key) == down) return;
  if (down)
    keyboard.press(key, now);
  else
    keyboard.release(key, now);
  if (recorder) recorder->note({now, down, key});
}

}  // namespace pc::host
