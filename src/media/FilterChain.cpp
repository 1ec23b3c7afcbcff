#include "media/FilterChain.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/mem.h>
}

void freeFilterChain(FilterChain& chain) {
  avfilter_graph_free(&chain.graph);
  chain.source = chain.sink = nullptr;
}

int makeFilterChain(const char* sourceFilter, const std::string& sourceArguments, const char* sinkFilter,
                    const std::string& chain, FilterChain& made) {
  freeFilterChain(made);
  made.graph = avfilter_graph_alloc();
  if (!made.graph) return AVERROR(ENOMEM);
  made.graph->nb_threads = 1;
  int result = avfilter_graph_create_filter(&made.source, avfilter_get_by_name(sourceFilter), "in",
                                            sourceArguments.c_str(), nullptr, made.graph);
  if (result >= 0) {
    result =
        avfilter_graph_create_filter(&made.sink, avfilter_get_by_name(sinkFilter), "out", nullptr, nullptr, made.graph);
  }
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  if (result >= 0 && outputs && inputs) {
    // The chain's open ends: its input is fed by the source, its output
    // feeds the sink.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = made.source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = made.sink;
    result = avfilter_graph_parse_ptr(made.graph, chain.c_str(), &inputs, &outputs, nullptr);
    if (result >= 0) result = avfilter_graph_config(made.graph, nullptr);
  } else if (result >= 0) {
    result = AVERROR(ENOMEM);
  }
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (result < 0) freeFilterChain(made);
  return result < 0 ? result : 0;
}

bool outOfMemory(int code) { return code == AVERROR(ENOMEM); }
