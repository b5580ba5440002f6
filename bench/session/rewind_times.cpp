// What a resume and one step of a rewind cost in a live session: the key
// script of a session is resumed on a host whose clock moves only while the
// session sleeps, then the rewind key is held for a number of steps, and the
// computer's time of each step is taken (from one picture shown of a step to
// the next). Each session runs twice: as it is, with moments kept to go back
// to, and recording frames that cannot be taken back, so that its rewinds
// play the session again from power-on (as the page's do).
//
//   mapwalk_rewind_times DATA_DIR SCRIPT...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/host/key_script.h"
#include "platform/host/session.h"
#include "platform/machine.h"
#include "scene/maps.h"
#include "tests/stepped_host.h"

namespace {

using Clock = std::chrono::steady_clock;
using pc::Nanoseconds;
using pc::host::Session;

constexpr int kCtrl = 0xE0, kF9 = 0x42;
constexpr int kSteps = 12;

// Frames that go nowhere and cannot be taken back: the session's rewinds
// play from power-on.
class NoFrames : public pc::host::FrameRecording {
 public:
  std::string add(const pc::Screen&, Nanoseconds) override { return {}; }
  std::string finish(Nanoseconds) override { return {}; }
  std::string restart() override { return {}; }
};

struct Times {
  double resume_ms = 0;
  std::vector<double> step_ms;
};

Times measure(const pc::host::KeyScript& script, bool record_frames) {
  pc::host::SteppedHost host;
  Session session({.program = {.name = "walk", .program = MAPS::main},
                   .frontend = &host,
                   .script = script,
                   .resume = true});
  NoFrames frames;
  if (record_frames) session.record_frames(&frames);
  Times times;
  const Clock::time_point start = Clock::now();
  bool rewinding = false;
  Clock::time_point last;
  host.on_sleep = [&] {
    if (!rewinding) return;
    const Clock::time_point now = Clock::now();
    times.step_ms.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  };
  // Once the keyboard has taken over, the rewind key held for kSteps steps
  // (a step's picture stands 60 ms of the host's time), then the PC off.
  session.call_at(script.end + 1'000'000, [&] {
    times.resume_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    rewinding = true;
    last = Clock::now();
    session.key(kCtrl, true, false, {});
    session.key(kF9, true, false, {.ctrl = true});
    host.later(Session::kRewindShow * kSteps - 1, [&](Session& s) {
      rewinding = false;
      s.key(kF9, false, false, {});
      s.key(kCtrl, false, false, {});
      s.close();
    });
  });
  session.run();
  return times;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DATA_DIR SCRIPT...\n", argv[0]);
    return 2;
  }
  pc::machine().files.set_current_directory(argv[1]);
  std::printf("%-34s %12s %18s %18s\n", "session", "resume", "rewind step", "from power-on");
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i]);
    auto parsed = pc::host::parse_key_script(in);
    if (!parsed.error.empty()) {
      std::fprintf(stderr, "%s: %s\n", argv[i], parsed.error.c_str());
      return 1;
    }
    const Times kept = measure(parsed.script, false);
    const Times replayed = measure(parsed.script, true);
    char name[64];
    std::snprintf(name, sizeof name, "%.0f s of walking", double(parsed.script.end) / 1e9);
    std::printf("%-34s %9.0f ms %9.1f ms (max %.1f) %9.0f ms\n", name, kept.resume_ms, median(kept.step_ms),
                kept.step_ms.empty() ? 0 : *std::max_element(kept.step_ms.begin(), kept.step_ms.end()),
                median(replayed.step_ms));
  }
  return 0;
}
