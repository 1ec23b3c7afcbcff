#include "media/MediaFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
}

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/ErrorText.h"
#include "core/FailedAllocations.h"
#include "core/StopRequest.h"
#include "media/FilterChain.h"

namespace {

// Frames a decoder has in flight beyond one a core, and its most threads
// (FFmpeg's own most for a decoder chosen automatically).
constexpr int kFramesInFlightBeyondCores = 4;
constexpr int kMostDecoderThreads = 16;

// Formats that read other files than the one named (playlists, lists of
// files or pictures, subtitle indexes, session descriptions) are not read.
constexpr const char* kOpenersOfOtherFiles[] = {"concat",     "hls",    "dash", "imf",  "image2",
                                                "ffmetadata", "vobsub", "sdp",  "rtsp", "webm_dash_manifest"};

int interruptedByStop(void*) { return stopRequested() ? 1 : 0; }

// Every file but the input is refused (see open()).
int refuseToOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// Whether a reader that has just opened `format` has its index (an mp4's or
// a mov's, read whole at the opening) pointing at data it has read past:
// its index came after its samples, and only a seek back reaches them.
bool samplesBehind(AVFormatContext* format) {
  if (std::strncmp(format->iformat->name, "mov,", 4) != 0) return false;
  const int64_t at = avio_tell(format->pb);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVIndexEntry* first = avformat_index_get_entry(format->streams[i], 0);
    if (first && first->pos < at) return true;
  }
  return false;
}

}  // namespace

int MediaFile::FileBytes::read(void* opaque, uint8_t* buffer, int size) {
  auto* file = static_cast<FileBytes*>(opaque);
  for (;;) {
    if (!file->seekable && !waitForIo(file->fd, POLLIN, file->whileStalled)) return AVERROR_EXIT;
    const ssize_t got = ::read(file->fd, buffer, static_cast<size_t>(size));
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return AVERROR_EOF;
    if (errno != EINTR && errno != EAGAIN) return AVERROR(errno);
  }
}

