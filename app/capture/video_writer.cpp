#include "app/capture/video_writer.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace firedemo::capture {
namespace {

// A fixed thread count: the files never depend on the machine's cores.
constexpr int encoderThreads = 4;
constexpr int ioBufferSize = 1 << 16;
constexpr double keyFrameSeconds = 5.0;

struct FormatChoice {
  const char* muxer;
  const char* encoder;
  AVPixelFormat pixels;
};

FormatChoice choiceFor(VideoFormat f) {
  switch (f) {
    case VideoFormat::mp4: return {"mp4", "libx264", AV_PIX_FMT_YUV420P};
    case VideoFormat::webm: return {"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P};
    case VideoFormat::mkv: return {"matroska", "ffv1", AV_PIX_FMT_BGR0};
  }
  return {};
}

std::string avError(const char* what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return std::string("video encoder: ") + what + ": " + text;
}

void check(int code, const char* what) {
  if (code < 0) throw EncodeError{avError(what, code), code == AVERROR(ENOMEM)};
}

[[noreturn]] void outOfMemory(const char* what) { throw EncodeError{avError(what, AVERROR(ENOMEM)), true}; }

// libavformat's I/O over the sink: writes and seeks at the write position;
// a read-back context (the MP4 muxer moving its index to the front) reads at
// its own position.
int writePacket(void* opaque, std::uint8_t* data, int size) {
  return static_cast<SeekableSink*>(opaque)->write(data, static_cast<std::size_t>(size)) ? size : AVERROR(EIO);
}

std::int64_t seekSink(void* opaque, std::int64_t offset, int whence) {
  auto* sink = static_cast<SeekableSink*>(opaque);
  if (whence & AVSEEK_SIZE) return sink->size();
  const std::int64_t at = sink->seek(offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(EIO) : at;
}

struct ReadBack {
  SeekableSink* sink;
  std::int64_t position = 0;
};

int readPacket(void* opaque, std::uint8_t* data, int size) {
  auto* r = static_cast<ReadBack*>(opaque);
  const long n = r->sink->readAt(r->position, data, static_cast<std::size_t>(size));
  if (n < 0) return AVERROR(EIO);
  if (n == 0) return AVERROR_EOF;
  r->position += n;
  return static_cast<int>(n);
}

std::int64_t seekReadBack(void* opaque, std::int64_t offset, int whence) {
  auto* r = static_cast<ReadBack*>(opaque);
  const std::int64_t size = r->sink->size();
  if (whence & AVSEEK_SIZE) return size;
  whence &= ~AVSEEK_FORCE;
  const std::int64_t base = whence == SEEK_CUR ? r->position : whence == SEEK_END ? size : 0;
  if (size < 0 || base + offset < 0) return AVERROR(EINVAL);
  r->position = base + offset;
  return r->position;
}

AVIOContext* ioContext(void* opaque, bool writing, bool seekable = true) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
  if (buffer == nullptr) return nullptr;
  AVIOContext* io = writing ? avio_alloc_context(buffer, ioBufferSize, 1, opaque, nullptr, writePacket,
                                                 seekable ? seekSink : nullptr)
                            : avio_alloc_context(buffer, ioBufferSize, 0, opaque, readPacket, nullptr, seekReadBack);
  if (io == nullptr) av_free(buffer);
  return io;
}

void freeIoContext(AVIOContext*& io) {
  if (io == nullptr) return;
  av_freep(&io->buffer);
  avio_context_free(&io);
}

// The muxer's requests to open a second context on its own output.
int openReadBack(AVFormatContext* s, AVIOContext** pb, const char*, int flags, AVDictionary**) {
  if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);
  auto* r = new (std::nothrow) ReadBack{static_cast<SeekableSink*>(s->opaque)};
  if (r == nullptr) return AVERROR(ENOMEM);
  *pb = ioContext(r, false);
  if (*pb == nullptr) {
    delete r;
    return AVERROR(ENOMEM);
  }
  return 0;
}

int closeReadBack(AVFormatContext*, AVIOContext* pb) {
  if (pb == nullptr) return 0;
  delete static_cast<ReadBack*>(pb->opaque);
  freeIoContext(pb);
  return 0;
}

void setOption(void* object, const char* name, const char* value) {
  check(av_opt_set(object, name, value, 0), name);
}

// The encoder's settings for a format: size, rate, quality and the colour
// signalling written into the stream.
void configure(AVCodecContext& e, VideoFormat format, const FormatChoice& choice, int width, int height,
               FrameRate rate) {
  e.width = width;
  e.height = height;
  e.pix_fmt = choice.pixels;
  e.time_base = {rate.denominator, rate.numerator};
  e.framerate = {rate.numerator, rate.denominator};
  e.sample_aspect_ratio = {1, 1};
  e.thread_count = encoderThreads;
  e.flags |= AV_CODEC_FLAG_BITEXACT;
  e.gop_size = std::max(1, static_cast<int>(std::lround(keyFrameSeconds * rate.value())));
  e.color_primaries = AVCOL_PRI_BT709;
  switch (format) {
    case VideoFormat::mp4:
      // CRF 18: luma within 45 dB of the source on every frame of a cycle.
      setOption(e.priv_data, "preset", "medium");
      setOption(e.priv_data, "crf", "18");
      break;
    case VideoFormat::webm:
      // CRF 24 in constant-quality mode: about the H.264 file's fidelity.
      e.bit_rate = 0;
      setOption(e.priv_data, "crf", "24");
      setOption(e.priv_data, "deadline", "good");
      setOption(e.priv_data, "cpu-used", "4");
      setOption(e.priv_data, "row-mt", "1");
      setOption(e.priv_data, "tile-columns", "2");
      break;
    case VideoFormat::mkv:
      e.gop_size = 1;
      e.level = 3;
      e.slices = 16;
      setOption(e.priv_data, "slicecrc", "1");
      setOption(e.priv_data, "coder", "range_def");
      setOption(e.priv_data, "context", "1");
      break;
  }
  if (format == VideoFormat::mkv) {
    e.colorspace = AVCOL_SPC_RGB;
    e.color_trc = AVCOL_TRC_IEC61966_2_1;
    e.color_range = AVCOL_RANGE_JPEG;
  } else {
    e.colorspace = AVCOL_SPC_BT709;
    e.color_trc = AVCOL_TRC_BT709;
    e.color_range = AVCOL_RANGE_MPEG;
    e.chroma_sample_location = AVCHROMA_LOC_LEFT;
  }
}

// RGB to Y'CbCr 4:2:0 at the same size: BT.709, full-range input, limited
// range output, chroma sited left as signalled. Bit-exact and accurately
// rounded, so the result never depends on the processor; full chroma input
// and area averaging for the subsampled chroma.
SwsContext* yuvConverter(int width, int height, AVPixelFormat to) {
  SwsContext* s = sws_alloc_context();
  if (s == nullptr) outOfMemory("the colour converter");
  av_opt_set_int(s, "srcw", width, 0);
  av_opt_set_int(s, "srch", height, 0);
  av_opt_set_int(s, "src_format", AV_PIX_FMT_RGB24, 0);
  av_opt_set_int(s, "dstw", width, 0);
  av_opt_set_int(s, "dsth", height, 0);
  av_opt_set_int(s, "dst_format", to, 0);
  av_opt_set_int(s, "sws_flags", SWS_AREA | SWS_ACCURATE_RND | SWS_BITEXACT | SWS_FULL_CHR_H_INP, 0);
  av_opt_set_int(s, "dst_h_chr_pos", 0, 0);
  av_opt_set_int(s, "dst_v_chr_pos", 128, 0);
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  if (const int done = sws_init_context(s, nullptr, nullptr); done < 0) {
    sws_freeContext(s);
    check(done, "the colour converter");
  }
  if (const int done = sws_setColorspaceDetails(s, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16); done < 0) {
    sws_freeContext(s);
    check(done, "the colour converter");
  }
  return s;
}

}  // namespace

