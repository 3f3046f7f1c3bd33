/*
 * Implements Context, which turns the global command-line options into folders, an ini file, path
 * settings, a picture format and output channels for the commands. The getters build their results
 * from options on each call and do not cache them. Progress is drawn on stderr only when stderr is
 * a terminal, which keeps stdout for results and the status line.
 */
#include "context.h"

#include <cstdio>
#include <iostream>

#include "core/common/error.h"
#include "core/common/file_io.h"

#ifdef _WIN32
#include <io.h>
// Windows names isatty and fileno with a leading underscore, so these macros let progress() use
// one spelling on both platforms.
#define KV_ISATTY _isatty
#define KV_FILENO _fileno
#else
#include <unistd.h>
#define KV_ISATTY isatty
#define KV_FILENO fileno
#endif

namespace kvcli {

namespace {

// Draws "[#####     ] 50%" on stderr, redrawing only when the percentage moves.
class TerminalProgress final : public kv::Progress {
 public:
  // Moves to the start of the line and erases it, but only if a bar was drawn, so later output
  // does not land after the bar.
  ~TerminalProgress() override {
    if (drawn_) std::fputs("\r\033[K", stderr);
  }
  void setMaximum(int64_t maximum) override {
    maximum_ = maximum;
    // Setting percent_ to -1 makes the next setValue draw, even when it gives the same percentage
    // as before.
    percent_ = -1;
  }
  void setValue(int64_t value) override {
    // With no positive maximum no percentage exists, so nothing is drawn and the division below
    // never sees zero.
    if (maximum_ <= 0) return;
    // For example, value 250 of maximum 1000 gives 25%, and the bar gets 25 / 5 = 5 of its 20
    // characters.
    int percent = int(std::clamp<int64_t>(value * 100 / maximum_, 0, 100));
    if (percent == percent_) return;
    percent_ = percent;
    drawn_ = true;
    std::string bar(size_t(percent / 5), '#');
    std::fprintf(stderr, "\r[%-20s] %3d%%", bar.c_str(), percent);
    std::fflush(stderr);
  }

 private:
  int64_t maximum_ = 0;
  int percent_ = -1;
  bool drawn_ = false;
};

}  // namespace

kv::AppFolders Context::folders() const {
  return kv::ResolveAppFolders(kv::PathFromUtf8(options.appDir), kv::PathFromUtf8(options.ini));
}

kv::IniFile Context::ini() const { return kv::IniFile(folders().iniPath); }

kv::PathSettings Context::paths() const {
  kv::AppFolders f = folders();
  // The ini values come first; each non-empty command-line folder then replaces its setting and
  // always gets a trailing separator.
  kv::PathSettings p = kv::ReadPathSettings(kv::IniFile(f.iniPath), f.appDir);
  auto apply = [](std::string& target, const std::string& value) {
    if (!value.empty()) target = kv::WithTrailingSeparator(value);
  };
  apply(p.sections, options.sections);
  apply(p.rom, options.rom);
  apply(p.fonts, options.fonts);
  apply(p.bitmaps, options.bitmaps);
  return p;
}

kv::PictureFormat Context::pictureFormat() const {
  return kv::PictureFormatFromName(options.format).value_or(kv::PictureFormat::Bmp);
}

std::unique_ptr<kv::Progress> Context::progress() const {
  if (KV_ISATTY(KV_FILENO(stderr))) return std::make_unique<TerminalProgress>();
  return std::make_unique<kv::NoProgress>();
}

void Context::status(const std::string& text) const { std::cout << text << std::endl; }

void Context::written(const kv::WrittenPaths& paths) const {
  for (const std::string& line : paths.lines()) std::cout << line << '\n';
}

std::vector<int> ParseNumberList(const std::string& text) {
  std::vector<int> out;
  size_t start = 0;
  // Because the loop also runs when start equals the size, an empty text or a trailing comma
  // yields an empty item, which is rejected.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    size_t used = 0;
    int value = 0;
    try {
      // used counts the characters stoi consumed, so "12x" stops at 2 and fails the check below;
      // stoi's exceptions become used = 0.
      value = std::stoi(item, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (item.empty() || used != item.size()) throw CLI::ValidationError("number list", "\"" + item + "\" is not a number");
    out.push_back(value);
    start = end + 1;
  }
  return out;
}

}  // namespace kvcli
