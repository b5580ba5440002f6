#include "platform/host/web/page_host.h"

#include <emscripten.h>

#include <algorithm>

#include "platform/host/capture.h"
#include "platform/host/key_codes.h"
#include "platform/machine.h"

// The canvas takes bytes red, green, blue, alpha: 0xAABBGGRR read as a
// little-endian word.
EM_JS(void, page_draw, (const void* rgba), { mapwalkPage.draw(HEAPU8.subarray(rgba, rgba + 256000)); });

// Suspend the program until the browser's next animation frame, or for `ms`
// milliseconds unless a key of the page comes first.
EM_JS(void, page_next_frame, (), {
  Asyncify.handleSleep(function(wake) { mapwalkPage.nextFrame(wake); });
});
EM_JS(void, page_sleep, (int ms), {
  Asyncify.handleSleep(function(wake) { mapwalkPage.sleep(ms, wake); });
});

namespace pc::host {

Nanoseconds page_clock() { return Nanoseconds(emscripten_get_now() * 1e6); }

bool PageFrame::take(const Screen& screen) {
  const bool same = have_ && screen.shown == shown_ &&
                    (!screen.shown || (screen.dac == dac_ && std::equal(screen.pixels.begin(), screen.pixels.end(),
                                                                         pixels_.begin())));
  if (same) return false;
  have_ = true;
  changed_ = true;
  shown_ = screen.shown;
  dac_ = screen.dac;
  std::copy(screen.pixels.begin(), screen.pixels.end(), pixels_.begin());
  return true;
}

void PageFrame::draw() {
  if (!have_ || !changed_) return;
  changed_ = false;
  const Screen screen{std::span<const std::uint8_t, kScreenBytes>(pixels_.data(), kScreenBytes), dac_, shown_};
  to_argb(screen, std::span<std::uint32_t, kScreenBytes>(rgba_.data(), kScreenBytes));
  for (std::uint32_t& p : rgba_) p = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
  page_draw(rgba_.data());
}

void PageHost::present(const Screen& screen, std::uint64_t) {
  if (frame_.take(screen)) last_change_ = page_clock();
}

Nanoseconds PageHost::service(Machine& machine, Nanoseconds now) {
  machine_ = &machine;
  if (stopping_) throw PowerOff{kStopped};
  // A machine slower than the host clock never waits: give the page its turn anyway.
  if (page_clock() - last_yield_ > kLongestRun) give_way();
  return now + kServiceInterval;
}

Nanoseconds PageHost::host_clock() const { return page_clock(); }

// However short the wait, the machine goes on at the next animation frame
// (or timer): it then runs until it is a little ahead of the host clock again.
void PageHost::wait(Nanoseconds) { give_way(); }

void PageHost::give_way() {
  frame_.draw();
  if (page_clock() - last_change_ > kStill) page_sleep(kStillStepMs);
  else page_next_frame();
  last_yield_ = page_clock();
  if (stopping_) throw PowerOff{kStopped};
}

bool PageHost::key(std::string_view code, bool down) {
  const auto key = scan_key_for_code(code);
  if (!key) return false;
  if (machine_) {
    if (down) machine_->keyboard.press(*key, machine_->clock.now());
    else machine_->keyboard.release(*key, machine_->clock.now());
  }
  return true;
}

void PageHost::release_all() {
  if (machine_) machine_->keyboard.release_all(machine_->clock.now());
}

}  // namespace pc::host
