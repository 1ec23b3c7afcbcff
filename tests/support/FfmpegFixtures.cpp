#include "FfmpegFixtures.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>

bool generateWithFfmpeg(const std::string& arguments, const std::string& output) {
  namespace fs = std::filesystem;
  const fs::path cache = AVI2TESSRA_FIXTURE_CACHE;
  std::error_code error;
  fs::create_directories(cache, error);
  // The extension tells ffmpeg the format when the arguments do not.
  const std::string extension = fs::path(output).extension().string();
  const std::string key = std::to_string(std::hash<std::string>{}(arguments));
  const fs::path cached = cache / (key + extension);
  if (!fs::exists(cached)) {
    // Made under a name of its own and renamed into place, so that tests
    // running side by side never see a file half made.
    const fs::path making = cache / (key + "." + std::to_string(getpid()) + ".part" + extension);
    const std::string command = "ffmpeg -v error -y " + arguments + " '" + making.string() + "'";
    if (std::system(command.c_str()) != 0) return false;
    fs::rename(making, cached, error);
    if (error) return false;
  }
  return fs::copy_file(cached, output, fs::copy_options::overwrite_existing, error) && !error;
}
