// decodeVideo: libavformat and libavcodec read the file back, libswscale
// turns each frame into RGB as a player would.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "tests/app/capture/decoders.hpp"

namespace firedemo::capture::testing {
namespace {

// FFmpeg calls return a negative code on failure; zero and above pass, so a stream index can be
// checked here too.
void check(int code, const std::string& what) {
  if (code >= 0) return;
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  throw std::runtime_error(what + ": " + text);
}

// The av_*_name lookups return null for values they don't know, which std::string can't be built
// from.
std::string name(const char* n) { return n ? n : "?"; }

int swsColourSpace(AVColorSpace s) {
  switch (s) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    default: return SWS_CS_DEFAULT;
  }
}

// Owns the FFmpeg objects, so a throw from any step of decodeVideo releases what exists by then;
// the free calls accept members that are still null.
struct Decoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* toRgb = nullptr;
  ~Decoder() {
    sws_freeContext(toRgb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  // Appends the current frame as packed RGB, three bytes a pixel with no row padding. Luma is
  // added for non-RGB formats only, so out.luma stays empty for RGB video.
  void keep(DecodedVideo& out) {
    const int w = frame->width, h = frame->height;
    const auto* layout = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    if (frame->format == AV_PIX_FMT_BGR0) {  // RGB as coded: only the order changes
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Rows are linesize bytes apart, which can exceed 4 * w because of padding. Pixel x = 2
          // starts at byte 8 of its row, stored blue, green, red, unused.
          const std::uint8_t* in = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0] + 4 * x;
          std::uint8_t* to = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
          to[0] = in[2], to[1] = in[1], to[2] = in[0];
        }
      out.frames.push_back(std::move(rgb));
      return;
    }
    // Copies plane 0 as decoded, before any colour conversion, at one byte a sample as in yuv420p.
    if (!(layout->flags & AV_PIX_FMT_FLAG_RGB)) {
      std::vector<std::uint8_t> y(static_cast<std::size_t>(w) * h);
      for (int row = 0; row < h; ++row)
        std::copy_n(frame->data[0] + static_cast<std::ptrdiff_t>(row) * frame->linesize[0], w, &y[static_cast<std::size_t>(row) * w]);
      out.luma.push_back(std::move(y));
    }
    // Built from the first frame that needs it, then reused, so later frames must keep that size,
    // format and colour tagging.
    if (toRgb == nullptr) {
      toRgb = sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGB24,
                             SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                             nullptr);
      if (toRgb == nullptr) throw std::runtime_error("no conversion to RGB");
      const int* matrix = sws_getCoefficients(swsColourSpace(frame->colorspace));
      // The source range follows the frame's tag and the output is full range. Brightness 0 and 1
      // << 16, which is 1.0 in 16.16 fixed point, leave the picture unadjusted.
      sws_setColorspaceDetails(toRgb, matrix, frame->color_range == AVCOL_RANGE_JPEG, matrix, 1, 0, 1 << 16, 1 << 16);
    }
    std::uint8_t* planes[1] = {rgb.data()};
    const int strides[1] = {3 * w};
    sws_scale(toRgb, frame->data, frame->linesize, 0, h, planes, strides);
    out.frames.push_back(std::move(rgb));
  }

  // Takes every frame the decoder has ready. EAGAIN (it wants another packet) and EOF (flushing is
  // done) are normal ends; other errors throw. Frames are counted even when their pictures aren't
  // kept.
  void drain(DecodedVideo& out, bool keepPictures) {
    for (;;) {
      const int got = avcodec_receive_frame(codec, frame);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      check(got, "decoding");
      ++out.frameCount;
      if (keepPictures) keep(out);
    }
  }
};

}  // namespace

DecodedVideo decodeVideo(const std::string& path, bool keepPictures) {
  av_log_set_level(AV_LOG_QUIET);
  Decoder d;
  check(avformat_open_input(&d.format, path.c_str(), nullptr, nullptr), "opening " + path);
  check(avformat_find_stream_info(d.format, nullptr), "reading " + path);
  const int index = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  check(index, "finding the video stream");
  const AVStream* stream = d.format->streams[index];
  const AVCodecParameters* p = stream->codecpar;

  DecodedVideo out;
  out.container = d.format->iformat->name;
  out.codec = avcodec_get_name(p->codec_id);
  out.pixelFormat = name(av_get_pix_fmt_name(static_cast<AVPixelFormat>(p->format)));
  out.width = p->width;
  out.height = p->height;
  out.rateNumerator = stream->avg_frame_rate.num;
  out.rateDenominator = stream->avg_frame_rate.den;
  // The duration is in AV_TIME_BASE units, microseconds: 1200000 gives 1.2. An unknown duration
  // becomes -1.
  out.seconds = d.format->duration == AV_NOPTS_VALUE ? -1 : static_cast<double>(d.format->duration) / AV_TIME_BASE;
  out.matrix = name(av_color_space_name(p->color_space));
  out.primaries = name(av_color_primaries_name(p->color_primaries));
  out.transfer = name(av_color_transfer_name(p->color_trc));
  out.range = name(av_color_range_name(p->color_range));
  out.chromaSite = name(av_chroma_location_name(p->chroma_location));

  const AVCodec* codec = avcodec_find_decoder(p->codec_id);
  if (codec == nullptr) throw std::runtime_error("no decoder for " + out.codec);
  d.codec = avcodec_alloc_context3(codec);
  check(avcodec_parameters_to_context(d.codec, p), "the decoder");
  check(avcodec_open2(d.codec, codec, nullptr), "the decoder");
  while (av_read_frame(d.format, d.packet) >= 0) {
    // Draining after each packet leaves the decoder ready to accept the next one.
    if (d.packet->stream_index == index) check(avcodec_send_packet(d.codec, d.packet), "decoding");
    av_packet_unref(d.packet);
    d.drain(out, keepPictures);
  }
  // A null packet starts flushing, which releases frames the decoder still holds back.
  check(avcodec_send_packet(d.codec, nullptr), "decoding");
  d.drain(out, keepPictures);
  return out;
}

// Peak signal-to-noise ratio in dB over all bytes. If each differs by 1, squares equals the size
// and the result is 10 * log10(65025), about 48.1. Empty input throws, or it would pass as
// identical.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) throw std::runtime_error("pictures of different sizes");
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    squares += d * d;
  }
  // Identical pictures would divide by zero; infinity meets any minimum.
  if (squares == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squares);
}

}  // namespace firedemo::capture::testing
