/*
 * Turns byte counts into short text by scaling to a unit and rounding, and gives a pair of
 * different counts in exact bytes when rounding would make them look equal.
 */
#include "requests/size_text.h"

#include <cmath>
#include <cstdio>

namespace requests {

std::string sizeText(std::size_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  const bool megabytes = bytes >= 1024u * 1024;
  const double value = static_cast<double>(bytes) / (megabytes ? 1024.0 * 1024.0 : 1024.0);
  // Rounded to two significant figures: 7.46 gives 7.5, 123 gives 120.
  const double scale = std::pow(10.0, std::floor(std::log10(value)) - 1);
  const double rounded = std::round(value / scale) * scale;
  char text[32];
  // The format is chosen after rounding: 9.96 has become 10 by then and reads "10 MB", not "10.0
  // MB".
  std::snprintf(text, sizeof text, rounded < 10 ? "%.1f %s" : "%.0f %s", rounded, megabytes ? "MB" : "KB");
  return text;
}

std::pair<std::string, std::string> sizeAndLimitText(std::size_t size, std::size_t limit) {
  std::pair<std::string, std::string> texts{sizeText(size), sizeText(limit)};
  if (texts.first != texts.second || size == limit) return texts;
  return {std::to_string(size) + " bytes", std::to_string(limit) + " bytes"};
}

}  // namespace requests
