// Runs the fuzz target over every file of the folders given on the command
// line: inputs that once crashed it stay tested as ordinary tests. An input
// that runs longer than the time limit (10 seconds, or --limit SECONDS before
// the folders) stops the run, which fails naming it.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The message for the input being replayed, ready before it starts: the
// alarm handler may only write it.
char g_overtime[4096];
size_t g_overtimeLength = 0;

extern "C" void StopOvertime(int) {
  (void)!::write(STDERR_FILENO, g_overtime, g_overtimeLength);
  ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned limit = 10;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--limit") == 0) {
    limit = unsigned(std::strtoul(argv[2], nullptr, 10));
    first = 3;
  }
  std::signal(SIGALRM, StopOvertime);
  size_t count = 0;
  for (int i = first; i < argc; ++i) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i])) {
      if (!entry.is_regular_file()) continue;
      std::ifstream f(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
      const int n = std::snprintf(g_overtime, sizeof g_overtime, "%s: still running after %u seconds\n",
                                  entry.path().c_str(), limit);
      g_overtimeLength = n < 0 ? 0 : std::min(size_t(n), sizeof g_overtime - 1);
      ::alarm(limit);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ::alarm(0);
      ++count;
    }
  }
  std::printf("replayed %zu inputs\n", count);
  return 0;
}