struct VideoRecorder::Codec {
  Enlargement size;
  int width = 0, height = 0;
  std::array<std::array<std::uint8_t, 4>, 256> bgr0{};   // the palette as the frame's bytes
  std::array<std::array<std::uint8_t, 3>, 256> rgb24{};  // and as the converter's
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* encoder = nullptr;
  AVStream* stream = nullptr;
  SwsContext* converter = nullptr;  // none for RGB
  AVFrame* frame = nullptr;
  AVFrame* spare = nullptr;  // the other of the two frame buffers, once there are two
  AVPacket* packet = nullptr;
  std::vector<std::uint8_t> rgb;

  ~Codec() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    av_frame_free(&spare);
    sws_freeContext(converter);
    avcodec_free_context(&encoder);
    avformat_free_context(format);
    freeIoContext(io);
  }

  // Sends a frame (nullptr: the end) and writes every packet it gives.
  void encode(AVFrame* f) {
    check(avcodec_send_frame(encoder, f), "encoding");
    for (;;) {
      const int got = avcodec_receive_packet(encoder, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      check(got, "encoding");
      packet->duration = 1;  // every frame lasts one frame period
      av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      check(av_interleaved_write_frame(format, packet), "writing");
    }
  }

  // A frame buffer to write into that the encoder no longer holds: of two
  // that take turns, or a new one (no copy: every pixel is written again).
  void writableFrame() {
    if (av_frame_is_writable(frame)) return;
    if (spare != nullptr && av_frame_is_writable(spare)) {
      std::swap(frame, spare);
      return;
    }
    AVFrame* fresh = av_frame_alloc();
    if (fresh == nullptr) outOfMemory("a frame");
    av_frame_free(&spare);  // the encoder keeps its own reference
    spare = frame;
    frame = fresh;
    check(av_frame_copy_props(frame, spare), "a frame");
    frame->format = spare->format;
    frame->width = spare->width;
    frame->height = spare->height;
    check(av_frame_get_buffer(frame, 0), "a frame");
  }

  // One enlarged row of the screen: each pixel's colour, its `bytes` bytes
  // through the palette's table, `size.scale` times.
  template <std::size_t bytes>
  void enlargeRow(const ColourIndex* in, const std::array<std::array<std::uint8_t, bytes>, 256>& table,
                  std::uint8_t* out) const {
    const int scale = size.scale;
    for (int x = 0; x < Screen::width; ++x) {
      const auto& colour = table[in[x]];
      for (int k = 0; k < scale; ++k, out += bytes) std::memcpy(out, colour.data(), bytes);
    }
  }

  // The enlarged screen in the encoder's format, in `frame`: a row at a time
  // through a table of the palette's colours, a repeated row copied.
  void fill(const Screen::Pixels& pixels) {
    writableFrame();
    if (converter == nullptr) {  // bgr0: the colours go in as they are
      const std::ptrdiff_t stride = frame->linesize[0];
      int lastSource = -1;
      for (int y = 0; y < height; ++y) {
        std::uint8_t* out = frame->data[0] + y * stride;
        const int source = sourceRow(y, size);
        if (source == lastSource) {
          std::memcpy(out, out - stride, static_cast<std::size_t>(width) * 4);
        } else {
          enlargeRow(pixels.data() + Screen::index(0, source), bgr0, out);
          lastSource = source;
        }
      }
      return;
    }
    const auto stride = static_cast<std::ptrdiff_t>(width) * 3;
    int lastSource = -1;
    for (int y = 0; y < height; ++y) {
      std::uint8_t* out = rgb.data() + y * stride;
      const int source = sourceRow(y, size);
      if (source == lastSource) {
        std::memcpy(out, out - stride, static_cast<std::size_t>(stride));
      } else {
        enlargeRow(pixels.data() + Screen::index(0, source), rgb24, out);
        lastSource = source;
      }
    }
    const std::uint8_t* source[1] = {rgb.data()};
    const int strides[1] = {static_cast<int>(stride)};
    check(sws_scale(converter, source, strides, 0, height, frame->data, frame->linesize), "converting colours");
  }
};

