// The clip: the last ten seconds of what the monitor showed, kept in memory
// so that a GIF of them can be had at any moment (Alt+F12, the page's clip
// button, a key script's `clip`) without --record.
//
// Its frames are those --record writes: a GifRecorder fed every frame from
// power-on decides and encodes them, and the ring keeps their bytes, one
// picture (the frames of one change of the picture) at a time, for the last
// ten seconds and a little more. A GIF frame holds only what changed since
// the frame before, so a clip cannot begin at any of them: a picture that
// lasts to a second or more after the last key frame began is also encoded
// whole, as a key frame, and a clip begins at the last key frame at or
// before its ten seconds. Where that picture still showed ten seconds before the end, its
// time is cut to begin there; otherwise the clip begins with it, up to a
// second earlier. The picture showing at the end goes in whole, its time
// ending at the moment of the clip, as --record ends its last one.
//
// Decoded, a clip shows the same pictures for the same hundredths of a
// second as the stretch of a --record GIF of the same run (its first and last
// picture cut to the clip's ends): the delays are counted on the same running
// total from power-on.
//
// A replay in virtual time (a resume, a rewind's step) need not encode what
// is long past: the session lets those frames go by (skip()) and feeds the
// clip again a little before the replay's end. A recording begun late
// decides as one begun at power-on from the first change of the picture
// that comes 2/100 s or more after the one before: it then writes its
// picture, as the other does, and both go on alike. What it wrote before
// that is dropped.
//
// The memory it takes: the recorder's own pictures (576 KB), a copy of the
// screen (65 KB), and the ring, the encoded frames of 10 to 11 seconds and
// their key frames: for mapwalk from 2 KB (standing still) to 2.8 MB (Tab
// held, new colours at every frame), at most kMostBytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/host/gif.h"
#include "platform/host/gif_encoder.h"

namespace pc::host {

class ClipRecorder {
 public:
  static constexpr long kLength = 1000;      // hundredths of a second: what a clip holds
  static constexpr long kKeyInterval = 100;  // hundredths of a second between key frames
  // The most the ring holds: beyond it, a clip holds less than ten seconds.
  static constexpr std::size_t kMostBytes = 16 << 20;
  // A replay in virtual time feeds the clip from this long before its end.
  static constexpr Nanoseconds kLead = 12'000'000'000;

  ClipRecorder();
  ~ClipRecorder();
  ClipRecorder(const ClipRecorder&) = delete;
  ClipRecorder& operator=(const ClipRecorder&) = delete;

  // The screen as shown from `at` (emulated time) on, as Session::present
  // hands every frame to --record.
  void add(const Screen& screen, Nanoseconds at);
  // The screen of a frame that goes by unseen: the clip begins anew with
  // the next one added. A frame earlier than the one before (the session
  // started again from power-on) begins it anew too.
  void skip();
  // The clip that ends at `end`, the bytes of a GIF file; empty before the
  // first frame, or if an encoder failed.
  std::vector<std::uint8_t> gif(Nanoseconds end);

  // The bytes that the ring holds now (the fixed buffers apart).
  std::size_t ring_bytes() const { return bytes_; }

 private:
  // One picture written by the recorder: from `start` to `end` (hundredths
  // of a second from power-on), its frames' bytes, and for a picture at a
  // key frame the picture whole as one frame.
  struct Picture {
    long start = 0, end = 0;
    std::vector<std::uint8_t> frames;
    std::vector<std::uint8_t> key;
  };

  void begin(bool late);
  void keep(const Screen& screen);
  std::vector<std::uint8_t> whole_frame(long delay);
  void forget_before(long from);
  void forget(std::size_t pictures);

  std::vector<std::uint8_t> written_;  // what the recorder's encoder wrote since it was last taken
  std::vector<std::uint8_t> encoded_;  // the same for the encoder of whole frames
  std::FILE* frames_stream_ = nullptr;
  std::FILE* whole_stream_ = nullptr;
  GifRecorder recorder_;
  std::unique_ptr<GifEncoder> whole_;
  std::vector<std::uint8_t> header_;  // the GIF's header, screen and loop extension
  bool failed_ = false;
  bool started_ = false;  // a frame has come since the clip began
  bool skipped_ = false;  // frames went by since
  Nanoseconds last_at_ = 0;
  // Begun late: the recorder's pictures are those of a recording from power-on
  // from this time on (hundredths of a second), once it is known.
  std::optional<long> exact_from_;

  std::deque<Picture> ring_;
  std::size_t bytes_ = 0;  // the frames' bytes in the ring
  long last_key_ = 0;
  // The screen of the last frame: what the picture not yet written shows.
  std::vector<std::uint8_t> pixels_ = std::vector<std::uint8_t>(kScreenBytes);
  DacTable dac_{};
  bool shown_ = false;
};

// Writes `bytes` under `path`, as every output is written (output_file.h).
// Returns an empty string or "PATH: cannot write: REASON".
std::string write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace pc::host
