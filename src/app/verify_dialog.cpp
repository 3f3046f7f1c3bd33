/*
 * Builds a report window once and refills it for each verification. showReport sets the title,
 * status and checked files, replaces the grid rows with one per problem, and rebuilds the text
 * that the Copy button puts on the clipboard. Closing only hides the dialog, so the next
 * showReport reuses it and brings it to the front.
 */
#include "app/verify_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/common/grid_tools.h"

namespace kvapp {

namespace {
// kColumns comes after the three real columns, so it equals 3 and sizes the grid.
enum Column { kSection, kKind, kDetail, kColumns };
}

VerifyDialog::VerifyDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Verify"));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  status_ = new QLabel(this);
  QFont bold = status_->font();
  bold.setBold(true);
  status_->setFont(bold);
  files_ = new QLabel(this);
  files_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  files_->setWordWrap(true);
  grid_ = new QTableWidget(0, kColumns, this);
  grid_->setHorizontalHeaderLabels({QStringLiteral("Section"), QStringLiteral("Kind"), QStringLiteral("Detail")});
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->setVisible(false);
  grid_->setWordWrap(false);
  // The starting widths, 70 + 70 + 480, fit within the 680-pixel initial width, with room left for
  // the frame.
  grid_->setColumnWidth(kSection, 70);
  grid_->setColumnWidth(kKind, 70);
  grid_->setColumnWidth(kDetail, 480);
  kvui::EnableCellCopy(grid_);
  kvui::GrowColumnWithGrid(grid_, kDetail);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  copy_ = buttons->addButton(QStringLiteral("Copy"), QDialogButtonBox::ActionRole);
  // Copies text_ as built by the last showReport; before any report it is empty.
  connect(copy_, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(text_); });
  // rejected is routed to close, so the Close button hides the window.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(status_);
  layout->addWidget(files_);
  layout->addWidget(grid_, 1);
  layout->addWidget(buttons);
  resize(680, 360);
}

void VerifyDialog::showReport(const kv::VerifyReport& report, const QString& image, const QString& original) {
  setWindowTitle(QStringLiteral("Verify - ") + QFileInfo(image).fileName());
  status_->setText(QString::fromStdString(report.statusText()));
  files_->setText(original.isEmpty() ? QDir::toNativeSeparators(image)
                                     : QStringLiteral("%1\nagainst %2")
                                           .arg(QDir::toNativeSeparators(image), QDir::toNativeSeparators(original)));
  // setRowCount drops surplus rows and adds empty ones, and every cell of every row is set below,
  // so nothing of an earlier report remains.
  grid_->setRowCount(int(report.problems.size()));
  QStringList lines;
  for (int row = 0; row < grid_->rowCount(); ++row) {
    const kv::VerifyProblem& p = report.problems[size_t(row)];
    grid_->setItem(row, kSection, new QTableWidgetItem(QString::fromStdString(p.section)));
    grid_->setItem(row, kKind, new QTableWidgetItem(QString::fromStdString(p.kind)));
    auto* detail = new QTableWidgetItem(QString::fromStdString(p.detail));
    // The tooltip holds the whole detail, because the column does not wrap and may cut it off.
    detail->setToolTip(detail->text());
    grid_->setItem(row, kDetail, detail);
    lines << QString::fromStdString(kv::VerifyReport::line(p));
  }
  // The status comes last and the text ends in a newline; two problems give three lines.
  lines << status_->text();
  text_ = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
  show();
  raise();
  activateWindow();
}

}  // namespace kvapp
