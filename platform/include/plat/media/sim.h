#pragma once
// Test controls and builders of the media area. Thread-safe; `reset` clears pending failures.

#include <memory>

#include <plat/gfx/pixel_buffer.h>
#include <plat/media/sample_buffer.h>

namespace plat::media::sim {

struct VideoBufferSpec {
  int width = 64;
  int height = 48;
  gfx::PixelFormat format = gfx::PixelFormat::bgra32;
  Time presentation = Time::zero();
  Time duration = Time::make(1, 30);
  // False: a frame without pixel buffer.
  bool with_image = true;
  // False: a frame without format description.
  bool with_format_description = true;
};

// A frame of the requested size filled with zero bytes (black, alpha 0 for 32-bit formats).
SampleBufferRef make_video_buffer(const VideoBufferSpec& spec = {});
// A frame around an existing pixel buffer, with a format description of its size and format.
SampleBufferRef make_video_buffer(std::shared_ptr<gfx::PixelBuffer> image, Time presentation,
                                  Time duration = Time::make(1, 30));

struct AudioBufferSpec {
  double sample_rate = 44'100;
  int channels = 1;
  int64_t frames = 1024;
  SampleFormat format = SampleFormat::int16;
  Time presentation = Time::zero();
  // A sine tone of this frequency at half of full scale, phase-continuous across buffers that
  // follow each other in time; 0 gives silence.
  double tone_hz = 0;
  bool with_format_description = true;
  bool with_channel_layout = true;
};

SampleBufferRef make_audio_buffer(const AudioBufferSpec& spec = {});

// The next n `SampleBuffer::timing_entries` calls give none.
void fail_next_timing_reads(int n);
// The next n `SampleBuffer::copy_with_timing` calls give none.
void fail_next_timing_copies(int n);
void reset();

}  // namespace plat::media::sim
