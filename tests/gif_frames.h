// The frames of a GIF as a player shows them, decoded with giflib, and the
// check that one GIF shows what another does over the same stretch.
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/memory.h"

namespace gif_frames {

// One picture of a GIF as a player shows it, from `start` for `delay`
// hundredths of a second after the GIF's beginning.
struct Shown {
  long start = 0, delay = 0;
  std::vector<std::uint32_t> picture;  // 0xRRGGBB
};

// The frames of a GIF laid one over the other, as giflib decodes them.
inline std::vector<Shown> decode(const std::vector<std::uint8_t>& bytes) {
  struct Reader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
  } reader{bytes};
  auto read = [](GifFileType* gif, GifByteType* to, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    const std::size_t take = std::min(std::size_t(n), r->bytes.size() - r->at);
    std::copy_n(r->bytes.begin() + long(r->at), take, to);
    r->at += take;
    return int(take);
  };
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, read, &error);
  if (!gif) {
    ADD_FAILURE() << GifErrorString(error);
    return {};
  }
  std::vector<Shown> frames;
  if (DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << GifErrorString(gif->Error);
  } else {
    std::vector<std::uint32_t> canvas(pc::kScreenBytes, 0);
    long start = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      GraphicsControlBlock gcb{};
      EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
      const GifImageDesc& d = image.ImageDesc;
      for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) {
          const GifColorType c = d.ColorMap->Colors[image.RasterBits[y * d.Width + x]];
          canvas[std::size_t(320 * (d.Top + y) + d.Left + x)] = std::uint32_t{c.Red} << 16 | c.Green << 8 | c.Blue;
        }
      frames.push_back({start, gcb.DelayTime, canvas});
      start += gcb.DelayTime;
    }
  }
  DGifCloseFile(gif, &error);
  return frames;
}

inline long length(const std::vector<Shown>& frames) { return frames.empty() ? 0 : frames.back().start + frames.back().delay; }

// `clip`, which ends `end` hundredths of a second after the beginning of
// `full`, shows what `full` shows over the same stretch: picture for picture
// and delay for delay, the last cut to the clip's end, and the first to its
// beginning if `cut` (else it begins where the recording's does).
inline void expect_stretch_of(const std::vector<Shown>& clip, long end, const std::vector<Shown>& full, const char* what,
                       bool cut = true) {
  ASSERT_FALSE(clip.empty()) << what;
  const long begin = end - length(clip);
  std::size_t j = 0;
  for (std::size_t i = 0; i < clip.size(); ++i) {
    const long from = begin + clip[i].start, to = from + clip[i].delay;
    while (j < full.size() && full[j].start + full[j].delay <= from) ++j;
    ASSERT_LT(j, full.size()) << what << ": frame " << i << " lies past the recording's end";
    const Shown& f = full[j];
    EXPECT_TRUE(clip[i].picture == f.picture) << what << ": frame " << i << " at " << from << " shows another picture";
    if (i > 0 || !cut) {
      EXPECT_EQ(from, f.start) << what << ": frame " << i << " begins elsewhere";
    }
    if (i + 1 < clip.size()) {
      EXPECT_EQ(to, f.start + f.delay) << what << ": frame " << i << " ends elsewhere";
    } else {
      EXPECT_GE(f.start + f.delay, to) << what << ": the last frame lasts longer than the recording's";
    }
  }
}

}  // namespace gif_frames
