#pragma once

#include <QDialog>
#include <QObject>

class QLineEdit;
class QLabel;
class QPushButton;
class QMenuBar;

namespace kvui {
class AppContext;
class TaskRunner;
}

namespace kvapp {

// Keeps a line edit to hexadecimal text: 0-9, A-F and a-f get in however
// they come (typed, pasted, dropped), anything else is refused; Backspace,
// Delete, Tab and Escape keep their work. A paste takes the clipboard's text
// without surrounding blanks and without a "0x" prefix, and is refused whole
// when what is left is not hexadecimal or does not fit the field.
class HexFieldFilter : public QObject {
  Q_OBJECT

 public:
  explicit HexFieldFilter(QLineEdit* edit);
  // Installs a filter and a validator on `edit`.
  static void install(QLineEdit* edit);
  // Pastes the clipboard's text as described above.
  void paste();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* edit_;
};

// The CRC-32 calculator: the CRC-32 of the byte range [start, end) of a
// file; "Section" starts the range after the 256-byte section header, which
// is the range a section header's Crc32 covers. The selected file is
// cleared after each completed calculation, after an empty or negative
// range, and when the window is hidden. The CRC-32 is computed on a worker
// thread, so a file of gigabytes keeps the window responsive; hiding the
// window cancels a computation still running.
class CalculatorWindow : public QDialog {
  Q_OBJECT

 public:
  explicit CalculatorWindow(kvui::AppContext& context, QWidget* parent = nullptr);

  // " Select " -> "File": start 00000000, asks for a file, end = its size.
  void selectFile();
  // " Select " -> "Section": the same with start 00000100.
  void selectSection();
  // "Result": checks the fields, then computes on the worker; the result or
  // the refusal arrives when the runner delivers it.
  void computeResult();

  QLineEdit* startField() const { return start_; }
  QLineEdit* endField() const { return end_; }
  QLabel* resultLabel() const { return result_; }
  QPushButton* resultButton() const { return button_; }
  QMenuBar* menu() const { return menu_; }
  kvui::TaskRunner* runner() const { return runner_; }
  const QString& selectedFile() const { return file_; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void select(const QString& start);

  kvui::AppContext& context_;
  QMenuBar* menu_;
  QLineEdit* start_;
  QLineEdit* end_;
  QPushButton* button_;
  QLabel* result_;
  kvui::TaskRunner* runner_;
  QString file_;
  int hidings_ = 0;  // a result that arrives after a hiding belongs to an earlier showing
};

}  // namespace kvapp
