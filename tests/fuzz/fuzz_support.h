#pragma once

// Pieces every fuzz target uses: a scratch folder of its own, writing an
// input into a file, and a call whose refusals (kv::Error) are the expected
// outcome of most inputs.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/common/error.h"

namespace kvfuzz {

// A folder of this process's own for the files a target writes, removed
// when the process ends. Keep one in a function-local static.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void Write(const std::filesystem::path& p, const uint8_t* data, size_t size) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// Runs `f`; a kv::Error is a fine end, anything else is a fault. Tells
// whether `f` ran to its end.
template <typename F>
bool Tolerate(F&& f) {
  try {
    f();
    return true;
  } catch (const kv::Error&) {
    return false;
  }
}

}  // namespace kvfuzz
