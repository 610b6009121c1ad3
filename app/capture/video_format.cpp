/*
 * Picks a video format from the lower-cased text after the last dot of a path's final component.
 */
#include "app/capture/video_format.hpp"

#include <cctype>
#include <string>

namespace firedemo::capture {

std::optional<VideoFormat> videoFormatForName(std::string_view name) {
  const auto dot = name.rfind('.');
  const auto slash = name.rfind('/');
  // With no slash, npos + 1 wraps to 0, so the last test also rejects a bare ".mp4"; "a.b/clip"
  // fails because its dot precedes the slash.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) || dot == slash + 1)
    return std::nullopt;  // no extension, or a hidden name with none
  std::string extension;
  for (const char c : name.substr(dot + 1)) extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "mp4") return VideoFormat::mp4;
  if (extension == "webm") return VideoFormat::webm;
  if (extension == "mkv") return VideoFormat::mkv;
  return std::nullopt;
}

}  // namespace firedemo::capture
