#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QWidget;

namespace kvui {

// What a window asks of a file dialog. `filter` uses Qt's form,
// "Section files (*.bin)"; empty means all files.
struct FileDialogRequest {
  enum class Kind { Open, Save, Folder };
  Kind kind = Kind::Open;
  QString title;
  QString folder;  // the folder the dialog starts in (may be empty)
  QString filter;
};

// The program's file and folder dialogs behind one interface, so that tests
// feed file names without real dialogs. Every call returns an empty string
// when the user cancels.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Asks for an existing file (Kind::Open), a file to write (Kind::Save) or
  // a folder (Kind::Folder).
  virtual QString ask(QWidget* parent, const FileDialogRequest& request) = 0;
};

// The real dialogs (QFileDialog).
class NativeFileDialogs final : public FileDialogs {
 public:
  QString ask(QWidget* parent, const FileDialogRequest& request) override;
};

// Answers from a queue given in advance and records every request; an
// exhausted queue answers as a cancelled dialog. For tests.
class ScriptedFileDialogs final : public FileDialogs {
 public:
  // Queues the next answers (an empty string plays a cancel).
  void push(const QString& answer) { answers_.append(answer); }
  QString ask(QWidget* parent, const FileDialogRequest& request) override;

  const QVector<FileDialogRequest>& requests() const { return requests_; }
  // The request of the last dialog shown.
  FileDialogRequest lastRequest() const { return requests_.isEmpty() ? FileDialogRequest{} : requests_.back(); }

 private:
  QStringList answers_;
  QVector<FileDialogRequest> requests_;
};

}  // namespace kvui