VideoRecorder::VideoRecorder(SeekableSink& sink, VideoFormat videoFormat, Enlargement size, FrameRate rate,
                             const Palette& palette)
    : codec_(std::make_unique<Codec>()) {
  // Failures come back as one line each; the libraries' own log is not shown.
  av_log_set_level(AV_LOG_QUIET);
  Codec& c = *codec_;
  const FormatChoice choice = choiceFor(videoFormat);
  c.size = size;
  c.width = enlargedWidth(size);
  c.height = enlargedHeight(size);
  const auto colours = widenPalette(palette);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    c.bgr0[i] = {colours[i].blue, colours[i].green, colours[i].red, 0};
    c.rgb24[i] = {colours[i].red, colours[i].green, colours[i].blue};
  }

  check(avformat_alloc_output_context2(&c.format, nullptr, choice.muxer, nullptr), "the container");
  c.format->flags |= AVFMT_FLAG_BITEXACT;  // no library versions or random identifiers
  c.format->opaque = &sink;
  c.format->io_open = openReadBack;
  c.format->io_close2 = closeReadBack;
  if (!sink.seekable() && videoFormat == VideoFormat::mp4)
    throw EncodeError{"an MP4 file needs a regular file, which it can seek in; .webm and .mkv can go into a pipe "
                      "or a device"};
  c.io = ioContext(&sink, true, sink.seekable());
  if (c.io == nullptr) outOfMemory("the output");
  c.format->pb = c.io;

  const AVCodec* codec = avcodec_find_encoder_by_name(choice.encoder);
  if (codec == nullptr) throw EncodeError{std::string("video encoder: ") + choice.encoder + " is not available"};
  c.encoder = avcodec_alloc_context3(codec);
  if (c.encoder == nullptr) outOfMemory("the encoder");
  configure(*c.encoder, videoFormat, choice, c.width, c.height, rate);
  if (c.format->oformat->flags & AVFMT_GLOBALHEADER) c.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  check(avcodec_open2(c.encoder, codec, nullptr), "opening the encoder");

  c.stream = avformat_new_stream(c.format, nullptr);
  if (c.stream == nullptr) outOfMemory("the stream");
  check(avcodec_parameters_from_context(c.stream->codecpar, c.encoder), "the stream");
  c.stream->time_base = c.encoder->time_base;
  c.stream->avg_frame_rate = c.encoder->framerate;
  c.stream->r_frame_rate = c.encoder->framerate;
  c.stream->sample_aspect_ratio = c.encoder->sample_aspect_ratio;

  AVDictionary* muxerOptions = nullptr;
  if (videoFormat == VideoFormat::mp4) av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
  const int header = avformat_write_header(c.format, &muxerOptions);
  av_dict_free(&muxerOptions);
  check(header, "writing the header");

  if (choice.pixels != AV_PIX_FMT_BGR0) c.converter = yuvConverter(c.width, c.height, choice.pixels);
  c.frame = av_frame_alloc();
  c.packet = av_packet_alloc();
  if (c.frame == nullptr || c.packet == nullptr) outOfMemory("a frame");
  c.frame->format = choice.pixels;
  c.frame->width = c.width;
  c.frame->height = c.height;
  c.frame->color_range = c.encoder->color_range;
  c.frame->colorspace = c.encoder->colorspace;
  c.frame->color_primaries = c.encoder->color_primaries;
  c.frame->color_trc = c.encoder->color_trc;
  c.frame->chroma_location = c.encoder->chroma_sample_location;
  check(av_frame_get_buffer(c.frame, 0), "a frame");
  if (c.converter != nullptr) c.rgb.resize(static_cast<std::size_t>(c.width) * c.height * 3);
}

VideoRecorder::~VideoRecorder() = default;

void VideoRecorder::addFrame(const Screen::Pixels& pixels) {
  Codec& c = *codec_;
  if (c.frame == nullptr) throw EncodeError{"video encoder: the file is already closed"};
  c.fill(pixels);
  c.frame->pts = frames_;
  c.encode(c.frame);
  ++frames_;
}

void VideoRecorder::finish() {
  Codec& c = *codec_;
  if (c.frame == nullptr) throw EncodeError{"video encoder: the file is already closed"};
  av_frame_free(&c.frame);
  c.encode(nullptr);
  check(av_write_trailer(c.format), "writing the index");
  avio_flush(c.format->pb);
  if (c.format->pb->error < 0) check(c.format->pb->error, "writing");
}

}  // namespace firedemo::capture
