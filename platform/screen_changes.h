// The record of what changed on the monitor's input since the last present:
// for each row of the screen, the span of columns that video memory had
// written, and whether everything must be looked at again (the DAC's colours
// or picture on/off changed, or the machine was switched on).
//
// Memory notes every write that lands in the screen's 64 000 bytes; the
// machine notes the DAC and picture on/off at each present, hands the record
// to the host with the picture and starts a new one. A host that passes over
// some presents adds their records up. Hosts convert only what the record
// names (update_frame in platform/host/capture.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace pc {

// A rectangle of the screen in pixels; empty when it has no width or height.
struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  constexpr bool empty() const { return width <= 0 || height <= 0; }
  friend constexpr bool operator==(Area, Area) = default;
};
inline constexpr Area kWholeScreen{0, 0, 320, 200};

// The smallest rectangle that holds both.
constexpr Area enclosing(Area a, Area b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

class ScreenChanges {
 public:
  static constexpr int kWidth = 320, kHeight = 200;

  // The columns written in one row, first to last; none when first > last.
  struct Span {
    std::uint16_t first = kWidth, last = 0;
    constexpr bool empty() const { return first > last; }
  };

  // Bytes [offset, offset + count) of the screen buffer were written; both
  // within its 64 000 bytes.
  void note_written(std::uint32_t offset, std::uint32_t count) {
    const std::uint32_t end = offset + count - 1;
    const int top = int(offset / kWidth), bottom = int(end / kWidth);
    const int left = int(offset % kWidth), right = int(end % kWidth);
    if (top == bottom) {
      note_span(top, left, right);
    } else {
      note_span(top, left, kWidth - 1);
      for (int y = top + 1; y < bottom; ++y) note_span(y, 0, kWidth - 1);
      note_span(bottom, 0, right);
    }
  }
  // Columns [left, left + width) of `rows` rows from row `top` on were
  // written; all within the screen.
  void note_columns(int top, int rows, int left, int width) {
    const std::uint16_t first = std::uint16_t(left), last = std::uint16_t(left + width - 1);
    for (int y = top; y < top + rows; ++y) {
      Span& s = rows_[std::size_t(y)];
      s.first = std::min(s.first, first);
      s.last = std::max(s.last, last);
    }
    top_ = std::min(top_, top);
    bottom_ = std::max(bottom_, top + rows - 1);
    left_ = std::min(left_, int(first));
    right_ = std::max(right_, int(last));
  }
  // The picture as a whole must be looked at again.
  void note_everything() { everything_ = true; }

  // Adds the changes of `other`, a later record: what changed in either.
  void add(const ScreenChanges& other);
  // Nothing changed from here on.
  void clear();

  bool everything() const { return everything_; }
  bool none() const { return !everything_ && bottom_ < top_; }
  // The columns written in row y (0 to 199); the whole row when everything().
  Span row(int y) const { return everything_ ? Span{0, kWidth - 1} : rows_[std::size_t(y)]; }
  // The smallest rectangle that holds every change: the whole screen when
  // everything(), empty when none().
  Area area() const;
  // Calls run(offset, count) for the columns written in each row, top to
  // bottom, as offsets into the screen buffer; once for the whole screen
  // when everything().
  template <class Run>
  void for_each_run(Run run) const {
    if (everything_) return run(0u, std::uint32_t{kWidth * kHeight});
    for (int y = top_; y <= bottom_; ++y) {
      const Span s = rows_[std::size_t(y)];
      if (!s.empty()) run(std::uint32_t(kWidth * y + s.first), std::uint32_t(s.last - s.first + 1));
    }
  }

 private:
  void note_span(int y, int left, int right) {
    Span& s = rows_[std::size_t(y)];
    s.first = std::min(s.first, std::uint16_t(left));
    s.last = std::max(s.last, std::uint16_t(right));
    top_ = std::min(top_, y);
    bottom_ = std::max(bottom_, y);
    left_ = std::min(left_, left);
    right_ = std::max(right_, right);
  }

  std::array<Span, kHeight> rows_{};
  int top_ = kHeight, bottom_ = -1, left_ = kWidth, right_ = -1;  // bounds of the spans
  bool everything_ = true;  // a new record knows nothing of what was shown before
};

}  // namespace pc
