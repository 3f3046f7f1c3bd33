#pragma once

#include <QString>
#include <QWidget>

class QProgressBar;

namespace kvui {

// A window's status bar: a first panel of 250 pixels that carries the
// progress bar, and a second panel drawn by the bar itself that shows the
// window's status text in bold, 6 pixels right of the panel's left edge.
class StatusBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFirstPanelWidth = 250;

  explicit StatusBar(QWidget* parent = nullptr);

  // Replaces the status text and repaints the second panel.
  void setStatusText(const QString& text);
  const QString& statusText() const { return statusText_; }

  // The progress bar of the first panel (range and value are the caller's).
  QProgressBar* progressBar() const { return progress_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QProgressBar* progress_;
  QString statusText_;
};

}  // namespace kvui
