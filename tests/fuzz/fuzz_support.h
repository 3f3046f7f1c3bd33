#pragma once

// Pieces every fuzz target uses: a scratch folder of its own and a call
// whose refusals (kv::Error) are the expected outcome of most inputs.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/common/error.h"

namespace kvfuzz {

// A folder for the files a target writes, one per process and `name`.
inline std::filesystem::path Scratch(const std::string& name) {
  std::filesystem::path d = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(d);
  return d;
}

inline void Write(const std::filesystem::path& p, const uint8_t* data, size_t size) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// Runs `f`; a kv::Error is a fine end, anything else is a fault.
template <typename F>
void Tolerate(F&& f) {
  try {
    f();
  } catch (const kv::Error&) {
  }
}

}  // namespace kvfuzz
