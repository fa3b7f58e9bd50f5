// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/help_window.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "app/help_picture.h"
#include "app/main_form.h"
#include "artwork/window_icons.h"
#include "keyboard/key_map.h"

namespace quellwyn::app {
namespace {

QRect InForm(const QWidget& form, const QWidget* control) {
  return {control->mapTo(&form, QPoint(0, 0)), control->size()};
}

MainWindowParts PartsOf(const MainForm& form) {
  auto at = [&form](const QWidget* control) { return InForm(form, control); };
  MainWindowParts parts;
  parts.picShow = at(form.PicShow);
  parts.studyLow = at(form.StudyLow);
  parts.studyHigh = at(form.StudyHigh);
  parts.check1 = at(form.Check1);
  parts.command2 = at(form.Command2);
  parts.command1 = at(form.Command1);
  parts.playX = at(form.PlayX);
  parts.sty = at(form.Sty);
  parts.stopX = at(form.StopX);
  parts.sgt = at(form.Sgt);
  parts.record = at(form.Command5);
  parts.play = at(form.Command6);
  for (std::size_t i = 0; i < 2; ++i) {
    parts.speakers[i] = at(form.Image1[i]);
    parts.tempo[i] = at(form.Tempo[i]);
    parts.vol[i] = at(form.Vol[i]);
  }
  for (std::size_t i = 0; i < parts.studySets.size(); ++i) parts.studySets[i] = at(form.GN[i]);
  for (std::size_t i = 0; i < parts.letterKeys.size(); ++i) {
    const int note = keyboard::KeyToNote(PlayingLetters()[i].keyCode);
    parts.letterKeys[i] = form.keys->keyRect(note).translated(at(form.keys).topLeft());
  }
  return parts;
}

}  // namespace

HelpWindow::HelpWindow(MainForm& form) : QDialog(&form), form_(form) {
  setWindowTitle(QStringLiteral("Quellwyn（帮助）"));
  setWindowIcon(artwork::HelpWindowIcon());
  setFixedSize(kClientWidth, kClientHeight);

  Label1 = new QLabel(QStringLiteral("空格消音"), this);
  QPalette palette = Label1->palette();
  palette.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0xFF));
  Label1->setPalette(palette);
  Label1->setGeometry(216, 416, 48, 12);
  Label1->setAlignment(Qt::AlignCenter);
}

void HelpWindow::Load() {
  const QImage window = form_.grab().toImage();
  picture_ = DrawHelpPicture(window, PartsOf(form_), devicePixelRatioF());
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
