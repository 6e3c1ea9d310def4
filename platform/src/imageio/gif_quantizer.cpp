#include "imageio/gif_quantizer.h"

#include <memory>
#include <mutex>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

#include "imageio/error.h"

namespace plat::imageio {
namespace {

struct GraphFreer {
  void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct InOutFreer {
  void operator()(AVFilterInOut* inout) const { avfilter_inout_free(&inout); }
};
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using InOutPtr = std::unique_ptr<AVFilterInOut, InOutFreer>;

base::Error filter_error(const std::string& what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return make_error(base::code::invalid_state, "cannot quantise a frame: " + what + ": " + text);
}

// buffer -> split -> palettegen -> paletteuse (with the picture) -> buffersink.
struct PaletteGraph {
  GraphPtr graph;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
};

base::Result<PaletteGraph> make_graph(int width, int height, int max_colours) {
  PaletteGraph g;
  g.graph.reset(avfilter_graph_alloc());
  if (!g.graph) return filter_error("no graph", AVERROR(ENOMEM));
  // The work runs on the caller's thread.
  g.graph->nb_threads = 1;
  const std::string source_args = "video_size=" + std::to_string(width) + "x" +
                                  std::to_string(height) + ":pix_fmt=" +
                                  std::to_string(AV_PIX_FMT_BGRA) + ":time_base=1/1:pixel_aspect=1/1";
  int rc = avfilter_graph_create_filter(&g.source, avfilter_get_by_name("buffer"), "in",
                                        source_args.c_str(), nullptr, g.graph.get());
  if (rc < 0) return filter_error("buffer source", rc);
  rc = avfilter_graph_create_filter(&g.sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                    nullptr, g.graph.get());
  if (rc < 0) return filter_error("buffer sink", rc);

  InOutPtr outputs(avfilter_inout_alloc());
  InOutPtr inputs(avfilter_inout_alloc());
  if (!outputs || !inputs) return filter_error("no pads", AVERROR(ENOMEM));
  outputs->name = av_strdup("in");
  outputs->filter_ctx = g.source;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = g.sink;
  const std::string description =
      "split[a][b];[a]palettegen=max_colors=" + std::to_string(max_colours) +
      ":reserve_transparent=0:stats_mode=full[p];[b][p]paletteuse=dither=sierra2_4a";
  AVFilterInOut* in = inputs.release();
  AVFilterInOut* out = outputs.release();
  rc = avfilter_graph_parse_ptr(g.graph.get(), description.c_str(), &in, &out, nullptr);
  avfilter_inout_free(&in);
  avfilter_inout_free(&out);
  if (rc < 0) return filter_error("palette filters", rc);
  rc = avfilter_graph_config(g.graph.get(), nullptr);
  if (rc < 0) return filter_error("filter graph", rc);
  return g;
}

}  // namespace

base::Result<QuantizedPicture> quantize(const cv::Mat& bgra, int max_colours) {
  // The filters tell how many colours they kept: only errors are worth a line.
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
  });
  auto graph = make_graph(bgra.cols, bgra.rows, max_colours);
  if (!graph) return graph.error();

  FramePtr frame(av_frame_alloc());
  if (!frame) return filter_error("no frame", AVERROR(ENOMEM));
  frame->format = AV_PIX_FMT_BGRA;
  frame->width = bgra.cols;
  frame->height = bgra.rows;
  frame->pts = 0;
  int rc = av_frame_get_buffer(frame.get(), 0);
  if (rc < 0) return filter_error("frame buffer", rc);
  av_image_copy_plane(frame->data[0], frame->linesize[0], bgra.data, static_cast<int>(bgra.step),
                      bgra.cols * 4, bgra.rows);
  rc = av_buffersrc_add_frame(graph->source, frame.get());
  if (rc < 0) return filter_error("feeding the picture", rc);
  // The palette is made once the picture's histogram is complete: at the end of the stream.
  rc = av_buffersrc_add_frame(graph->source, nullptr);
  if (rc < 0) return filter_error("ending the stream", rc);

  FramePtr indexed(av_frame_alloc());
  if (!indexed) return filter_error("no frame", AVERROR(ENOMEM));
  rc = av_buffersink_get_frame(graph->sink, indexed.get());
  if (rc < 0) return filter_error("taking the palette picture", rc);
  if (indexed->format != AV_PIX_FMT_PAL8 || indexed->width != bgra.cols ||
      indexed->height != bgra.rows) {
    return filter_error("unexpected output", AVERROR(EINVAL));
  }
  QuantizedPicture result;
  result.indices.create(bgra.rows, bgra.cols, CV_8U);
  av_image_copy_plane(result.indices.data, static_cast<int>(result.indices.step), indexed->data[0],
                      indexed->linesize[0], bgra.cols, bgra.rows);
  const auto* palette = reinterpret_cast<const uint32_t*>(indexed->data[1]);
  result.palette.assign(palette, palette + 256);
  return result;
}

}  // namespace plat::imageio
