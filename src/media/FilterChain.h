#ifndef AVI2TESSRA_MEDIA_FILTERCHAIN_H_
#define AVI2TESSRA_MEDIA_FILTERCHAIN_H_

#include <string>

struct AVFilterContext;
struct AVFilterGraph;

// An FFmpeg filter graph that is one chain: frames go into its source and
// come out of its sink.
struct FilterChain {
  AVFilterGraph* graph = nullptr;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
};

// Makes `chain` (a filter description such as "scale=320:180,format=rgb24")
// between a source `sourceFilter` ("buffer" or "abuffer") set up with
// `sourceArguments` and the matching sink, one thread. Replaces what
// `made` held. Returns 0, or FFmpeg's (negative) error code when it refuses
// it; `made` then holds no graph.
int makeFilterChain(const char* sourceFilter, const std::string& sourceArguments, const char* sinkFilter,
                    const std::string& chain, FilterChain& made);

// True for FFmpeg's error code of memory run out.
bool outOfMemory(int code);

// Frees the graph of `chain`, if any.
void freeFilterChain(FilterChain& chain);

#endif  // AVI2TESSRA_MEDIA_FILTERCHAIN_H_
