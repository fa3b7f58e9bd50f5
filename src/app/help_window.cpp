// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/help_window.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "app/help_picture.h"
#include "app/main_form.h"
#include "artwork/window_icons.h"

namespace quellwyn::app {
namespace {}  // namespace

HelpWindow::HelpWindow(MainForm& form) : QDialog(&form), form_(form) {
  setWindowTitle(QStringLiteral("Quellwyn（帮助）"));
  setWindowIcon(artwork::HelpWindowIcon());
  setFixedSize(kClientWidth, kClientHeight);

  spaceCaption_ = new QLabel(QStringLiteral("空格消音"), this);
  spaceCaption_->setObjectName(QStringLiteral("spaceCaption"));
  QPalette palette = spaceCaption_->palette();
  palette.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0xFF));
  spaceCaption_->setPalette(palette);
  spaceCaption_->setGeometry(216, 416, 48, 12);
  spaceCaption_->setAlignment(Qt::AlignCenter);
}

void HelpWindow::Load() {
  const QImage window = form_.grab().toImage();
  picture_ = DrawHelpPicture(window, form_.HelpParts(), devicePixelRatioF());
  update();
}

void HelpWindow::showEvent(QShowEvent* event) {
  Load();
  // The whole window, title bar and borders included, is centred, as far as the window system
  // has told us its frame by now.
  if (const QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}

void HelpWindow::hideEvent(QHideEvent* event) {
  // Closing unloads the window's contents; the next showing draws the picture again.
  picture_ = QImage();
  QDialog::hideEvent(event);
}

void HelpWindow::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // Drawn from the top-left corner: the picture's last rows fall below the client area.
  if (!picture_.isNull()) painter.drawImage(QPointF(0, 0), picture_);
}

}  // namespace quellwyn::app
