// How long the reader takes to decide which encoding an undeclared local file
// is in, as it does for every load: the address resolved, the file opened and
// its first megabyte read from the descriptor, and the detector run over it.
// Prints the median over many runs for a 1 MB page in each encoding.
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileJudgement.h"

int main(int argc, char** argv) {
  const std::filesystem::path fixtures = argc > 1 ? argv[1] : "tests/unit/encodings";
  char pattern[] = "/tmp/marvo-bench-encoding-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path folder = pattern;
  constexpr int kRuns = 41;
  int status = 0;
  for (const char* encoding : {"utf-8", "windows-1251", "koi8-r", "ibm866", "iso-8859-5", "x-mac-cyrillic"}) {
    std::ifstream in(fixtures / (std::string("paragraph.") + encoding + ".txt"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().empty()) {
      std::fprintf(stderr, "no fixture for %s in %s\n", encoding, fixtures.c_str());
      status = 1;
      break;
    }
    std::string page = "<!DOCTYPE html><html><head><title>t</title></head><body>\n";
    while (page.size() < kEncodingSample) page += "<p>" + text.str() + "</p>\n";
    const std::filesystem::path file = folder / (std::string(encoding) + ".htm");
    std::ofstream(file, std::ios::binary) << page;
    char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    std::vector<double> millis;
    std::string decided;
    for (int run = 0; run < kRuns; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const FileJudgement judged = JudgeFileAddress(uri);
      millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      decided = judged.Encoding.Name;
    }
    g_free(uri);
    std::nth_element(millis.begin(), millis.begin() + kRuns / 2, millis.end());
    std::printf("encoding of a %zu KB page in %s: %s, decided in %.2f ms (median of %d)\n", page.size() / 1024,
                encoding, decided.c_str(), millis[kRuns / 2], kRuns);
    if (decided != encoding) status = 1;
  }
  std::filesystem::remove_all(folder);
  return status;
}
