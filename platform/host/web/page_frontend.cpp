#include "platform/host/web/page_frontend.h"

#include <emscripten.h>

#include <algorithm>

#include "platform/host/gif_encoder.h"
#include "platform/host/web/page_api.h"

namespace pc::host {

Nanoseconds PageFrontend::clock() const { return Nanoseconds(emscripten_get_now() * 1e6); }

// The page's input comes through the exports as it happens; here the
// browser only gets its turn when the machine has not slept for long.
void PageFrontend::gather(Session&) {
  if (clock() - last_yield_ > (virtual_time_ ? kScriptSlice : kLongestRun)) give_way();
}

// However short the wait, the machine goes on at the next animation frame,
// or while the picture stands still after kStillStepMs at the least: it then
// runs until it is a little ahead of the host clock again. A longer wait (a
// program halted until its next interrupt, a pause) sleeps for all of it,
// unless input of the page wakes it first.
void PageFrontend::sleep_until(Session&, Nanoseconds until) { give_way(until); }

void PageFrontend::give_way(Nanoseconds until) {
  draw();
  const Nanoseconds now = clock();
  if (virtual_time_) {
    page_yield();
  } else if (now - last_change_ > kStill) {
    const Nanoseconds ms = until > now ? (until - now) / 1'000'000 : 0;
    page_sleep(int(std::clamp<Nanoseconds>(ms, kStillStepMs, kLongestSleepMs)));
  } else {
    page_next_frame();
  }
  last_yield_ = clock();
}

void PageFrontend::show(std::span<const std::uint32_t, kScreenBytes> picture, Area changed) {
  picture_ = picture.data();
  changed_ = enclosing(changed_, changed);
  last_change_ = clock();
}

void PageFrontend::draw() {
  if (changed_.empty() || !picture_) return;
  page_draw(picture_, int(kScreenBytes * 4), changed_.x, changed_.y, changed_.width, changed_.height);
  changed_ = {};
}

// The page has no giflib: its GIFs come from the encoder that writes the same bytes.
std::unique_ptr<GifEncoder> host_gif_encoder() { return lzw_gif_encoder(); }

void PageFrontend::show_status(const std::string& text) { page_status(text.c_str()); }

void PageFrontend::toggle_fullscreen() { page_fullscreen(); }

std::string PageFrontend::save_screenshot(const std::string& name, const Screen& screen) {
  std::vector<std::uint32_t> rgba(kScreenBytes);
  update_frame(screen, ScreenChanges{}, std::span<std::uint32_t, kScreenBytes>(rgba.data(), kScreenBytes),
               PixelOrder::abgr);
  page_save_png(name.c_str(), rgba.data(), int(rgba.size() * 4));
  return {};
}

std::string PageFrontend::save_file(const std::string& name, std::span<const std::uint8_t> bytes) {
  page_download(name.c_str(), bytes.data(), int(bytes.size()));
  return {};
}

}  // namespace pc::host
