#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/common/ini_file.h"
#include "core/common/progress.h"
#include "core/common/settings.h"
#include "core/common/working_state.h"
#include "core/picture/picture.h"

namespace kvcli {

// Options every command understands.
struct GlobalOptions {
  std::string ini;
  std::string appDir;
  std::string sections;
  std::string rom;
  std::string fonts;
  std::string bitmaps;
  std::string format = "bmp";
  std::string palette;
};

// What a command needs from its surroundings: folders, settings, output.
class Context {
 public:
  GlobalOptions options;
  // The exit status of a command that completes but reports a failure on
  // stdout (verify with problems); refusals throw instead.
  int exitStatus = 0;

  kv::AppFolders folders() const;
  kv::IniFile ini() const;
  // The PATH settings with the command line's folder overrides applied.
  kv::PathSettings paths() const;
  // The picture format of unpacked bitmaps chosen by --format (BMP unless
  // "png" is given).
  kv::PictureFormat pictureFormat() const;
  // A progress bar on stderr when it is a terminal, else nothing.
  std::unique_ptr<kv::Progress> progress() const;
  // Prints the final status line.
  void status(const std::string& text) const;
  // Prints where a command's outputs went, one line each (full paths; a tree
  // as its folder and count), before the status line.
  void written(const kv::WrittenPaths& paths) const;
};

// Each command group registers its subcommands; a subcommand's callback
// throws kv::Error to refuse.
using Registrar = std::function<void(CLI::App&, Context&)>;

// Every command group, in the order of the help text.
const std::vector<Registrar>& Registrars();

void RegisterFirmwareCommands(CLI::App& app, Context& ctx);
void RegisterGzipCommands(CLI::App& app, Context& ctx);
void RegisterCrcCommand(CLI::App& app, Context& ctx);
void RegisterRomCommands(CLI::App& app, Context& ctx);
void RegisterColorCommands(CLI::App& app, Context& ctx);
void RegisterFontsCommands(CLI::App& app, Context& ctx);
void RegisterStringsCommands(CLI::App& app, Context& ctx);
void RegisterLightMeterCommands(CLI::App& app, Context& ctx);
void RegisterBitrateCommands(CLI::App& app, Context& ctx);
void RegisterPaletteCommands(CLI::App& app, Context& ctx);
void RegisterBitmapsCommands(CLI::App& app, Context& ctx);
void RegisterSampleCommand(CLI::App& app, Context& ctx);

// Parses a comma-separated list of decimal numbers ("1,5,1002").
std::vector<int> ParseNumberList(const std::string& text);

}  // namespace kvcli
