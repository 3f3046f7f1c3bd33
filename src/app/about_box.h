#pragma once

#include <QDialog>

class QLabel;
class QTimer;
class QWidget;

namespace kvapp {

// "About KV": the icon, product name, warning, purpose and version, uncovered
// from the top down each time the box is shown: a cover over the labels
// right of the icon starts at top 60 with height 158 and, every 10 ms, moves
// down one pixel and gets one pixel shorter until nothing of it is left.
class AboutBox : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kCoverTop = 60;
  static constexpr int kCoverHeight = 158;

  explicit AboutBox(QWidget* parent = nullptr);

  QWidget* cover() const { return cover_; }
  QLabel* versionLabel() const { return version_; }
  QTimer* coverTimer() const { return timer_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void step();

  QWidget* cover_;
  QLabel* version_;
  QTimer* timer_;
};

}  // namespace kvapp
