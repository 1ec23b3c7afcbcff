// A value put into a filter description reaches its filter as it is, and
// cannot add filters, options or links to the graph.

#include "media/FilterChain.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <string>

namespace {

TEST(FilterChainTest, AnOptionValueReachesItsFilterWhateverItHolds) {
  const char* values[] = {
      "plain.srt",
      "colon:here.srt",
      "it's.srt",
      "comma,here.srt",
      "[in]bracket.srt",
      "close]bracket.srt",
      "semi;colon.srt",
      "equals=sign.srt",
      "back\\slash.srt",
      "trailing\\",
      " leading and trailing blanks ",
      "tab\there",
      "a'b'c",
      "'",
      "\\'",
      "x.srt:key=other",
      "x.srt,drawbox=c=red",
      "x.srt[out];[in]null",
      "x.srt',drawbox,'",
      "%s %d %n",
      "/path/with spaces/and:all,of[them];'\\=.ass",
  };
  for (const char* value : values) {
    SCOPED_TRACE(value);
    // "metadata" keeps its "value" option as a string and opens nothing.
    const std::string description = "metadata=mode=add:key=name:value=" + filterOptionValue(value) + ",null";
    FilterChain chain;
    const Status made = makeFilterChain("buffer", "video_size=8x2:pix_fmt=rgb24:time_base=1/1000:pixel_aspect=1/1",
                                        "buffersink", description, chain);
    ASSERT_TRUE(made.ok()) << made.words();
    // The source, the sink, the metadata filter and null: nothing more.
    int metadataFilters = 0, others = 0;
    for (unsigned i = 0; i < chain.graph->nb_filters; ++i) {
      const AVFilterContext* filter = chain.graph->filters[i];
      if (std::strcmp(filter->filter->name, "metadata") != 0) {
        ++others;
        continue;
      }
      ++metadataFilters;
      uint8_t* got = nullptr;
      ASSERT_GE(av_opt_get(chain.graph->filters[i], "value", AV_OPT_SEARCH_CHILDREN, &got), 0);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(got)), value);
      av_free(got);
      got = nullptr;
      ASSERT_GE(av_opt_get(chain.graph->filters[i], "key", AV_OPT_SEARCH_CHILDREN, &got), 0);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(got)), "name");
      av_free(got);
    }
    EXPECT_EQ(metadataFilters, 1);
    EXPECT_EQ(others, 3);
    freeFilterChain(chain);
  }
}

}  // namespace
