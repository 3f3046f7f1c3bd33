/*
 * Builds a fixed 393 x 298 modal dialog whose children sit at absolute positions inside one framed
 * group, and animates a cover widget that hides the labels right of the icon and then uncovers
 * them. The constructor creates the labels first and the cover last, then a 10 ms timer wired to
 * step. showEvent puts the cover back to its full size and starts the timer; each step tick moves
 * the cover's top down one pixel and shortens it by one, so its bottom edge stays put and the text
 * appears from the top down. After 158 ticks, about 1.6 s, the cover is hidden and the timer
 * stops.
 */
#include "app/about_box.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/app_icon.h"
#include "core/common/settings.h"

namespace kvapp {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About KV"));
  // A fixed-size dialog with title, system menu and close button only.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  // 8 + 377 + 8 = 393 across, and the OK button ends at 260 + 28 = 288, inside 298.
  setFixedSize(393, 298);

  auto* group = new QGroupBox(this);
  group->setGeometry(8, 8, 377, 242);
  // A plain frame: the inside keeps the window colour, which is the colour
  // of the cover, so the cover cannot be told from the background.
  group->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 3px; }"));

  auto* icon = new QLabel(group);
  icon->setPixmap(AppIconPixmap(128));
  icon->setGeometry(12, 20, 128, 128);

  // The labels to the right of the icon, top to bottom.
  const int left = 150;
  // 217 pixels, so labels stop 10 pixels before the group's right edge.
  const int width = 377 - left - 10;
  auto* product = new QLabel(QStringLiteral("Kestrova"), group);
  QFont f = product->font();
  f.setBold(true);
  f.setPointSize(f.pointSize() + 6);
  product->setFont(f);
  product->setGeometry(left, 24, width, 30);

  auto* warning = new QLabel(QStringLiteral("This software do you use at your own risk !"), group);
  QFont wf = warning->font();
  wf.setBold(true);
  wf.setItalic(true);
  warning->setFont(wf);
  warning->setWordWrap(true);
  QPalette wp = warning->palette();
  wp.setColor(QPalette::WindowText, Qt::red);
  warning->setPalette(wp);
  warning->setGeometry(left, 70, width, 40);

  auto* purpose = new QLabel(QStringLiteral("Unpacking and modification of firmware for Ambarella chips"), group);
  QFont pf = purpose->font();
  pf.setBold(true);
  purpose->setFont(pf);
  purpose->setWordWrap(true);
  purpose->setGeometry(left, 120, width, 40);

  // Full width of the group below the icon; the cover overlaps its right part, from x 150, down to
  // y 217.
  version_ = new QLabel(QStringLiteral("Version ") + QString::fromStdString(kv::GetVersionNumber()), group);
  version_->setAlignment(Qt::AlignCenter);
  version_->setGeometry(10, 200, 357, 24);

  // The cover lies over the labels right of the icon, painted in the window colour.
  cover_ = new QWidget(group);
  cover_->setAutoFillBackground(true);
  cover_->setBackgroundRole(QPalette::Window);
  cover_->setGeometry(left, kCoverTop, width, kCoverHeight);
  // Keeps the cover stacked above every sibling label so it hides them until it shrinks.
  cover_->raise();

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  // Centred: (393 - 75) / 2 = 159.
  ok->setGeometry((393 - 75) / 2, 260, 75, 28);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  timer_ = new QTimer(this);
  timer_->setInterval(10);
  connect(timer_, &QTimer::timeout, this, &AboutBox::step);
}

void AboutBox::showEvent(QShowEvent* event) {
  // Each showing restarts from the full cover, whatever a previous showing left.
  cover_->setGeometry(cover_->x(), kCoverTop, cover_->width(), kCoverHeight);
  cover_->show();
  timer_->start();
  QDialog::showEvent(event);
}

void AboutBox::step() {
  const int height = cover_->height() - 1;
  // Reached on the tick after height 1, the 158th, which removes what is left instead of moving
  // it.
  if (height <= 0) {
    cover_->resize(cover_->width(), 0);
    cover_->hide();
    timer_->stop();
    return;
  }
  cover_->setGeometry(cover_->x(), cover_->y() + 1, cover_->width(), height);
}

}  // namespace kvapp
