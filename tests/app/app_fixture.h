#pragma once

// What every window test needs: a fresh application folder (also the working
// folder), a context over it, scripted file dialogs and a message recorder.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <span>

#include "core/common/settings.h"
#include "support/test_support.h"
#include "ui/common/app_context.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_sink.h"

namespace kvtestapp {

struct AppFixture {
  QTemporaryDir root;
  QString appDir;
  QString workDir;
  QString previousCwd = QDir::currentPath();
  std::unique_ptr<kvui::AppContext> context;
  kvui::ScriptedFileDialogs dialogs;
  kvui::MessageRecorder messages;
  QStringList opened;  // documents handed to the desktop

  AppFixture() {
    appDir = root.filePath(QStringLiteral("app"));
    workDir = root.filePath(QStringLiteral("work"));
    QDir().mkpath(appDir);
    QDir().mkpath(workDir);
    QDir::setCurrent(workDir);
    kv::AppFolders folders;
    folders.appDir = kvui::ToPath(appDir);
    folders.iniPath = folders.appDir / "kv.ini";
    context = std::make_unique<kvui::AppContext>(folders);
    context->setFileDialogs(&dialogs);
    context->setDocumentOpener([this](const QString& path) {
      opened << path;
      return true;
    });
  }
  ~AppFixture() { QDir::setCurrent(previousCwd); }

  QString appPath(const QString& name) const { return QDir(appDir).filePath(name); }
  QString iniPath() const { return appPath(QStringLiteral("kv.ini")); }
};

// Writes a file with its missing folders; a failure ends the test run (a
// QVERIFY here would only leave this helper and let the test go on).
inline void WriteBytes(const QString& path, std::span<const uint8_t> bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  kvtest::Require(f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                      f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size()),
                  "writing " + path.toStdString());
}

// Triggers the menu item `item` of an editor window and waits until the
// work it started has ended; a missing item or work that never ends ends
// the test run.
template <typename Window>
void TriggerAndWait(Window& window, const char* item) {
  QAction* action = window.menuAction(QString::fromLatin1(item));
  kvtest::Require(action != nullptr, std::string("menu item ") + item);
  action->trigger();
  kvtest::Require(window.runner()->waitForIdle(), std::string(item) + " did not end");
}

inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace kvtestapp
