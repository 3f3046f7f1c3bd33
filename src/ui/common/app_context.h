#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/common/ini_file.h"
#include "core/common/settings.h"
#include "core/picture/picture.h"
#include "ui/common/file_dialogs.h"

namespace kvui {

// What every window needs from the program: its folders, the settings file,
// the Options dialog's current PATH values, the picture format flag, the
// file dialogs and the opening of documents. One object lives as long as the
// program; tests build their own over a temporary folder.
class AppContext {
 public:
  explicit AppContext(kv::AppFolders folders);

  // The folder of FW.mod, kv.ini and Help.pdf (normally the executable's).
  const kv::AppFolders& folders() const { return folders_; }
  QString appDir() const;
  // The settings file kv.ini (opened afresh on every access).
  kv::IniFile ini() const { return kv::IniFile(folders_.iniPath); }

  // The current PATH values: the Options dialog's fields once it has
  // registered itself, else what kv.ini holds (with defaults).
  kv::PathSettings paths() const;
  void setPathsProvider(std::function<kv::PathSettings()> provider) { pathsProvider_ = std::move(provider); }
  // The folders of `paths()` as Qt strings, each ending in a separator.
  QString sectionsFolder() const;
  QString romFolder() const;
  QString fontsFolder() const;
  QString bitmapsFolder() const;

  // The picture format flag (0 BMP, 1 PNG) set by the Options dialog; not
  // stored, BMP at every start.
  kv::PictureFormat pictureFormat() const { return pictureFormat_; }
  void setPictureFormat(kv::PictureFormat format) { pictureFormat_ = format; }

  // The file dialogs in use (the real ones unless replaced; not owned).
  FileDialogs& fileDialogs() const { return *dialogs_; }
  void setFileDialogs(FileDialogs* dialogs);

  // Opens a document with the desktop's associated program; returns whether
  // that worked. Replaceable for tests.
  bool openDocument(const QString& path) const { return opener_(path); }
  void setDocumentOpener(std::function<bool(const QString&)> opener) { opener_ = std::move(opener); }

 private:
  kv::AppFolders folders_;
  std::function<kv::PathSettings()> pathsProvider_;
  kv::PictureFormat pictureFormat_ = kv::PictureFormat::Bmp;
  NativeFileDialogs nativeDialogs_;
  FileDialogs* dialogs_ = &nativeDialogs_;
  std::function<bool(const QString&)> opener_;
};

// A file is found when `name` exists in the current working folder or,
// failing that, in `folder`. Returns its full path, or an empty string.
QString FindInWorkingOrFolder(const QString& name, const QString& folder);

// UTF-8 conversions between core paths/strings and Qt strings.
QString ToQString(const std::filesystem::path& path);
std::filesystem::path ToPath(const QString& text);

}  // namespace kvui
