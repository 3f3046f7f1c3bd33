// A stand-in fuzz target for the replayer's own test: the input "hang" never
// ends, any other returns at once.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 4 && std::memcmp(data, "hang", 4) == 0) {
    for (;;) ::pause();
  }
  return 0;
}
