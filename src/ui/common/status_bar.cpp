#include "ui/common/status_bar.h"

#include <QPainter>
#include <QProgressBar>
#include <QStyleOption>

namespace kvui {

StatusBar::StatusBar(QWidget* parent) : QWidget(parent), progress_(new QProgressBar(this)) {
  progress_->setTextVisible(false);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
}

void StatusBar::setStatusText(const QString& text) {
  statusText_ = text;
  update();
}

QSize StatusBar::sizeHint() const {
  QFont bold = font();
  bold.setBold(true);
  return {kFirstPanelWidth + 120, QFontMetrics(bold).height() + 6};
}

void StatusBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The progress bar sits in the first panel: left 0, top 2, as high as the
  // bar minus 2, as wide as the panel.
  progress_->setGeometry(0, 2, kFirstPanelWidth, height() - 2);
}

void StatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect second(kFirstPanelWidth + 2, 0, width() - kFirstPanelWidth - 2, height());
  p.fillRect(rect(), palette().window());
  // A sunken frame around the second panel, as status panels have.
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.rect = second.adjusted(0, 2, 0, 0);
  frame.lineWidth = 1;
  frame.state |= QStyle::State_Sunken;
  style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);

  QFont bold = font();
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(palette().color(QPalette::WindowText));
  const QRect textRect = second.adjusted(6, 2, -2, 0);
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, statusText_);
}

}  // namespace kvui
