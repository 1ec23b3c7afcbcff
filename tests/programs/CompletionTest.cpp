// The bash completion for tessra, driven as bash drives it: COMP_WORDS and
// COMP_CWORD set, the function called, COMPREPLY read.

#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "ConversionFixture.h"
#include "Tools.h"

namespace {

class CompletionTest : public ConversionFixture {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS("bash");
    for (const char* name : {"a.tessra", "b.tessra", "clip.mp4", "song.ogg", "clip.srt"}) put(name, {'x'});
    mkdir(path("folder").c_str(), 0755);
  }

  // What completing the last of `words` (after the program's name) offers
  // in `folder` (the scratch folder, or one in it), sorted; anything bash
  // or a tool it ran said on the way is among it.
  std::vector<std::string> offered(const std::vector<std::string>& words, const std::string& folder = "") {
    std::string line = "cd '" + path(folder) +
                       "' && source '" AVI2TESSRA_SOURCE_DIR
                       "/completions/tessra' && "
                       "COMP_WORDS=('" TESSRA_BINARY "'";
    // Each word in single quotes, a quote in it as '\''.
    for (const std::string& word : words) {
      line += " '";
      for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
      line += "'";
    }
    line += ") && COMP_CWORD=" + std::to_string(words.size()) + " && { _tessra; printf '%s\\n' \"${COMPREPLY[@]}\"; }";
    const ProgramResult r = runProgram("/bin/bash", {"-c", line}, "");
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    std::vector<std::string> names;
    std::istringstream lines(r.output);
    for (std::string name; std::getline(lines, name);) {
      if (!name.empty()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(CompletionTest, OffersCommandsOptionsChoicesAndFilesByKind) {
  using Names = std::vector<std::string>;
  const Names tessraFiles = {"a.tessra", "b.tessra", "folder"};
  const Names anyFile = {"a.tessra", "b.tessra", "clip.mp4", "clip.srt", "folder", "song.ogg"};
  const struct {
    std::vector<std::string> words;
    Names offered;
  } cases[] = {
      {{""}, {"--help", "--version", "convert", "export", "info", "play", "sheet"}},
      {{"ex"}, {"export"}},
      {{"export", "--sc"}, {"--scale"}},
      {{"export", "--l"}, {"--loop", "--lossless"}},
      {{"export", "--format", ""}, {"apng", "gif", "mkv", "mov", "mp4", "webm", "webp"}},
      {{"convert", "--dither", ""}, {"auto", "checkerboard", "off", "rows"}},
      {{"convert", "--encoder", "g"}, {"greedy"}},
      {{"convert", "--error", ""}, {"perceptual", "rgb"}},
      {{"play", "--"}, {"--help", "--loop"}},
      // Tessra files where one is read, or written by convert.
      {{"info", ""}, tessraFiles},
      {{"info", "a.tessra", ""}, tessraFiles},
      {{"play", ""}, tessraFiles},
      {{"export", ""}, tessraFiles},
      {{"sheet", "--count", "4", ""}, tessraFiles},
      {{"convert", "clip.mp4", ""}, tessraFiles},
      // Anything where anything goes.
      {{"convert", ""}, anyFile},
      {{"convert", "--fps", "25", ""}, anyFile},
      {{"export", "a.tessra", ""}, anyFile},
      {{"convert", "--audio", "s"}, {"song.ogg"}},
      // One-letter options, and a word after them that is still a name.
      {{"convert", "--vers"}, {"--version"}},
      {{"convert", "-n", ""}, anyFile},
      {{"convert", "-y", "clip.mp4", ""}, tessraFiles},
      // Files of subtitles after --subtitles, whose value may be left out.
      {{"convert", "--subtitles", ""}, {"clip.srt", "folder"}},
      {{"convert", "--subtitles", "clip.srt", "clip.mp4", ""}, tessraFiles},
      {{"convert", "--subtitles", "1", "clip.mp4", ""}, tessraFiles},
      {{"convert", "--subtitles", "clip.mp4", ""}, tessraFiles},
      {{"convert", "--subtitles=clip.srt", "clip.mp4", ""}, tessraFiles},
  };
  for (const auto& c : cases) {
    std::string typed;
    for (const std::string& word : c.words) typed += word + " ";
    EXPECT_EQ(offered(c.words), c.offered) << "tessra " << typed;
  }
  const Names options = offered({"convert", "-"});
  for (const char* letter : {"-n", "-y"}) {
    EXPECT_NE(std::find(options.begin(), options.end(), letter), options.end()) << letter;
  }
}

// File names and words typed that hold a pattern's characters: each name
// is offered as it is, never as the files it would match as a pattern, a
// name typed with its quoting names the file, and no earlier word is taken
// for a pattern either.
TEST_F(CompletionTest, NamesWithPatternCharactersAreOfferedAsTheyAre) {
  using Names = std::vector<std::string>;
  ASSERT_EQ(mkdir(path("g").c_str(), 0755), 0);
  for (const char* name : {"H[a].tessra", "Ha.tessra", "I*b.tessra", "Ib.tessra", "J?.tessra", "Jx.tessra", "x.mp4"}) {
    put(std::string("g/") + name, {'x'});
  }
  const Names tessraFiles = {"H[a].tessra", "Ha.tessra", "I*b.tessra", "Ib.tessra", "J?.tessra", "Jx.tessra"};
  const struct {
    std::vector<std::string> words;
    Names offered;
  } cases[] = {
      {{"info", "H["}, {"H[a].tessra"}},
      {{"info", "H"}, {"H[a].tessra", "Ha.tessra"}},
      {{"info", "I*"}, {"I*b.tessra"}},
      {{"info", "I"}, {"I*b.tessra", "Ib.tessra"}},
      {{"info", "J?"}, {"J?.tessra"}},
      {{"convert", "x.mp4", "I*"}, {"I*b.tessra"}},
      {{"export", "a", "x"}, {"x.mp4"}},
      // As typed, quoted: the shell's quoting is not part of the name.
      {{"info", "H\\["}, {"H[a].tessra"}},
      {{"info", "'H["}, {"H[a].tessra"}},
      {{"info", "\"I*"}, {"I*b.tessra"}},
      {{"info", "'J?'"}, {"J?.tessra"}},
      // Earlier words that look like patterns, options or not.
      {{"convert", "-[", "x.mp4", ""}, tessraFiles},
      {{"convert", "--[", ""},
       {"H[a].tessra", "Ha.tessra", "I*b.tessra", "Ib.tessra", "J?.tessra", "Jx.tessra", "x.mp4"}},
      {{"convert", "--[", "--dither", "o"}, {"off"}},
      {{"convert", "--dither", "["}, {}},
  };
  for (const auto& c : cases) {
    std::string typed;
    for (const std::string& word : c.words) typed += word + " ";
    EXPECT_EQ(offered(c.words, "g"), c.offered) << "tessra " << typed;
  }
}

}  // namespace
