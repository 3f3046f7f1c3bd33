/*
 * Keeps the program's folders and replaceable hooks in one place. Paths come from a registered
 * provider when there is one, else from kv.ini, which is read afresh each time. The four folder
 * getters each call paths() and end the result with a separator. Documents open through a
 * replaceable function that defaults to the desktop's associated program.
 */
#include "ui/common/app_context.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "core/common/file_io.h"

namespace kvui {

AppContext::AppContext(kv::AppFolders folders)
    : folders_(std::move(folders)),
      opener_([](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }) {}

QString AppContext::appDir() const { return ToQString(folders_.appDir); }

kv::PathSettings AppContext::paths() const {
  // A provider set with setPathsProvider wins over kv.ini, so the folders follow the Options
  // dialog's current fields rather than the stored values.
  if (pathsProvider_) return pathsProvider_();
  return kv::ReadPathSettings(ini(), folders_.appDir);
}

QString AppContext::sectionsFolder() const { return QString::fromStdString(kv::WithTrailingSeparator(paths().sections)); }
QString AppContext::romFolder() const { return QString::fromStdString(kv::WithTrailingSeparator(paths().rom)); }
QString AppContext::fontsFolder() const { return QString::fromStdString(kv::WithTrailingSeparator(paths().fonts)); }
QString AppContext::bitmapsFolder() const { return QString::fromStdString(kv::WithTrailingSeparator(paths().bitmaps)); }

// A null pointer restores the native dialogs, so dialogs_ is never left null.
void AppContext::setFileDialogs(FileDialogs* dialogs) { dialogs_ = dialogs ? dialogs : &nativeDialogs_; }

QString FindInWorkingOrFolder(const QString& name, const QString& folder) {
  // Exact names only: the listing is compared character for character.
  auto lookIn = [&](const QString& dir) -> QString {
    const QDir d(dir);
    if (!d.exists()) return {};
    const QStringList entries = d.entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Listing the folder and comparing case-sensitively keeps the match exact even on file systems
    // that ignore case, where a plain existence check would also accept a differently cased name.
    return entries.contains(name, Qt::CaseSensitive) ? d.absoluteFilePath(name) : QString();
  };
  QString found = lookIn(QDir::currentPath());
  if (found.isEmpty() && !folder.isEmpty()) found = lookIn(folder);
  return found;
}

QString ToQString(const std::filesystem::path& path) { return QString::fromStdString(kv::PathToUtf8(path)); }

std::filesystem::path ToPath(const QString& text) { return kv::PathFromUtf8(text.toStdString()); }

}  // namespace kvui
