// What the page calls: a run of mapwalk live or from a key script, the keys
// and gamepads, the screen as bytes. The page's script (page.js) does the rest.
#include <emscripten.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "platform/host/capture.h"
#include "platform/host/data_check.h"
#include "platform/host/headless.h"
#include "platform/host/key_script.h"
#include "platform/host/printable.h"
#include "platform/host/web/page_host.h"
#include "platform/machine.h"
#include "scene/mapwalk_program.h"

// A shot of a key script, handed to the page instead of a file.
EM_JS(void, page_shot, (const char* name, const void* bytes, int size), {
  mapwalkPage.shot(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});

// Hands the browser control for a moment (a key script runs for long).
EM_JS(void, page_yield, (), {
  Asyncify.handleSleep(function(wake) { mapwalkPage.yieldNow(wake); });
});

namespace {

using namespace pc;
using namespace pc::host;

const ProgramInfo& program = kMapwalkProgram;
constexpr char kDataDir[] = "data";  // in the page's own file system, filled by page.js
constexpr int kUsageError = 2;
constexpr int kFatalError = 255;  // the program's exit(-1)
// In virtual time the page gets control back after this much host time.
constexpr Nanoseconds kScriptSlice = 30'000'000;

PageHost* live = nullptr;
std::string output;
std::vector<std::uint8_t> shot_bytes;
// The page writes a key's KeyboardEvent.code here, then calls mapwalk_key:
// keys come while the program sleeps, when ccall cannot pass strings.
char key_code[32];

// Checks the data files and runs the program on `host`; returns the status
// as mapwalk's own.
int run_program(Host& host) {
  output.clear();
  if (const std::string wrong =
          check_data_files(program.name, kDataDir, program.data_files, "give them with \"use your own files\"");
      !wrong.empty()) {
    std::fputs(wrong.c_str(), stderr);
    return kUsageError;
  }
  machine().files.set_current_directory(kDataDir);
  machine().set_output([](std::string_view text) { output += text; });
  const int status = machine().run(program.program, &host);
  if (status == kFatalError)
    std::fprintf(stderr, "%s: the program ended with a fatal error (exit code -1)\n", program.name.c_str());
  return status;
}

}  // namespace

extern "C" {

// The walk in real time, until the program ends or the page stops it.
EMSCRIPTEN_KEEPALIVE int mapwalk_run_live() {
  PageHost host;
  live = &host;
  const int status = run_program(host);
  live = nullptr;
  return status;
}

// The walk driven by a key script, in virtual time, as mapwalk --headless --keys runs it.
EMSCRIPTEN_KEEPALIVE int mapwalk_run_script(const char* text, const char* url) {
  output.clear();
  std::istringstream in(text);
  ParsedScript parsed = parse_key_script(in);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", program.name.c_str(), printable(url).c_str(), parsed.error.c_str());
    return kUsageError;
  }
  HeadlessHost host(std::move(parsed.script), program.name, [](const std::string& file, const Screen& screen) {
    const std::vector<std::uint8_t> bytes = raw_bytes(screen);
    page_shot(file.c_str(), bytes.data(), int(bytes.size()));
    return std::string();
  });
  PageFrame frame;
  Nanoseconds last_yield = page_clock();
  host.on_frame = [&](const Screen& screen, std::uint64_t) {
    frame.take(screen);
    if (page_clock() - last_yield < kScriptSlice) return;
    frame.draw();
    page_yield();
    last_yield = page_clock();
  };
  const int status = run_program(host);
  frame.take(machine().screen());
  frame.draw();
  return status;
}

EMSCRIPTEN_KEEPALIVE char* mapwalk_key_code() { return key_code; }

// A key going down (1) or up (0); 1 if the PC received it (a live run is on
// and its keyboard has the key).
EMSCRIPTEN_KEEPALIVE int mapwalk_key(int down) {
  key_code[sizeof key_code - 1] = 0;
  return live && live->key(key_code, down != 0);
}

// The controls of the gamepad at `index` of navigator.getGamepads(), in the
// standard mapping's layout: bit n of `buttons` is its button n, `x` and `y`
// its left stick. 1 if the keys that the PC holds changed.
EMSCRIPTEN_KEEPALIVE int mapwalk_pad(int index, int buttons, double x, double y) {
  if (!live) return 0;
  PadState state;
  for (int b = 0; b < kPadButtons; ++b) state.buttons[b] = (buttons >> b & 1) != 0;
  state.stick_x = x;
  state.stick_y = y;
  return live->pad(index, state);
}

// A gamepad unplugged: what it held goes up. 1 if the keys that the PC holds changed.
EMSCRIPTEN_KEEPALIVE int mapwalk_pad_gone(int index) { return live && live->pad_gone(index); }

EMSCRIPTEN_KEEPALIVE void mapwalk_release_all() {
  if (live) live->release_all();
}

EMSCRIPTEN_KEEPALIVE void mapwalk_stop() {
  if (live) live->stop();
}

// What the program printed in the last run.
EMSCRIPTEN_KEEPALIVE const char* mapwalk_output() { return output.c_str(); }

// The screen now in the .raw layout: video memory, then the DAC.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* mapwalk_shot() {
  shot_bytes = raw_bytes(machine().screen());
  return shot_bytes.data();
}

// The machine's clock in milliseconds, to compare with the page's (bench/web_budgets.py).
EMSCRIPTEN_KEEPALIVE double mapwalk_clock_ms() { return double(machine().clock.now()) / 1e6; }

}  // extern "C"
