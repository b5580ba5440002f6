// The recording of a run: every frame shown, as an animated GIF.
//
// A GIF counts time in hundredths of a second. Each frame's delay is the
// time until the next change of the picture, taken from the machine's clock
// and rounded on the running total, so that the rounding of one frame is
// carried into the next and the whole stays true. Only frames that look
// different are stored, and each only as the rectangle that changed; the
// record of what changed on the screen says where to look. Every
// frame carries the DAC's colours of its moment as its own colour table.
//
// Players show frames shorter than 2/100 s at a tenth of a second instead,
// so a change that the next one replaces sooner than that is left out; the
// next one takes its time.
//
// The file is written through OutputFile (output_file.h): under a temporary
// name beside the target, renamed when finished, so that a failed or
// abandoned recording leaves no half-written GIF.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/host/frame_recording.h"
#include "platform/host/gif_encoder.h"
#include "platform/host/output_file.h"

namespace pc::host {

class GifRecorder : public FrameRecording {
 public:
  static constexpr int kMinDelay = 2;  // hundredths of a second

  // The bytes through the host's encoder, or `encoder`'s.
  explicit GifRecorder(std::unique_ptr<GifEncoder> (*encoder)() = host_gif_encoder) : make_encoder_(encoder) {}
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;
  ~GifRecorder() override;  // an unfinished recording is thrown away

  // Starts a recording into `path`. Returns an empty string or what went wrong.
  std::string start(const std::filesystem::path& path);
  // Starts a recording into `out`, a stream of the caller's that stays
  // open: the frames as they are written (the clip's ring keeps them).
  std::string start(std::FILE* out);
  // The picture that the monitor shows from `at` (emulated time) on.
  std::string add(const Screen& screen, Nanoseconds at) override;
  // Ends the recording at `end`: writes the last picture and puts the file
  // in place under its name.
  std::string finish(Nanoseconds end) override;
  std::string restart() override { return path_.empty() ? start(out_) : start(path_); }
  // Where the file stands and the picture not yet written; none when the
  // file cannot be cut back (a pipe, a device).
  std::unique_ptr<Mark> mark() override;
  std::string back_to(const Mark& mark) override;
  // Only a file written through a temporary (not a pipe, not a device).
  bool can_go_back() const override { return !path_.empty() && file_.through_temporary(); }

  bool recording() const { return gif_ != nullptr; }
  std::size_t frames_written() const { return frames_written_; }
  // Where the picture not yet written begins: the delays written so far, in
  // hundredths of a second from power-on (from the first frame's time).
  long pending_start() const { return emitted_cs_; }
  // When the picture last changed (the first frame's time at first).
  long last_change() const { return changed_cs_; }

  // Emulated time in the GIF's hundredths of a second, rounded.
  static long centiseconds(Nanoseconds t);

 private:
  // A picture as the GIF stores it: palette indices and the colours of the
  // moment, and the same as 0xAARRGGBB to compare what is seen.
  struct Picture {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenBytes);
    std::array<std::uint8_t, 768> colours{};  // 8-bit red, green, blue
    std::vector<std::uint32_t> argb = std::vector<std::uint32_t>(kScreenBytes);
    DacTable dac{};  // as it came, to see quickly that nothing changed
    bool shown = false;
  };

  std::string begin(std::FILE* out);
  bool incremental(const Screen& screen) const;
  bool same_as_pending(const Screen& screen);
  void take(const Screen& screen);
  bool write_pending(long delay);
  bool write_frame(int left, int top, int width, int height, int delay);
  std::string fail();
  void abandon();

  std::filesystem::path path_;
  OutputFile file_;
  std::FILE* out_ = nullptr;  // file_'s stream, or the caller's
  std::unique_ptr<GifEncoder> (*make_encoder_)();
  std::unique_ptr<GifEncoder> gif_;

  Picture pending_;                // shown since emitted_cs_, not yet written
  bool has_pending_ = false;
  bool pending_is_last_ = false;   // the pending picture is exactly the screen of the last present
  ScreenChanges unwritten_;        // what changed in the pending picture since the last frame written
  std::vector<std::uint32_t> canvas_;  // what a player shows after the frames written
  long emitted_cs_ = 0;                // the running total of the delays written
  long changed_cs_ = 0;                // when the picture last changed
  std::size_t frames_written_ = 0;

  struct Moment;
};

}  // namespace pc::host
