#include "media/FilterChain.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/mem.h>
}

#include <cctype>
#include <cstring>

#include "media/MediaFile.h"

void freeFilterChain(FilterChain& chain) {
  avfilter_graph_free(&chain.graph);
  chain.source = chain.sink = nullptr;
}

Status linkFilterGraph(AVFilterGraph* graph, const std::string& description, const std::vector<FilterGraphInput>& inputs,
                    AVFilterContext* output) {
  // The description's open ends as FFmpeg names them: its inputs are the
  // "outputs" of the filters feeding them, and its output an "input".
  AVFilterInOut* feeding = nullptr;
  for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) {
    AVFilterInOut* end = avfilter_inout_alloc();
    if (!end) {
      avfilter_inout_free(&feeding);
      return Status::outOfMemory();
    }
    end->name = av_strdup(it->name);
    end->filter_ctx = it->filter;
    end->next = feeding;
    feeding = end;
  }
  AVFilterInOut* fed = avfilter_inout_alloc();
  int result = AVERROR(ENOMEM);
  if (fed) {
    fed->name = av_strdup("out");
    fed->filter_ctx = output;
    result = avfilter_graph_parse_ptr(graph, description.c_str(), &fed, &feeding, nullptr);
    if (result >= 0) result = avfilter_graph_config(graph, nullptr);
  }
  avfilter_inout_free(&fed);
  avfilter_inout_free(&feeding);
  // A filter that could not allocate may say only that it could not be
  // set up: where memory is that short, it is what ran out.
  if (result < 0 && !outOfMemory(result) && !roomForFilters()) result = AVERROR(ENOMEM);
  return ffmpegStatus(result);
}

Status makeFilterChain(const char* sourceFilter, const std::string& sourceArguments, const char* sinkFilter,
                       const std::string& chain, FilterChain& made) {
  freeFilterChain(made);
  made.graph = avfilter_graph_alloc();
  if (!made.graph) return Status::outOfMemory();
  made.graph->nb_threads = 1;
  int result = avfilter_graph_create_filter(&made.source, avfilter_get_by_name(sourceFilter), "in",
                                            sourceArguments.c_str(), nullptr, made.graph);
  if (result >= 0) {
    result =
        avfilter_graph_create_filter(&made.sink, avfilter_get_by_name(sinkFilter), "out", nullptr, nullptr, made.graph);
  }
  Status linked = ffmpegStatus(result);
  if (linked.ok()) linked = linkFilterGraph(made.graph, chain, {{"in", made.source}}, made.sink);
  if (!linked.ok()) freeFilterChain(made);
  return linked;
}

namespace {

// `text` with a backslash before each of `special` and each blank, which
// av_get_token() (what reads both levels of a description) would otherwise
// take as syntax or trim away.
std::string escaped(const std::string& text, const char* special) {
  std::string out;
  for (const char c : text) {
    if (std::strchr(special, c) || std::isspace(static_cast<unsigned char>(c))) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string filterOptionValue(const std::string& value) {
  // A filter's options are parted by ':' (and a key from its value by the
  // first '='); the graph parts filters by ',' and ';' and names links in
  // brackets. Quotes and backslashes escape at both levels.
  return escaped(escaped(value, "\\':"), "\\'[],;");
}

bool outOfMemory(int code) { return code == AVERROR(ENOMEM); }
