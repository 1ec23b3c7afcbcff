#ifndef AVI2TESSRA_MEDIA_FILTERCHAIN_H_
#define AVI2TESSRA_MEDIA_FILTERCHAIN_H_

#include <string>
#include <vector>

#include "core/Status.h"

struct AVFilterContext;
struct AVFilterGraph;

// An FFmpeg filter graph that is one chain: frames go into its source and
// come out of its sink.
struct FilterChain {
  AVFilterGraph* graph = nullptr;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
};

// An open input of a filter description ("[in]", "[palette]") and the
// filter that feeds it.
struct FilterGraphInput {
  const char* name;
  AVFilterContext* filter;
};

// Parses `description` into `graph`, its open inputs fed by the filters of
// `inputs` and its one open output, "out", feeding `output`, and configures
// the graph. A failure is FFmpeg's (ffmpegStatus()).
Status linkFilterGraph(AVFilterGraph* graph, const std::string& description, const std::vector<FilterGraphInput>& inputs,
                    AVFilterContext* output);

// Makes `chain` (a filter description such as "scale=320:180,format=rgb24")
// between a source `sourceFilter` ("buffer" or "abuffer") set up with
// `sourceArguments` and the matching sink, one thread. Replaces what
// `made` held. A failure is FFmpeg's refusal (ffmpegStatus()); `made` then
// holds no graph.
Status makeFilterChain(const char* sourceFilter, const std::string& sourceArguments, const char* sinkFilter,
                    const std::string& chain, FilterChain& made);

// `value` as one option's value in a filter description ("name=VALUE:..."),
// so that libavfilter's parser hands the filter exactly `value`, whatever
// it holds (':', '\'', ',', '[', ']', ';', '=', '\\', blanks): escaped
// once for the filter's list of options and once more for the graph.
std::string filterOptionValue(const std::string& value);

// True for FFmpeg's error code of memory run out.
bool outOfMemory(int code);

// Frees the graph of `chain`, if any.
void freeFilterChain(FilterChain& chain);

#endif  // AVI2TESSRA_MEDIA_FILTERCHAIN_H_
