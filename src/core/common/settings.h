#pragma once

#include <filesystem>
#include <string>

#include "core/common/ini_file.h"

namespace kv {

// Names of the settings file's shared sections and keys. Each resource keeps
// the names of its own sections beside its records (resources/<format>).
namespace ini {
inline constexpr const char* kFileName = "kv.ini";

inline constexpr const char* kPath = "PATH";
inline constexpr const char* kSections = "Sections";
inline constexpr const char* kRom = "Rom";
inline constexpr const char* kFonts = "Fonts";
inline constexpr const char* kBitmaps = "Bitmaps";
inline constexpr const char* kDecompress = "Decompress";
inline constexpr const char* kCheckDir = "CheckDir";
}  // namespace ini

// The PATH section: four working folders (texts ending in a path separator)
// and two switches.
struct PathSettings {
  std::string sections;
  std::string rom;
  std::string fonts;
  std::string bitmaps;
  bool decompress = false;
  bool checkDir = false;

  bool operator==(const PathSettings&) const = default;
};

// The defaults: the application folder plus "Sections", "Rom", "Fonts",
// "Bitmaps", each with a trailing separator; both switches off.
PathSettings DefaultPathSettings(const std::filesystem::path& appDir);
// Reads the six keys, each missing one taking its default.
PathSettings ReadPathSettings(const IniFile& ini, const std::filesystem::path& appDir);
// Writes the six keys ("1"/"0" for the switches).
void WritePathSettings(IniFile& ini, const PathSettings& paths);

// Appends the platform's path separator to a folder text that lacks one.
std::string WithTrailingSeparator(std::string folder);

// Where the program keeps kv.ini, the four working folders, FW.mod and the
// files it carries: the executable's folder when the program runs from the
// folder it was built in and can write there; otherwise, and always for an
// installed program, the user's configuration folder (XDG_CONFIG_HOME/kestrova
// or ~/.config/kestrova on Linux, %APPDATA%\Kestrova on Windows,
// ~/Library/Application Support/Kestrova on macOS).
struct AppFolders {
  std::filesystem::path appDir;
  std::filesystem::path iniPath;
};

// Resolves the folders; an override (from the command line) wins.
AppFolders ResolveAppFolders(const std::filesystem::path& appDirOverride = {},
                             const std::filesystem::path& iniOverride = {});

// The application folder for an executable in `exeDir`: `exeDir` itself when
// it is a build folder (it or its parent holds CMakeCache.txt) that can be
// written, else `userDir`, created when missing.
std::filesystem::path AppDirFor(const std::filesystem::path& exeDir, const std::filesystem::path& userDir);

// The folder of the running executable (empty if it cannot be found).
std::filesystem::path ExecutableDir();

// Two blanks, "(ver. ", the program's four-part version and ")".
std::string GetVersionText();
// The bare four-part version, for example "1.0.0.0".
std::string GetVersionNumber();

}  // namespace kv
