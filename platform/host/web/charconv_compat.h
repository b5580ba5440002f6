// Emscripten 3.1.6's C++ library has no std::from_chars for floating point,
// which the key scripts read their times with. This one, included ahead of
// every source of the page, takes exactly the text that from_chars takes in
// its general format ([-]digits[.digits][e[+|-]digits]; inf and nan are
// refused, as the key scripts refuse them anyway) and has strtod, which
// rounds as correctly, convert it.
#pragma once

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

namespace std {

inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  const char* p = first;
  auto digits = [&] {
    const char* start = p;
    while (p < last && isdigit(static_cast<unsigned char>(*p))) ++p;
    return p - start;
  };
  if (p < last && *p == '-') ++p;
  auto mantissa = digits();
  if (p < last && *p == '.') {
    ++p;
    mantissa += digits();
  }
  if (mantissa == 0) return {first, errc::invalid_argument};
  if (p < last && (*p == 'e' || *p == 'E')) {
    const char* before = p++;
    if (p < last && (*p == '+' || *p == '-')) ++p;
    if (digits() == 0) p = before;
  }
  const string text(first, p);
  errno = 0;
  const double converted = strtod(text.c_str(), nullptr);
  if (errno == ERANGE) return {p, errc::result_out_of_range};
  value = converted;
  return {p, errc()};
}

}  // namespace std
