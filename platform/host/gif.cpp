#include "platform/host/gif.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/capture.h"
#include "platform/host/printable.h"

namespace pc::host {
namespace {

constexpr Nanoseconds kCentisecond = 10'000'000;
constexpr long kLongestDelay = 65535;  // the delay field is 16 bits

}  // namespace

long GifRecorder::centiseconds(Nanoseconds t) { return long((t + kCentisecond / 2) / kCentisecond); }

GifRecorder::~GifRecorder() { abandon(); }

void GifRecorder::abandon() {
  gif_.reset();
  file_.abandon();
  out_ = nullptr;
}

// Throws the recording away and says why it failed.
std::string GifRecorder::fail() {
  const int error = out_ && std::ferror(out_) ? (errno ? errno : EIO) : 0;
  const std::string why = error ? std::strerror(error) : gif_ && !gif_->error().empty() ? gif_->error() : "write failed";
  abandon();
  return printable(path_.string()) + ": cannot write: " + why;
}

std::string GifRecorder::start(const std::filesystem::path& path) {
  abandon();
  path_ = path;
  if (std::string error = file_.open(path); !error.empty()) return error;
  return begin(file_.stream());
}

std::string GifRecorder::start(std::FILE* out) {
  abandon();
  path_.clear();
  return begin(out);
}

std::string GifRecorder::begin(std::FILE* out) {
  out_ = out;
  gif_ = make_encoder_();
  if (!gif_->open(out_)) return fail();
  has_pending_ = false;
  unwritten_.note_everything();
  canvas_.clear();
  emitted_cs_ = 0;
  frames_written_ = 0;
  return {};
}

// Whether the record of what changed since the last present can stand for a
// comparison with the pending picture: it names every difference when the
// pending picture is that last present's, unless it says everything.
bool GifRecorder::incremental(const Screen& screen) const {
  return pending_is_last_ && screen.changes && !screen.changes->everything() && screen.shown && pending_.shown;
}

bool GifRecorder::same_as_pending(const Screen& screen) {
  if (incremental(screen)) {
    bool same = true;
    screen.changes->for_each_run([&](std::uint32_t at, std::uint32_t n) {
      same = same && std::equal(screen.pixels.begin() + at, screen.pixels.begin() + at + n, pending_.pixels.begin() + at);
    });
    return same;
  }
  if (screen.shown == pending_.shown) {
    // Dark is dark; and the record of a change from dark says everything.
    if (!screen.shown) return true;
    if (screen.dac == pending_.dac && std::equal(screen.pixels.begin(), screen.pixels.end(), pending_.pixels.begin()))
      return pending_is_last_ = true;
  }
  // A palette change that touches no colour in use, or a black screen going
  // dark, changes nothing that is seen; the pending picture is then no longer
  // the one last presented.
  std::vector<std::uint32_t> argb(kScreenBytes);
  to_argb(screen, std::span<std::uint32_t, kScreenBytes>(argb.data(), kScreenBytes));
  pending_is_last_ = false;
  return argb == pending_.argb;
}

void GifRecorder::take(const Screen& screen) {
  Picture& p = pending_;
  if (incremental(screen)) {
    // Only what the record names: the colours, the DAC and picture on/off are as they were.
    const ScreenChanges& changes = *screen.changes;
    changes.for_each_run(
        [&](std::uint32_t at, std::uint32_t n) { std::copy_n(screen.pixels.begin() + at, n, p.pixels.begin() + at); });
    update_frame(screen, changes, std::span<std::uint32_t, kScreenBytes>(p.argb.data(), kScreenBytes));
    unwritten_.add(changes);
    return;
  }
  p.shown = screen.shown;
  p.dac = screen.dac;
  to_argb(screen, std::span<std::uint32_t, kScreenBytes>(p.argb.data(), kScreenBytes));
  if (screen.shown) {
    std::copy(screen.pixels.begin(), screen.pixels.end(), p.pixels.begin());
    for (int k = 0; k < 256; ++k)
      for (int c = 0; c < 3; ++c) p.colours[std::size_t(3 * k + c)] = widen6(screen.dac[std::size_t(k)][std::size_t(c)]);
  } else {
    std::fill(p.pixels.begin(), p.pixels.end(), std::uint8_t{0});
    p.colours.fill(0);
  }
  has_pending_ = true;
  pending_is_last_ = true;
  unwritten_.note_everything();
}

struct GifRecorder::Moment : Mark {
  long offset = 0;
  Picture pending;
  bool has_pending = false, pending_is_last = false;
  ScreenChanges unwritten;
  std::vector<std::uint32_t> canvas;
  long emitted_cs = 0;
  std::size_t frames_written = 0;
};

// Each frame is written whole as it is added, so the file ends at a frame
// between two calls: cut back there, it goes on as it went on then.
std::unique_ptr<FrameRecording::Mark> GifRecorder::mark() {
  std::FILE* const out = out_;
  if (!gif_ || !can_go_back() || std::fflush(out) != 0) return nullptr;
  const long offset = std::ftell(out);
  if (offset < 0) return nullptr;
  auto m = std::make_unique<Moment>();
  m->offset = offset;
  m->pending = pending_;
  m->has_pending = has_pending_;
  m->pending_is_last = pending_is_last_;
  m->unwritten = unwritten_;
  m->canvas = canvas_;
  m->emitted_cs = emitted_cs_;
  m->frames_written = frames_written_;
  return m;
}

std::string GifRecorder::back_to(const Mark& mark) {
  const auto& m = static_cast<const Moment&>(mark);
  std::FILE* const out = out_;
  if (!gif_) return {};
  if (std::fflush(out) != 0 || ftruncate(fileno(out), m.offset) != 0 || std::fseek(out, m.offset, SEEK_SET) != 0)
    return fail();
  pending_ = m.pending;
  has_pending_ = m.has_pending;
  pending_is_last_ = m.pending_is_last;
  unwritten_ = m.unwritten;
  canvas_ = m.canvas;
  emitted_cs_ = m.emitted_cs;
  frames_written_ = m.frames_written;
  return {};
}

std::string GifRecorder::add(const Screen& screen, Nanoseconds at) {
  if (!gif_) return {};
  if (!has_pending_) {
    emitted_cs_ = changed_cs_ = centiseconds(at);
    pending_is_last_ = false;
    take(screen);
    return {};
  }
  if (same_as_pending(screen)) return {};
  changed_cs_ = centiseconds(at);
  const long delay = changed_cs_ - emitted_cs_;
  if (delay >= kMinDelay) {
    if (!write_pending(delay)) return fail();
    emitted_cs_ += delay;
  }
  take(screen);
  return {};
}

// Writes the pending picture as the rectangle in which it differs from what
// the frames before left, and then, for delays beyond what one frame can
// hold, one-pixel frames that change nothing.
bool GifRecorder::write_pending(long delay) {
  const bool first = canvas_.empty();
  if (first) canvas_.assign(kScreenBytes, 0);
  // The canvas equals the pending picture outside what changed in it since
  // the last frame written.
  const Area changed = unwritten_.area();
  unwritten_.clear();
  int left = 320, top = 200, right = -1, bottom = -1;
  for (int y = changed.y; y < changed.y + changed.height; ++y) {
    const std::uint32_t* now = pending_.argb.data() + 320 * y;
    const std::uint32_t* before = canvas_.data() + 320 * y;
    for (int x = changed.x; x < changed.x + changed.width; ++x) {
      if (!first && now[x] == before[x]) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = y;
    }
  }
  if (right < 0) left = top = right = bottom = 0;  // nothing to change: a frame to keep the time
  for (int y = top; y <= bottom; ++y)
    std::copy_n(pending_.argb.data() + 320 * y + left, right - left + 1, canvas_.data() + 320 * y + left);

  const int first_delay = int(std::min(delay, kLongestDelay));
  if (!write_frame(left, top, right - left + 1, bottom - top + 1, first_delay)) return false;
  for (delay -= first_delay; delay > 0; delay -= kLongestDelay)
    if (!write_frame(0, 0, 1, 1, int(std::min(delay, kLongestDelay)))) return false;
  return true;
}

bool GifRecorder::write_frame(int left, int top, int width, int height, int delay) {
  if (!gif_->frame(delay, left, top, width, height, pending_.colours, pending_.pixels.data() + 320 * top + left, 320))
    return false;
  ++frames_written_;
  return true;
}

std::string GifRecorder::finish(Nanoseconds end) {
  if (!gif_) return {};
  if (has_pending_ && !write_pending(std::max(centiseconds(end) - emitted_cs_, long{kMinDelay})))
    return fail();
  has_pending_ = false;
  if (!gif_->close()) return fail();
  gif_.reset();
  return path_.empty() ? std::string() : file_.commit();
}

}  // namespace pc::host
