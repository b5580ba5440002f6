/*
 * Keeps a record's row spans and their bounds in step: rows outside top_ to bottom_ stay empty, so
 * merging and clearing visit only those between.
 */
#include "platform/screen_changes.h"

namespace pc {

void ScreenChanges::add(const ScreenChanges& other) {
  everything_ = everything_ || other.everything_;
  if (everything_ || other.bottom_ < other.top_) return;
  for (int y = other.top_; y <= other.bottom_; ++y) {
    const Span s = other.rows_[std::size_t(y)];
    if (!s.empty()) note_span(y, s.first, s.last);
  }
}

void ScreenChanges::clear() {
  // Must run before the bounds are reset, or old spans would survive.
  for (int y = top_; y <= bottom_; ++y) rows_[std::size_t(y)] = Span{};
  top_ = kHeight;
  bottom_ = -1;
  left_ = kWidth;
  right_ = -1;
  everything_ = false;
}

Area ScreenChanges::area() const {
  if (everything_) return kWholeScreen;
  if (bottom_ < top_) return {};
  return {left_, top_, right_ - left_ + 1, bottom_ - top_ + 1};
}

}  // namespace pc
