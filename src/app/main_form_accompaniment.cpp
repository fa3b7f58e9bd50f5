// SPDX-License-Identifier: GPL-3.0-or-later
// The drum accompaniment: engine set-up and release, the style and band lists, start, stop,
// tempo and volume.
#include <QStringView>
#include <array>
#include <exception>

#include "accompaniment/music_engine.h"
#include "app/main_form.h"

namespace quellwyn::app {
namespace {

using accompaniment::DMUS_PMSGF_MUSICTIME;
using accompaniment::DMUS_PMSGF_TOOL_QUEUE;
using accompaniment::DMUS_SEGF_SECONDARY;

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

constexpr int kStartTempo = 120;
constexpr int kStartVolumeLevel = 50;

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

// The data folder may come with or without its final separator; empty is the current folder.
QString DataFilePath(const QString& folder, const QString& name) {
  if (folder.isEmpty() || folder.endsWith(u'/')) return folder + name;
  return folder + u'/' + name;
}

}  // namespace

void MainForm::connectAccompanimentHandlers() {
  connect(PlayX, &QPushButton::clicked, this, &MainForm::PlayX_Click);
  connect(StopX, &QPushButton::clicked, this, &MainForm::StopX_Click);
  for (int i = 0; i < 2; ++i) {
    connect(Tempo[static_cast<std::size_t>(i)], &QPushButton::clicked, this,
            [this, i] { Tempo_Click(i); });
    connect(Vol[static_cast<std::size_t>(i)], &QPushButton::clicked, this,
            [this, i] { Vol_Click(i); });
  }
  // Only the user's choices: the load selects the first entries itself.
  connect(Sty, &QComboBox::activated, this, &MainForm::Sty_Click);
  connect(Sgt, &QComboBox::activated, this, &MainForm::Sgt_Click);
}

void MainForm::SetUpAccompaniment() {
  // The program does not run without its accompaniment: a fault is shown, then ends the load.
  try {
    if (!state_.Dx) {
      state_.Dx = deps_.preparedEngine ? deps_.preparedEngine
                                       : std::make_shared<accompaniment::MusicEngine>();
    }
    state_.Performance = state_.Dx->DirectMusicPerformanceCreate(deps_.mixer);
    state_.Loader = state_.Dx->DirectMusicLoaderCreate();
    state_.Performance->Init();
    state_.Performance->SetPort(-1, 4);
    state_.Performance->SetMasterAutoDownload(true);
    state_.Style =
        state_.Loader->LoadStyle(DataFilePath(state_.DataFolder, QStringLiteral("Dsty.X")));
    state_.RhythmSegment =
        state_.Loader->LoadSegment(DataFilePath(state_.DataFolder, QStringLiteral("Dsgt.X")));
    ListBands();
    for (const NamedTip& entry : kStyleEntries) Sty->addItem(entry.name.toString());
    ApplyBand();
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
  if (!state_.Performance) return;
  if (state_.Band) {
    state_.Band->Unload(*state_.Performance);
    state_.Band.reset();
  }
  state_.Performance->CloseDown();
}

void MainForm::ListBands() {
  // The style hands its bands out from the last index to the first; so they read in file order.
  const int count = state_.Style->GetBandCount();
  for (int k = 0; k < count; ++k) Sgt->addItem(state_.Style->GetBandName(count - 1 - k));
}

void MainForm::ApplyBand() {
  accompaniment::Performance& performance = *state_.Performance;
  if (state_.Band) state_.Band->Unload(performance);
  const QString name = Sgt->currentText();
  state_.Band = state_.Style->GetBand(name.isEmpty() ? QStringLiteral("Standard") : name);
  state_.Band->Download(performance);
  state_.BandSegment = state_.Band->CreateSegment();
  performance.PlaySegment(state_.BandSegment, DMUS_SEGF_SECONDARY, 0);
}

void MainForm::Sty_Click() {
  if (state_.FormActive == 0) return;
  PicShow->setFocus(Qt::OtherFocusReason);
  SetToolTipFor(Sty, kStyleEntries, Sty->currentText());
  state_.Performance->SetMasterGrooveLevel(Sty->currentIndex() * 8 + 1);
}

void MainForm::Sgt_Click() {
  if (state_.FormActive == 0) return;
  PicShow->setFocus(Qt::OtherFocusReason);
  SetToolTipFor(Sgt, kBandTips, Sgt->currentText());
  ApplyBand();
}

void MainForm::PlayX_Click() {
  PicShow->setFocus(Qt::OtherFocusReason);
  StartRhythm();
  // The segment brings its own "Standard"; the band chosen in the list takes over again.
  ApplyBand();
}

void MainForm::StartRhythm() {
  state_.Performance->PlaySegment(state_.RhythmSegment, 0, 0);
}

void MainForm::StopX_Click() {
  PicShow->setFocus(Qt::OtherFocusReason);
  StopRhythm();
}

void MainForm::StopRhythm() {
  state_.Performance->Stop(state_.RhythmSegment, nullptr, 0, 0);
  ChangeVolume(kStartVolumeLevel);
  SetRhythmTempo(kStartTempo);
  state_.TempoBpm = kStartTempo;
  state_.VolumeLevel = kStartVolumeLevel;
}

void MainForm::SetRhythmTempo(int tempo) {
  accompaniment::Performance& performance = *state_.Performance;
  const accompaniment::MusicTime now = performance.GetMusicTime();
  performance.SendTempoPMSG(now, DMUS_PMSGF_MUSICTIME + DMUS_PMSGF_TOOL_QUEUE, double(tempo));
}

void MainForm::Tempo_Click(int index) {
  PicShow->setFocus(Qt::OtherFocusReason);
  if (index == 0 && state_.TempoBpm > 1) {
    state_.TempoBpm -= 2;
    SetRhythmTempo(state_.TempoBpm);
  } else if (index == 1 && state_.TempoBpm < 1000) {
    state_.TempoBpm += 2;
    SetRhythmTempo(state_.TempoBpm);
  }
}

void MainForm::Vol_Click(int index) {
  PicShow->setFocus(Qt::OtherFocusReason);
  if (index == 0 && state_.VolumeLevel > 0) {
    state_.VolumeLevel -= 2;
    ChangeVolume(state_.VolumeLevel);
  } else if (index == 1 && state_.VolumeLevel < 100) {
    state_.VolumeLevel += 2;
    ChangeVolume(state_.VolumeLevel);
  }
}

void MainForm::ChangeVolume(int level) {
  state_.Performance->SetMasterVolume(accompaniment::MasterVolumeForLevel(level));
}

}  // namespace quellwyn::app
