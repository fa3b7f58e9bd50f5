// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/verdict_window.h"

#include "artwork/cursors.h"
#include "base/twips.h"
#include "artwork/verdict_decoration.h"
#include "study/numeric_text.h"

#include <QColor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <cmath>

namespace quellwyn::study {

namespace {

using base::Px;

QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}

constexpr QRgb kBackground = qRgb(224, 224, 224);
constexpr QRgb kFrameColor = qRgb(255, 128, 0);     // orange
constexpr QRgb kVerdictColor = qRgb(0, 0, 255);     // blue
constexpr QRgb kButtonColor = qRgb(192, 255, 192);  // light green
constexpr int kFrameWidth = 5;
constexpr int kAboveMainWindowTwips = 380;

QString CssColor(QRgb c) {
  return QColor(c).name();
}

// The square frame drawn over the picture. It lets clicks through to the picture.
class FrameOverlay : public QWidget {
 public:
  explicit FrameOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor c = QColor(kFrameColor);
    const QRect r = rect();
    p.fillRect(QRect(r.left(), r.top(), r.width(), kFrameWidth), c);
    p.fillRect(QRect(r.left(), r.bottom() - kFrameWidth + 1, r.width(), kFrameWidth), c);
    p.fillRect(QRect(r.left(), r.top(), kFrameWidth, r.height()), c);
    p.fillRect(QRect(r.right() - kFrameWidth + 1, r.top(), kFrameWidth, r.height()), c);
  }
};

}  // namespace

// A picture box whose click (press and release over it with the left button) is reported.
class ClickablePicture : public QWidget {
 public:
  ClickablePicture(QWidget* parent, std::function<void()> onClick)
      : QWidget(parent), onClick_(std::move(onClick)) {}

  void SetPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
  }
  const QPixmap& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(kBackground));
    if (!picture_.isNull()) p.drawPixmap(0, 0, picture_);
  }
  void mousePressEvent(QMouseEvent* e) override { pressed_ = e->button() == Qt::LeftButton; }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const bool click =
        pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    if (click) onClick_();
  }

 private:
  std::function<void()> onClick_;
  QPixmap picture_;
  bool pressed_ = false;
};

VerdictWindow::VerdictWindow(NotePlayer& player, QWidget* parent)
    : QDialog(parent), player_(player) {
  setWindowTitle(QStringLiteral("点击五线谱播放正确音！"));
  setModal(true);
  setFixedSize(Px(3780), Px(4905));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(kBackground));
  setPalette(pal);

  const qreal dpr = devicePixelRatioF();

  picture_ = new ClickablePicture(this, [this] { PlayExpectedNote(); });
  picture_->setObjectName(QStringLiteral("picture"));
  picture_->setGeometry(TwipsRect(0, 0, 3780, 3780));
  picture_->setCursor(artwork::VerdictPictureCursor(dpr));
  // A screen reader has only the window title to tell what the picture is for.
  picture_->setAccessibleName(QStringLiteral("五线谱"));
  picture_->setAccessibleDescription(QStringLiteral("点击播放正确音"));

  frame_ = new FrameOverlay(picture_);
  frame_->setObjectName(QStringLiteral("frame"));
  frame_->setGeometry(TwipsRect(0, 0, 3745, 3745));

  verdictLabel_ = new QLabel(QStringLiteral("正 确"), this);
  verdictLabel_->setObjectName(QStringLiteral("verdict"));
  verdictLabel_->setGeometry(TwipsRect(1200, 3840, 1245, 495));
  verdictLabel_->setAlignment(Qt::AlignCenter);
  QFont kai(QStringLiteral("楷体_GB2312"));
  kai.setBold(true);
  // 24 points at the 96 dpi the twips layout assumes, so the verdict fits its label anywhere.
  kai.setPixelSize(32);
  verdictLabel_->setFont(kai);
  verdictLabel_->setAutoFillBackground(true);
  QPalette labelPal = verdictLabel_->palette();
  labelPal.setColor(QPalette::WindowText, QColor(kVerdictColor));
  labelPal.setColor(QPalette::Window, QColor(kBackground));
  verdictLabel_->setPalette(labelPal);

  const int imageLeft[2] = {360, 2880};
  for (int i = 0; i < 2; ++i) {
    decorations_[i] = new QLabel(this);
    decorations_[i]->setObjectName(QStringLiteral("decoration%1").arg(i));
    decorations_[i]->setGeometry(TwipsRect(imageLeft[i], 3840, 480, 480));
    decorations_[i]->setPixmap(artwork::VerdictDecoration(i, dpr));
  }

  closeButton_ = new QPushButton(QStringLiteral("关   闭   窗   口"), this);
  closeButton_->setObjectName(QStringLiteral("closeButton"));
  // The caption's spaces only spread it across the button; spoken, it is two words.
  closeButton_->setAccessibleName(QStringLiteral("关闭窗口"));
  closeButton_->setAccessibleDescription(QStringLiteral("停止正确音并关闭窗口"));
  closeButton_->setGeometry(TwipsRect(120, 4440, 3550, 400));
  closeButton_->setStyleSheet(
      QStringLiteral("QPushButton { background-color: %1; border: 1px solid #7FA07F;"
                     " border-radius: 3px; }"
                     "QPushButton:hover { border-color: #4F804F; }"
                     "QPushButton:pressed { background-color: %2; }")
          .arg(CssColor(kButtonColor), QColor(kButtonColor).darker(112).name()));
  connect(closeButton_, &QPushButton::clicked, this, &VerdictWindow::CloseAndStopNote);
}

void VerdictWindow::Load(const QPixmap& picture, const QString& verdict,
                         const QString& expectedNote, const QRect& mainWindowFrame) {
  const int width = frameGeometry().width();
  const int top = mainWindowFrame.top() - Px(kAboveMainWindowTwips);
  const int left = mainWindowFrame.left() + mainWindowFrame.width() / 2 - width / 2;
  move(left, top);
  picture_->SetPicture(picture);
  verdictLabel_->setText(verdict);
  expected_ = NumericValue(expectedNote);
  stopped_ = false;
}

void VerdictWindow::PlayExpectedNote() {
  player_.StartNote(expected_);
}

void VerdictWindow::CloseAndStopNote() {
  player_.StopNote(expected_);
  stopped_ = true;
  accept();
}

void VerdictWindow::reject() {
  if (!stopped_) {
    player_.StopNote(expected_);
    stopped_ = true;
  }
  QDialog::reject();
}

}  // namespace quellwyn::study
