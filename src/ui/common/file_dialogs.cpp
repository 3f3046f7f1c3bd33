/*
 * Maps each request kind to its QFileDialog static call, with the filter ignored for folders. The
 * scripted dialogs record each request and hand back queued answers in order.
 */
#include "ui/common/file_dialogs.h"

#include <QFileDialog>

namespace kvui {

QString NativeFileDialogs::ask(QWidget* parent, const FileDialogRequest& r) {
  switch (r.kind) {
    case FileDialogRequest::Kind::Open:
      return QFileDialog::getOpenFileName(parent, r.title, r.folder, r.filter);
    case FileDialogRequest::Kind::Save:
      return QFileDialog::getSaveFileName(parent, r.title, r.folder, r.filter);
    case FileDialogRequest::Kind::Folder:
      return QFileDialog::getExistingDirectory(parent, r.title, r.folder, QFileDialog::ShowDirsOnly);
  }
  return {};
}

QString ScriptedFileDialogs::ask(QWidget*, const FileDialogRequest& request) {
  requests_.append(request);
  // An empty queue returns an empty string, just as a cancelled dialog would.
  return answers_.isEmpty() ? QString() : answers_.takeFirst();
}

}  // namespace kvui