int64_t MediaFile::FileBytes::seek(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<FileBytes*>(opaque);
  if (!file->seekable) return AVERROR(ESPIPE);
  if (whence & AVSEEK_SIZE) {
    struct stat info;
    return fstat(file->fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
  }
  const off_t at = lseek(file->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

std::string inWords(int code) {
  switch (code) {
    case AVERROR_EOF: return "ends before anything could be read";
    case AVERROR_INVALIDDATA: return "is not in a form FFmpeg's libraries read (or is damaged)";
    case AVERROR_PATCHWELCOME: return "uses a feature FFmpeg's libraries do not support";
    case AVERROR_DECODER_NOT_FOUND: return "needs a decoder FFmpeg's libraries do not have";
    case AVERROR_DEMUXER_NOT_FOUND: return "is not in a form FFmpeg's libraries read";
    case AVERROR_EXIT: return "was not read to the end: stopped";
    case AVERROR(ENOMEM): return "out of memory";
    default: break;
  }
  if (code < 0 && code > -4096) return errorText(AVUNERROR(code));
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

Status ffmpegStatus(int code) {
  if (code >= 0) return Status();
  // A read given up on a stalled pipe because a stop was asked for.
  if (code == AVERROR_EXIT) return Status::stopped(inWords(code));
  const Status::Kind kind = code > -4096 ? Status::kindOfErrno(AVUNERROR(code)) : Status::Kind::kFailed;
  return Status::failure(inWords(code), kind);
}

MediaFile::MediaFile()
    : packet(av_packet_alloc()), frame(av_frame_alloc()), failedAllocationsAtOpen(failedAllocations()) {}

MediaFile::~MediaFile() {
  // A frame-threaded decoder (H.264's) whose threads could not allocate a
  // picture may abort the process as it is closed: closing copies the last
  // thread's pictures, and one without its buffer fails an assertion in
  // FFmpeg. Memory having run out, such a decoder is left to the process's
  // end, which a conversion short of memory is at.
  if (video && (video->active_thread_type & FF_THREAD_FRAME) && failedAllocations() != failedAllocationsAtOpen) {
    video = nullptr;
  }
  avcodec_free_context(&video);
  avcodec_free_context(&sound);
  // A format given its own reader closes without it.
  avformat_close_input(&format);
  if (io) av_freep(&io->buffer);
  avio_context_free(&io);
  if (file.fd > STDIN_FILENO) ::close(file.fd);
  av_packet_free(&packet);
  av_frame_free(&frame);
}

Status MediaFile::open(const std::string& name) {
  if (name == "-") {
    file.fd = STDIN_FILENO;
  } else {
    file.fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return Status::fromErrno(errno);
  }
  struct stat info;
  if (fstat(file.fd, &info) != 0) return Status::fromErrno(errno);
  if (S_ISDIR(info.st_mode)) return Status::fromErrno(EISDIR);
  file.seekable = S_ISREG(info.st_mode);
  if (file.seekable && info.st_size == 0) return Status::failure("is empty");
  constexpr int kIoBufferBytes = 1 << 16;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  io = avio_alloc_context(buffer, kIoBufferBytes, 0, &file, &FileBytes::read, nullptr,
                          file.seekable ? &FileBytes::seek : nullptr);
  if (!io) return Status::outOfMemory();
  io->seekable = file.seekable ? AVIO_SEEKABLE_NORMAL : 0;
  format = avformat_alloc_context();
  if (!format) return Status::outOfMemory();
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->interrupt_callback.callback = interruptedByStop;
  // Only the input itself is read: a playlist, a concat script or another
  // crafted file must not make the program open network addresses or
  // other local files.
  format->io_open = refuseToOpen;
  const AVInputFormat* detected = nullptr;
  int result = av_probe_input_buffer2(io, &detected, name.c_str(), nullptr, 0, 0);
  if (result >= 0 && std::strcmp(detected->name, "image2") == 0) {
    // A single picture is read as one, not as the first of a numbered
    // list of files: the list reader is chosen by the name alone.
    detected = nullptr;
    result = av_probe_input_buffer2(io, &detected, "", nullptr, 0, 0);
  }
  if (result < 0) return Status::failure(inWords(result));
  for (const char* opener : kOpenersOfOtherFiles) {
    if (std::strcmp(detected->name, opener) == 0) {
      return Status::failure(std::string("is a list of other files (") + detected->name + "), which is not read");
    }
  }
  result = avformat_open_input(&format, "", detected, nullptr);
  if (result < 0) return Status::failure(inWords(result));
  if (!file.seekable && samplesBehind(format)) {
    return Status::failure("is an mp4 or mov whose index lies at its end: it can be read only from a file, not a pipe");
  }
  result = avformat_find_stream_info(format, nullptr);
  if (result < 0) return Status::failure(inWords(result));
  return Status();
}

void MediaFile::readOnly(int stream) {
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
  }
}

Status MediaFile::openDecoder(AVFormatContext* format, int stream, AVCodecContext*& context) {
  const AVCodecParameters* parameters = format->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  const std::string kind = parameters->codec_type == AVMEDIA_TYPE_VIDEO ? "picture" : "sound";
  if (!codec) {
    if (parameters->codec_id == AV_CODEC_ID_NONE)
      return Status::failure("its " + kind + " is in a form no decoder knows");
    return Status::failure(std::string("its ") + kind + " is in a form (" + avcodec_get_name(parameters->codec_id) +
                           ") FFmpeg's libraries cannot decode");
  }
  context = avcodec_alloc_context3(codec);
  // Decoding takes every core there is; a whole frame at a time, so that
  // frames come out as soon as each is complete. The thread that feeds the
  // decoder also scales each picture that comes out, and meanwhile the
  // decoder's threads go on only with the frames they hold: four more than
  // the cores keep them busy through it (on two cores a 1080p conversion
  // takes an eighth less time; on one there is nothing to gain).
  const int cores = av_cpu_count();
  context->thread_count = cores > 1 ? std::min(cores + kFramesInFlightBeyondCores, kMostDecoderThreads) : 0;
  context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  // The stream's clock, which lets the decoder move a frame's stamp past the
  // start padding it drops (an encoder's delay, Opus's pre-skip, AAC's
  // priming): without it the first sound kept is stamped as if it began
  // with the padding, and lands early by that much.
  const AVRational clock = format->streams[stream]->time_base;
  int result = avcodec_parameters_to_context(context, parameters);
  if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) context->pkt_timebase = clock;
  if (result >= 0) result = avcodec_open2(context, codec, nullptr);
  if (result == AVERROR(EAGAIN) || result == AVERROR(ENOMEM)) {
    // No room for the decoder's threads (a memory limit): one thread
    // decodes all the same, only slower.
    avcodec_free_context(&context);
    context = avcodec_alloc_context3(codec);
    if (!context) return Status::failure(inWords(AVERROR(ENOMEM)));
    context->thread_count = 1;
    result = avcodec_parameters_to_context(context, parameters);
    if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) context->pkt_timebase = clock;
    if (result >= 0) result = avcodec_open2(context, codec, nullptr);
  }
  if (outOfMemory(result)) return ffmpegStatus(result);
  return result < 0 ? Status::failure("its " + kind + " cannot be decoded: " + inWords(result)) : Status();
}

namespace {

// Whether `bytes` could be had now: asked, and given back untouched.
bool roomFor(size_t bytes) {
  // Through a pointer the compiler cannot see into, which keeps it from
  // taking the pair of calls away and the answer for granted.
  static void* (*volatile const allocate)(size_t) = std::malloc;
  void* room = allocate(bytes);
  std::free(room);
  return room != nullptr;
}

}  // namespace

bool roomForPictures(int width, int height) {
  return roomFor(static_cast<size_t>(std::max(width, 1)) * static_cast<size_t>(std::max(height, 1)) * 4 * 8);
}

bool roomForFilters() {
  constexpr size_t kFilterGraphBytes = size_t{64} << 20;
  return roomFor(kFilterGraphBytes);
}

void MediaFile::finish(int code) {
  ended = true;
  end = code == AVERROR_EOF ? Status() : ffmpegStatus(code);
}

void MediaFile::pump(const OnFrame& onVideo, const OnFrame& onSound) {
  if (ended) return;
  int failure = 0;  // memory run out, which ends the reading
  auto drain = [&](AVCodecContext* decoder, const OnFrame& onFrame) {
    int received;
    while ((received = avcodec_receive_frame(decoder, frame)) >= 0) {
      onFrame(format->streams[decoder == video ? videoStream : soundStream], frame);
      av_frame_unref(frame);
    }
    if (outOfMemory(received)) failure = received;
  };
  const int read = av_read_frame(format, packet);
  if (outOfMemory(read)) {
    finish(failure != 0 ? failure : read);
    return;
  }
  if (read < 0) {
    // The end, or an input cut short: what was decoded stands.
    for (AVCodecContext* decoder : {video, sound}) {
      if (!decoder) continue;
      avcodec_send_packet(decoder, nullptr);
      decoder == video ? drain(decoder, onVideo) : drain(decoder, onSound);
    }
    finish(failure != 0 ? failure : read);
    return;
  }
  int sent = 0;
  const bool picture = packet->stream_index == videoStream && video;
  if (picture) {
    sent = avcodec_send_packet(video, packet);
    if (sent >= 0) drain(video, onVideo);
    sent < 0 ? ++picturesRefused : ++picturesSent;
  } else if (packet->stream_index == soundStream && sound) {
    sent = avcodec_send_packet(sound, packet);
    if (sent >= 0) drain(sound, onSound);
  }
  av_packet_unref(packet);
  // A damaged packet is passed over; memory run out ends the reading. A
  // picture decoder short of memory may say only that its input is damaged.
  if (outOfMemory(sent)) failure = sent;
  if (sent < 0 && failure == 0 && picture &&
      !roomForPictures(std::max(video->coded_width, video->width), std::max(video->coded_height, video->height))) {
    failure = AVERROR(ENOMEM);
  }
  if (failure != 0) finish(failure);
}

void silenceFfmpegLog() {
  av_log_set_callback([](void*, int, const char*, va_list) {});
}
