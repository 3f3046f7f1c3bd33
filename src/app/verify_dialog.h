#pragma once

#include <QDialog>
#include <QString>

#include "core/firmware/verify.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace kvapp {

// "Verify": the report of a verification, one row per problem (section,
// kind, detail) under the status text and the files checked. Rows copy as
// tab-separated text (Ctrl+C); "Copy" puts the whole report on the
// clipboard as the command line prints it.
class VerifyDialog : public QDialog {
  Q_OBJECT

 public:
  explicit VerifyDialog(QWidget* parent = nullptr);

  // Shows `report` for `image` (and `original`, when it was compared).
  void showReport(const kv::VerifyReport& report, const QString& image, const QString& original);

  QTableWidget* grid() const { return grid_; }
  QLabel* statusLabel() const { return status_; }
  QPushButton* copyButton() const { return copy_; }
  // The report as the command line prints it: one problem a line, then the status text.
  QString reportText() const { return text_; }

 private:
  QLabel* status_;
  QLabel* files_;
  QTableWidget* grid_;
  QPushButton* copy_;
  QString text_;
};

}  // namespace kvapp
