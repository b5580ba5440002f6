#include "platform/host/key_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

std::string key_script_text(const std::string& header, const std::vector<KeyEvent>& events, Nanoseconds end,
                            bool switched_off, const std::vector<ScreenCheck>& checks,
                            std::optional<Nanoseconds> halts_from) {
  std::string text = header + "\n";
  Nanoseconds t = 0;
  auto wait_until = [&](Nanoseconds at) {
    while (at > t) {
      const Nanoseconds step = std::min(at - t, kLongestWait);
      text += "wait " + milliseconds_text(step) + "\n";
      t += step;
    }
  };
  auto halt_until = [&](Nanoseconds at) {
    if (!halts_from || *halts_from > at) return;
    wait_until(*halts_from);
    text += "halt\n";
    halts_from.reset();
  };
  auto check = checks.begin();
  auto checks_until = [&](Nanoseconds at) {
    for (; check != checks.end() && check->at <= at; ++check) {
      halt_until(check->at);
      wait_until(check->at);
      char line[32];
      if (check->frames)
        std::snprintf(line, sizeof line, "check %08x %08x\n", unsigned(check->crc), unsigned(*check->frames));
      else
        std::snprintf(line, sizeof line, "check %08x\n", unsigned(check->crc));
      text += line;
    }
  };
  for (const KeyEvent& e : events) {
    checks_until(e.at);
    halt_until(e.at);
    wait_until(e.at);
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
  checks_until(end);
  halt_until(end);
  wait_until(end);
  if (switched_off) text += "off\n";
  return text;
}

std::string KeyRecorder::start(const std::filesystem::path& path, std::string header) {
  path_ = path;
  header_ = std::move(header);
  events_.clear();
  checks_.clear();
  // The script is written when the run ends; a name that cannot take it is
  // better found out now than after the session. The check leaves a file
  // that is there as it was.
  return check_output(path);
}

std::string KeyRecorder::finish(Nanoseconds end, bool switched_off) {
  const std::string script = text(end, switched_off);
  return write_file_atomically(path_, [&](std::FILE* f) { return std::fwrite(script.data(), 1, script.size(), f) == script.size(); });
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
