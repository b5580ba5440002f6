#include "platform/host/clip.h"

#include <algorithm>
#include <array>

#include "platform/host/capture.h"
#include "platform/host/output_file.h"

namespace pc::host {
namespace {

// A stream whose bytes are appended to `*to`: where the encoders write.
std::FILE* stream_into(std::vector<std::uint8_t>* to) {
  cookie_io_functions_t io{};
  io.write = [](void* cookie, const char* bytes, std::size_t n) -> ssize_t {
    auto* out = static_cast<std::vector<std::uint8_t>*>(cookie);
    out->insert(out->end(), bytes, bytes + n);
    return ssize_t(n);
  };
  std::FILE* stream = fopencookie(to, "w", io);
  if (stream) std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

// A frame's delay, in its graphic control extension (21 F9 04, flags, the
// delay's low and high byte), which every frame begins with.
void set_delay(std::vector<std::uint8_t>& frame, std::size_t at, long delay) {
  frame[at + 4] = std::uint8_t(delay);
  frame[at + 5] = std::uint8_t(delay >> 8);
}

}  // namespace

ClipRecorder::ClipRecorder()
    : frames_stream_(stream_into(&written_)), whole_stream_(stream_into(&encoded_)), whole_(host_gif_encoder()) {
  failed_ = !frames_stream_ || !whole_stream_ || !whole_->open(whole_stream_);
  begin(false);
}

ClipRecorder::~ClipRecorder() {
  // The encoders write their trailers as they close: into the streams still open.
  whole_.reset();
  recorder_.finish(0);
  if (frames_stream_) std::fclose(frames_stream_);
  if (whole_stream_) std::fclose(whole_stream_);
}

// A recording of its own, its header kept for every clip: from power-on,
// or `late`.
void ClipRecorder::begin(bool late) {
  forget(ring_.size());
  started_ = false;
  last_at_ = 0;
  exact_from_ = late ? std::nullopt : std::optional<long>(0);
  if (failed_) return;
  recorder_.finish(0);
  written_.clear();
  failed_ = !recorder_.start(frames_stream_).empty();
  header_ = written_;
  written_.clear();
}

void ClipRecorder::skip() {
  if (!skipped_) begin(true);
  skipped_ = true;
}

void ClipRecorder::add(const Screen& screen, Nanoseconds at) {
  if (at < last_at_) begin(false);
  last_at_ = at;
  skipped_ = false;
  if (failed_) return;
  const long start = recorder_.pending_start();
  const long changed = recorder_.last_change();
  if (!recorder_.add(screen, at).empty()) {
    failed_ = true;
    return;
  }
  if (!exact_from_ && started_ && recorder_.last_change() - changed >= GifRecorder::kMinDelay)
    exact_from_ = recorder_.last_change();
  // A picture written: the one of the frames before this, which the copy
  // of the screen still shows.
  if (!written_.empty()) {
    Picture picture{start, recorder_.pending_start(), std::move(written_), {}};
    written_ = {};
    if (exact_from_ && picture.start >= *exact_from_) {
      if (ring_.empty() || picture.end >= last_key_ + kKeyInterval) {
        picture.key = whole_frame(0);  // its delay is set when a clip begins with it
        last_key_ = picture.start;
      }
      picture.frames.shrink_to_fit();
      bytes_ += picture.frames.size() + picture.key.size();
      ring_.push_back(std::move(picture));
      forget_before(ring_.back().end - kLength);
      // Past its bound the ring keeps less than ten seconds: from a later key frame.
      while (bytes_ > kMostBytes) {
        const auto key = std::find_if(ring_.begin() + 1, ring_.end(), [](const Picture& p) { return !p.key.empty(); });
        if (key == ring_.end()) break;
        forget(std::size_t(key - ring_.begin()));
      }
    }
  }
  keep(screen);
}

// The screen copied, only what changed where the record of changes says.
void ClipRecorder::keep(const Screen& screen) {
  if (started_ && screen.changes && !screen.changes->everything()) {
    screen.changes->for_each_run([&](std::uint32_t at, std::uint32_t n) {
      std::copy_n(screen.pixels.begin() + at, n, pixels_.begin() + at);
    });
  } else {
    std::copy(screen.pixels.begin(), screen.pixels.end(), pixels_.begin());
  }
  dac_ = screen.dac;
  shown_ = screen.shown;
  started_ = true;
}

// The copy of the screen as one frame of the whole screen, as the recorder
// stores a picture: its colours widened to 8 bits, all black while the
// picture is off.
std::vector<std::uint8_t> ClipRecorder::whole_frame(long delay) {
  std::array<std::uint8_t, 768> colours{};
  std::vector<std::uint8_t> black;
  if (shown_) {
    for (std::size_t k = 0; k < 256; ++k)
      for (std::size_t c = 0; c < 3; ++c) colours[3 * k + c] = widen6(dac_[k][c]);
  } else {
    black.assign(kScreenBytes, 0);
  }
  encoded_.clear();
  if (!whole_->frame(int(delay), 0, 0, 320, 200, colours, shown_ ? pixels_.data() : black.data(), 320)) {
    failed_ = true;
    encoded_.clear();
  }
  std::vector<std::uint8_t> frame = std::move(encoded_);
  encoded_ = {};
  return frame;
}

// Keeps the pictures from the last key frame at or before `from` on.
void ClipRecorder::forget_before(long from) {
  std::size_t first = 0;
  for (std::size_t i = 0; i < ring_.size() && ring_[i].start <= from; ++i)
    if (!ring_[i].key.empty()) first = i;
  forget(first);
}

void ClipRecorder::forget(std::size_t pictures) {
  for (std::size_t i = 0; i < pictures; ++i) bytes_ -= ring_[i].frames.size() + ring_[i].key.size();
  ring_.erase(ring_.begin(), ring_.begin() + long(pictures));
}

std::vector<std::uint8_t> ClipRecorder::gif(Nanoseconds end) {
  if (failed_ || !started_ || skipped_) return {};
  // The clip ends where the picture showing now would end if the run ended
  // here, as --record ends its last one.
  const long pending = recorder_.pending_start();
  const long last = std::max(GifRecorder::centiseconds(end), pending + GifRecorder::kMinDelay);
  const long from = last - kLength;
  forget_before(from);
  std::vector<std::uint8_t> bytes = header_;
  // The pictures from the first key frame on, unless the picture showing
  // now showed already ten seconds ago. (A clip begun late that has not yet
  // seen its first exact picture has none: the picture showing now alone.)
  if (pending > from && !ring_.empty()) {
    const Picture& first = ring_.front();
    const long begins = first.end > from ? std::max(first.start, from) : first.start;
    const std::size_t at = bytes.size();
    bytes.insert(bytes.end(), first.key.begin(), first.key.end());
    set_delay(bytes, at, first.end - begins);
    for (std::size_t i = 1; i < ring_.size(); ++i) bytes.insert(bytes.end(), ring_[i].frames.begin(), ring_[i].frames.end());
  }
  const std::vector<std::uint8_t> now = whole_frame(last - std::max(pending, from));
  if (failed_) return {};
  bytes.insert(bytes.end(), now.begin(), now.end());
  bytes.push_back(0x3B);  // the trailer
  return bytes;
}

std::string write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  return write_file_atomically(path, [&](std::FILE* out) { return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size(); });
}

}  // namespace pc::host
