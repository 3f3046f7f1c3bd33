/*
 * Resolves where the program keeps its settings and working folders, and reads and writes the PATH
 * section of the settings file. ResolveAppFolders picks the application folder through AppDirFor,
 * which chooses between the executable's folder and a per-user folder found from platform
 * environment variables, and puts kv.ini inside it unless overridden. DefaultPathSettings derives
 * the four working folders from that folder, and ReadPathSettings falls back to them key by key.
 */
#include "core/common/settings.h"

#include <cstdlib>
#include <fstream>

#include "core/common/file_io.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#else
#include <unistd.h>
#endif

#ifndef KV_VERSION
// Used when the build defines no version, so both version texts still show four parts.
#define KV_VERSION "0.0.0.0"
#endif

namespace kv {

namespace fs = std::filesystem;

std::string WithTrailingSeparator(std::string folder) {
  // An empty text stays empty rather than becoming a bare separator, which would name the root
  // folder.
  if (folder.empty()) return folder;
  char last = folder.back();
  // Either slash counts as a separator already there, on every platform; "kv" becomes "kv/" on
  // Linux and "kv\" on Windows.
  if (last != '/' && last != '\\') folder += static_cast<char>(fs::path::preferred_separator);
  return folder;
}

PathSettings DefaultPathSettings(const fs::path& appDir) {
  std::string base = WithTrailingSeparator(PathToUtf8(appDir));
  // base already ends in a separator, so "/home/u/kv" and "Sections" give "/home/u/kv/Sections/".
  auto folder = [&](const char* name) { return WithTrailingSeparator(base + name); };
  return PathSettings{folder("Sections"), folder("Rom"), folder("Fonts"), folder("Bitmaps"), false, false};
}

PathSettings ReadPathSettings(const IniFile& ini, const fs::path& appDir) {
  PathSettings d = DefaultPathSettings(appDir);
  IniDocument doc = ini.load();
  PathSettings p;
  p.sections = doc.get(ini::kPath, ini::kSections, d.sections);
  p.rom = doc.get(ini::kPath, ini::kRom, d.rom);
  p.fonts = doc.get(ini::kPath, ini::kFonts, d.fonts);
  p.bitmaps = doc.get(ini::kPath, ini::kBitmaps, d.bitmaps);
  p.decompress = doc.getSwitch(ini::kPath, ini::kDecompress, false);
  p.checkDir = doc.getSwitch(ini::kPath, ini::kCheckDir, false);
  return p;
}

void WritePathSettings(IniFile& ini, const PathSettings& p) {
  ini.writeSection(ini::kPath, {{ini::kSections, p.sections},
                                {ini::kRom, p.rom},
                                {ini::kFonts, p.fonts},
                                {ini::kBitmaps, p.bitmaps},
                                {ini::kDecompress, p.decompress ? "1" : "0"},
                                {ini::kCheckDir, p.checkDir ? "1" : "0"}});
}

fs::path ExecutableDir() {
#ifdef _WIN32
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
  if (n == 0) return {};
  buf.resize(n);
  return fs::path(buf).parent_path();
#elif defined(__APPLE__)
  uint32_t size = 0;
  // The first call only reports the needed buffer size; the second fills the buffer.
  _NSGetExecutablePath(nullptr, &size);
  std::string buf(size, '\0');
  if (_NSGetExecutablePath(buf.data(), &size) != 0) return {};
  std::error_code ec;
  // On error weakly_canonical returns an empty path, whose parent is empty too.
  return fs::weakly_canonical(fs::path(buf.c_str()), ec).parent_path();
#else
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
#endif
}

namespace {

bool FolderIsWritable(const fs::path& dir) {
  if (dir.empty()) return false;
  fs::path probe = dir / ".kv-write-probe";
  {
    std::ofstream f(probe, std::ios::binary);
    if (!f) return false;
  }
  std::error_code ec;
  // A probe that cannot be removed is left behind; the folder was shown writable either way.
  fs::remove(probe, ec);
  return true;
}

fs::path UserConfigDir() {
#ifdef _WIN32
  const char* appData = std::getenv("APPDATA");
  return appData ? fs::path(appData) / "Kestrova" : fs::path();
#elif defined(__APPLE__)
  const char* home = std::getenv("HOME");
  return home ? fs::path(home) / "Library" / "Application Support" / "Kestrova" : fs::path();
#else
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored and HOME is used instead.
  if (xdg && *xdg == '/') return fs::path(xdg) / "kestrova";
  const char* home = std::getenv("HOME");
  return home ? fs::path(home) / ".config" / "kestrova" : fs::path();
#endif
}

// A folder CMake builds into: it or its parent holds the build's cache.
bool IsBuildFolder(const fs::path& dir) {
  std::error_code ec;
  return !dir.empty() &&
         (fs::exists(dir / "CMakeCache.txt", ec) || fs::exists(dir.parent_path() / "CMakeCache.txt", ec));
}

}  // namespace

fs::path AppDirFor(const fs::path& exeDir, const fs::path& userDir) {
  if (IsBuildFolder(exeDir) && FolderIsWritable(exeDir)) return exeDir;
  // An installed program never writes beside itself, even when it could
  // (run as root): the user's folder, or the working folder without one.
  std::error_code ec;
  // Without a user folder the working folder is used; if that cannot be read, current_path gives
  // an empty path.
  if (userDir.empty()) return fs::current_path(ec);
  // The folder is returned even when it could not be created.
  fs::create_directories(userDir, ec);
  return userDir;
}

AppFolders ResolveAppFolders(const fs::path& appDirOverride, const fs::path& iniOverride) {
  AppFolders f;
  f.appDir = appDirOverride.empty() ? AppDirFor(ExecutableDir(), UserConfigDir()) : appDirOverride;
  f.iniPath = iniOverride.empty() ? f.appDir / ini::kFileName : iniOverride;
  return f;
}

std::string GetVersionNumber() { return KV_VERSION; }

std::string GetVersionText() { return std::string("  (ver. ") + KV_VERSION + ")"; }

}  // namespace kv
