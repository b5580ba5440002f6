#include "platform/host/web/page_host.h"

#include <emscripten.h>

#include <algorithm>

#include "platform/host/capture.h"
#include "platform/host/key_codes.h"
#include "platform/host/key_recorder.h"
#include "platform/machine.h"

// The canvas takes bytes red, green, blue, alpha: 0xAABBGGRR read as a
// little-endian word. The page copies the rectangle given out of the whole
// 320 x 200 picture.
EM_JS(void, page_draw, (const void* rgba, int x, int y, int width, int height), {
  mapwalkPage.draw(HEAPU8.subarray(rgba, rgba + 256000), x, y, width, height);
});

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

// Only what the record of what changed names is converted, straight into
// the canvas's byte order.
bool PageFrame::take(const Screen& screen) {
  const std::span<std::uint32_t, kScreenBytes> frame(rgba_.data(), kScreenBytes);
  const Area area = have_ && screen.changes ? update_frame(screen, *screen.changes, frame, PixelOrder::abgr)
                                            : update_frame(screen, ScreenChanges{}, frame, PixelOrder::abgr);
  if (area.empty()) return false;
  have_ = true;
  changed_ = enclosing(changed_, area);
  return true;
}

void PageFrame::draw() {
  if (changed_.empty()) return;
  page_draw(rgba_.data(), changed_.x, changed_.y, changed_.width, changed_.height);
  changed_ = {};
}

void PageHost::present(const Screen& screen, std::uint64_t) {
  if (frame_.take(screen)) last_change_ = page_clock();
}

Nanoseconds PageHost::service(Machine& machine, Nanoseconds now) {
  const bool first = !machine_;
  machine_ = &machine;
  if (first) update_keys();  // those held before the machine's first service point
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
  const auto it = std::find(keys_down_.begin(), keys_down_.end(), *key);
  if (down && it == keys_down_.end()) keys_down_.push_back(*key);
  if (!down && it != keys_down_.end()) keys_down_.erase(it);
  update_keys();
  return true;
}

bool PageHost::pad(int index, const PadState& state) {
  pads_[index] = state;
  return update_keys();
}

bool PageHost::pad_gone(int index) {
  pads_.erase(index);
  return update_keys();
}

void PageHost::release_all() {
  keys_down_.clear();
  for (auto& [index, state] : pads_) state = {};
  update_keys();
}

bool PageHost::update_keys() {
  if (!machine_) return false;
  std::vector<ScanKey> wanted = keys_down_;
  for (const auto& [index, state] : pads_)
    for (ScanKey key : pad_keys(state)) wanted.push_back(key);
  const std::vector<KeyChange> changes = key_changes(held_, wanted);
  for (const KeyChange& c : changes) send_key(machine_->keyboard, c.down, c.key, machine_->clock.now(), nullptr);
  return !changes.empty();
}

}  // namespace pc::host
