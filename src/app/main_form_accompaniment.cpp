// SPDX-License-Identifier: GPL-3.0-or-later
// The drum accompaniment's controls: the lists' captions and tool tips, and handlers that hand
// the keyboard focus back and pass each choice to the accompaniment controller.
#include <QStringView>
#include <array>
#include <exception>

#include "accompaniment/music_error.h"
#include "app/main_form.h"

namespace quellwyn::app {
namespace {

struct NamedTip {
  QStringView name;
  QStringView toolTip;
};

// The rhythm list in its order: entry i picks the pattern of groove level i × 8 + 1.
constexpr std::array<NamedTip, 12> kStyleEntries = {{
    {u"Alternative", u"非主流"},
    {u"Blues", u"布鲁斯"},
    {u"Country", u"乡村"},
    {u"DancePop", u"流行舞曲"},
    {u"HardRock", u"重金属"},
    {u"HipHop", u"街头说唱"},
    {u"Jazz", u"爵士"},
    {u"Latin", u"拉丁"},
    {u"R&B", u"蓝调音乐"},
    {u"Rap", u"说唱"},
    {u"SoftRock", u"摇滚"},
    {u"World", u"民族"},
}};

constexpr std::array<NamedTip, 7> kBandTips = {{
    {u"Standard", u"标准"},
    {u"Room", u"空间"},
    {u"Power", u"力量"},
    {u"Electronic", u"电子"},
    {u"Jazz", u"爵士"},
    {u"Orchestra", u"管弦"},
    {u"SFX", u"特效"},
}};

// Sets the tool tip that belongs to `name`; a name the table does not know leaves it as it is.
template <std::size_t N>
void SetToolTipFor(QWidget* widget, const std::array<NamedTip, N>& table, const QString& name) {
  for (const NamedTip& entry : table) {
    if (entry.name == name) {
      widget->setToolTip(entry.toolTip.toString());
      return;
    }
  }
}

}  // namespace

void MainForm::connectAccompanimentHandlers() {
  connect(rhythmStartButton_, &QPushButton::clicked, this, &MainForm::StartRhythm);
  connect(rhythmStopButton_, &QPushButton::clicked, this, &MainForm::StopRhythm);
  for (int i = 0; i < 2; ++i) {
    connect(tempoButtons_[static_cast<std::size_t>(i)], &QPushButton::clicked, this,
            [this, i] { ChangeTempo(i); });
    connect(volumeButtons_[static_cast<std::size_t>(i)], &QPushButton::clicked, this,
            [this, i] { ChangeVolume(i); });
  }
  // Only the user's choices: the load selects the first entries itself.
  connect(rhythmList_, &QComboBox::activated, this, &MainForm::ChooseRhythm);
  connect(bandList_, &QComboBox::activated, this, &MainForm::ChooseBand);
}

void MainForm::SetUpAccompaniment() {
  // The program does not run without its accompaniment: a fault is shown, then ends the load.
  try {
    accompaniment_.SetUp(state_.dataFolder, deps_.preparedEngine, deps_.mixer);
    bandList_->addItems(accompaniment_.BandNames());
    for (const NamedTip& entry : kStyleEntries) rhythmList_->addItem(entry.name.toString());
    accompaniment_.ApplyBand(bandList_->currentText());
  } catch (const accompaniment::MusicEngineError& error) {
    deps_.dialogs.message(Dialogs::Icon::Critical, QStringLiteral("Quellwyn"),
                          QString::fromUtf8(error.what()));
    throw;
  } catch (const std::exception& error) {
    deps_.dialogs.message(
        Dialogs::Icon::Critical, QStringLiteral("Quellwyn"),
        QStringLiteral("节奏伴奏无法启动：%1").arg(QString::fromUtf8(error.what())));
    throw;
  }
}

void MainForm::ReleaseAccompaniment() {
  accompaniment_.Release();
}

void MainForm::ChooseRhythm() {
  if (!state_.active) return;
  pictureArea_->setFocus(Qt::OtherFocusReason);
  SetToolTipFor(rhythmList_, kStyleEntries, rhythmList_->currentText());
  accompaniment_.ChooseStyle(rhythmList_->currentIndex());
}

void MainForm::ChooseBand() {
  if (!state_.active) return;
  pictureArea_->setFocus(Qt::OtherFocusReason);
  SetToolTipFor(bandList_, kBandTips, bandList_->currentText());
  accompaniment_.ApplyBand(bandList_->currentText());
}

void MainForm::StartRhythm() {
  pictureArea_->setFocus(Qt::OtherFocusReason);
  accompaniment_.Start(bandList_->currentText());
}

void MainForm::StopRhythm() {
  pictureArea_->setFocus(Qt::OtherFocusReason);
  accompaniment_.Stop();
}

void MainForm::ChangeTempo(int index) {
  pictureArea_->setFocus(Qt::OtherFocusReason);
  if (index == 0) {
    accompaniment_.SlowDown();
  } else if (index == 1) {
    accompaniment_.SpeedUp();
  }
}

void MainForm::ChangeVolume(int index) {
  pictureArea_->setFocus(Qt::OtherFocusReason);
  if (index == 0) {
    accompaniment_.Quieter();
  } else if (index == 1) {
    accompaniment_.Louder();
  }
}

}  // namespace quellwyn::app
