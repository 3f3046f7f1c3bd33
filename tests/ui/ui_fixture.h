#pragma once

// What every window test needs: a fresh application folder (also the working
// folder), a context over it, scripted file dialogs and a message recorder;
// an editor window over them; and reading and clicking grids the way the
// user does, through their models.

#include <QAbstractItemView>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>
#include <span>
#include <type_traits>

#include "core/common/settings.h"
#include "resources/colour/colour_table.h"
#include "support/test_support.h"
#include "ui/common/app_context.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_sink.h"
#include "ui/common/task_runner.h"

namespace kvtestui {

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
  // The default folders below the application folder.
  std::filesystem::path rom() const { return kvui::ToPath(context->romFolder()); }
  std::filesystem::path sections() const { return kvui::ToPath(context->sectionsFolder()); }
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

inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Triggers the menu item `item` of a window and waits until the work it
// started has ended; a missing item or work that never ends ends the test run.
template <typename Window>
void TriggerAndWait(Window& window, const char* item) {
  QAction* action = window.menuAction(QString::fromLatin1(item));
  kvtest::Require(action != nullptr, std::string("menu item ") + item);
  action->trigger();
  kvtest::Require(window.runner()->waitForIdle(), std::string(item) + " did not end");
}

// An editor window over a fresh AppFixture (and a colour table of its own,
// for the windows that use one).
template <typename Window>
struct EditorFixture : AppFixture {
  kv::ColourTable colours;
  std::unique_ptr<Window> owned = Create();
  Window& window = *owned;

  void trigger(const char* item) { TriggerAndWait(window, item); }

 private:
  std::unique_ptr<Window> Create() {
    if constexpr (std::is_constructible_v<Window, kvui::AppContext&, kv::ColourTable&>) {
      return std::make_unique<Window>(*context, colours);
    } else {
      return std::make_unique<Window>(*context);
    }
  }
};

// A grid's cells as the user sees them, read through its model.
inline QModelIndex Index(const QAbstractItemView* grid, int row, int column) {
  return grid->model()->index(row, column);
}
inline QString Cell(const QAbstractItemView* grid, int row, int column) {
  return Index(grid, row, column).data().toString();
}
inline QString Title(const QAbstractItemView* grid, int column) {
  return grid->model()->headerData(column, Qt::Horizontal).toString();
}
inline int Rows(const QAbstractItemView* grid) { return grid->model()->rowCount(); }
inline bool IsChecked(const QAbstractItemView* grid, int row, int column) {
  return Index(grid, row, column).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}
// What a click on a check box asks of the model (the view toggles it); false when refused.
inline bool ClickBox(const QAbstractItemView* grid, int row, int column) {
  const QModelIndex index = Index(grid, row, column);
  return grid->model()->setData(index, IsChecked(grid, row, column) ? Qt::Unchecked : Qt::Checked,
                                Qt::CheckStateRole);
}
inline void SetChecked(const QAbstractItemView* grid, int row, int column, bool on) {
  grid->model()->setData(Index(grid, row, column), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}
// What an edited cell hands its model; false when refused.
inline bool Edit(const QAbstractItemView* grid, int row, int column, const QString& text) {
  return grid->model()->setData(Index(grid, row, column), text, Qt::EditRole);
}

// The ways a user closes a window.
enum class CloseMeans { Exit, Escape, CloseBox };

// Closes `window` as the user does: its top-level Exit item, Escape, or the
// close box (the close event a window manager sends).
inline void CloseBy(QDialog& window, CloseMeans means) {
  switch (means) {
    case CloseMeans::Exit:
      for (QAction* a : window.findChild<QMenuBar*>()->actions()) {
        if (a->text().remove(QLatin1Char('&')).trimmed() == QLatin1String("Exit")) a->trigger();
      }
      break;
    case CloseMeans::Escape:
      QTest::keyClick(&window, Qt::Key_Escape);
      break;
    case CloseMeans::CloseBox:
      window.close();
      break;
  }
}

// Closes `window`, which holds unsaved changes, by `means` with `answer`
// queued for the Save / Discard / Cancel question, and waits for a save
// the answer started. Returns the question asked (empty: none).
template <typename Window>
QString CloseAnswering(AppFixture& f, Window& window, kvui::SaveChoice answer, CloseMeans means) {
  f.messages.clear();
  f.messages.answer(answer);
  CloseBy(window, means);
  kvtest::Require(window.runner()->waitForIdle(), "the save did not end");
  for (const kvui::RecordedMessage& m : f.messages.messages())
    if (m.icon == kvui::MessageIcon::Question) return m.text;
  return {};
}

// The rows of a test that closes a window holding unsaved changes: each
// answer to the Save / Discard / Cancel question, each closing by another
// means (a window without an Exit item uses Escape instead).
inline void AddUnsavedCloseRows(bool hasExit = true) {
  QTest::addColumn<kvui::SaveChoice>("answer");
  QTest::addColumn<CloseMeans>("means");
  const CloseMeans first = hasExit ? CloseMeans::Exit : CloseMeans::Escape;
  QTest::newRow(hasExit ? "Save, by Exit" : "Save, by Escape") << kvui::SaveChoice::Save << first;
  QTest::newRow("Discard, by Escape") << kvui::SaveChoice::Discard << CloseMeans::Escape;
  QTest::newRow("Cancel, by the close box") << kvui::SaveChoice::Cancel << CloseMeans::CloseBox;
}

}  // namespace kvtestui

Q_DECLARE_METATYPE(kvui::SaveChoice)
Q_DECLARE_METATYPE(kvtestui::CloseMeans)
