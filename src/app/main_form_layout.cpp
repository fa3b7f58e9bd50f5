// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of the main window: kind, text, tool tip, colour, place and start state.

#include "app/main_form.h"
#include "artwork/button_icons.h"
#include "artwork/cursors.h"
#include "artwork/keyboard_strip.h"
#include "artwork/loudspeaker.h"
#include "artwork/study_clef.h"
#include "keyboard/key_geometry.h"
#include "midi/instrument_names.h"

namespace quellwyn::app {
namespace {

constexpr QRgb kDarkRed = qRgb(192, 0, 0);

// Places a coloured panel by a fixed rectangle. The parent owns it, as it does each widget these
// helpers make, so nothing here is deleted by hand. A panel created before its neighbours lies
// beneath them.
ColorPanel* Panel(QWidget* parent, const QRect& geometry, const QColor& color, int radius) {
  auto* panel = new ColorPanel(color, radius, parent);
  panel->setGeometry(geometry);
  return panel;
}

// Makes a caption from a QLabel with its own copy of the font and palette, so the 9 point bold
// face and the colour stay with this one label. The default alignment is top left; captions that
// must sit centred over something pass AlignHCenter.
QLabel* CaptionLabel(QWidget* parent, const QString& text, const QColor& color,
                     const QRect& geometry,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPointSize(9);
  font.setBold(true);
  label->setFont(font);
  QPalette palette = label->palette();
  // QLabel draws its text in the WindowText role, so this role carries the caption's colour.
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->setAlignment(alignment);
  label->setGeometry(geometry);
  return label;
}

// Makes a push button of the window's common look. An empty caption means that the caller supplies
// an icon; an empty tool tip leaves the button without one, and a picture-only button then needs
// its accessible name set by the caller.
GraphicButton* Button(QWidget* parent, const QString& caption, const QRect& geometry,
                      const QString& toolTip = {}) {
  auto* button = new GraphicButton(caption, parent);
  button->setBackColor(keyboard::kButtonIdle);
  button->setGeometry(geometry);
  if (!toolTip.isEmpty()) button->setToolTip(toolTip);
  // A picture-only button is named by its tool tip, so a screen reader has something to say.
  if (caption.isEmpty()) button->setAccessibleName(toolTip);
  // The buttons stay out of the focus chain, so a click leaves the key presses with the picture
  // area. The quiz buttons get ClickFocus later, in connectKeyboardHandlers, whose event filter
  // hands the focus straight back.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// Makes an empty drop-down list; the caller or a later step adds the entries. It takes no focus by
// click or tab, and the choice handlers still return the focus to the picture area.
QComboBox* PickList(QWidget* parent, const QRect& geometry) {
  auto* list = new QComboBox(parent);
  list->setEditable(false);
  list->setGeometry(geometry);
  QPalette palette = list->palette();
  // Widget styles differ in the role they use for a list's text, so both get the same colour.
  for (auto role : {QPalette::Text, QPalette::ButtonText})
    palette.setColor(role, QColor(kDarkRed));
  list->setPalette(palette);
  list->setFocusPolicy(Qt::NoFocus);
  return list;
}

}  // namespace

// Builds the window's controls at fixed coordinates, and in stacking order: a widget created later
// lies over its earlier siblings. It must run before applyArtwork and before the connect handlers,
// which use the pointers set here. Loudspeakers, strips and study clefs stay without pictures
// until applyArtwork.
void MainForm::createControls() {
  // Loudspeakers on their rounded panels, with their captions over them.
  const qreal dpr = devicePixelRatioF();
  // The panels come first, so that the captions and loudspeakers made next lie on top of them.
  Panel(this, {2, 2, 213, 256}, artwork::LeftSpeakerPanel(), 14);
  Panel(this, {670, 2, 213, 256}, artwork::RightSpeakerPanel(), 14);
  speakerCaptions_[0] = CaptionLabel(this, QStringLiteral("喇叭消音"), QColor(0, 160, 0),
                                     {4, 6, 209, 16}, Qt::AlignHCenter);
  speakerCaptions_[1] = CaptionLabel(this, QStringLiteral("消音喇叭"), QColor(0, 160, 0),
                                     {672, 6, 209, 16}, Qt::AlignHCenter);
  for (int i = 0; i < 2; ++i) {
    speakers_[static_cast<std::size_t>(i)] = new QLabel(this);
    speakers_[static_cast<std::size_t>(i)]->setGeometry(i == 0 ? 4 : 672, 26, 209, 193);
    speakers_[static_cast<std::size_t>(i)]->setToolTip(QStringLiteral("喇叭消音板"));
    speakers_[static_cast<std::size_t>(i)]->setAccessibleName(QStringLiteral("喇叭消音板"));
    // Without tracking, Qt reports mouse moves only while a button is held, and eventFilter could
    // not silence the notes when the pointer merely passes over a loudspeaker.
    speakers_[static_cast<std::size_t>(i)]->setMouseTracking(true);
  }

  // The picture area in the middle, with the key-label panel at its top right.
  pictureArea_ = new PictureBox(this);
  pictureArea_->setGeometry(316, 1, 252, 252);
  pictureArea_->setToolTip(QStringLiteral("点击“激活键盘模拟弹奏”"));
  pictureArea_->setAccessibleName(pictureArea_->toolTip());
  pictureArea_->setCursor(artwork::PicShowCursor(dpr));
  // The key-label panel holds no picture of its own: it paints nothing, so the idle picture
  // stays whole beneath it, and clicks reach the picture area.
  labelPanel_ = new QWidget(pictureArea_);
  // The left edge is 252 - 17 - 1 = 234, which leaves one pixel free at the right of the 252 wide
  // picture area. The coordinates are relative to that area, the panel's parent.
  labelPanel_->setGeometry(252 - 17 - 1, 1, 17, 105);
  labelPanel_->setAttribute(Qt::WA_TransparentForMouseEvents);

  // Left column: bass study, accompaniment start, style, tempo, record, help, labels.
  // The study boxes show only a clef: their captions stand beside them, and are their names.
  bassStudyButton_ = Button(this, {}, {219, 4, 37, 73});
  // Button has just set an empty accessible name, as there is neither caption nor tool tip, so the
  // real name has to follow it.
  bassStudyButton_->setAccessibleName(QStringLiteral("左手学习"));
  // The checked state is the study's on and off switch: ResetRange reads it and clears it.
  bassStudyButton_->setCheckable(true);
  bassStudyButton_->setIconSize(artwork::kStudyClefSize);
  // In studyCaptions_, even indexes belong to the bass side and odd ones to the treble side.
  studyCaptions_[0] = CaptionLabel(this, QStringLiteral("低音谱"), Qt::red, {258, 14, 56, 16});
  studyCaptions_[2] =
      CaptionLabel(this, QStringLiteral("左手学习"), Qt::red, {258, 44, 56, 16}, Qt::AlignHCenter);
  rhythmStartButton_ =
      Button(this, QStringLiteral("开◇始"), {219, 80, 94, 24}, QStringLiteral("打开节奏"));
  // Stays empty here; SetUpAccompaniment fills this list and the band list.
  rhythmList_ = PickList(this, {219, 107, 94, 22});
  // Two buttons of 46 with a gap of 2 make up the column's width of 94. Index 0 must be the slower
  // one, since ChangeTempo takes the index as its direction.
  tempoButtons_[0] = Button(this, {}, {219, 132, 46, 26}, QStringLiteral("减速"));
  tempoButtons_[1] = Button(this, {}, {267, 132, 46, 26}, QStringLiteral("加速"));
  for (int i = 0; i < 2; ++i) {
    tempoButtons_[static_cast<std::size_t>(i)]->setIcon(artwork::TempoIcon(i));
    tempoButtons_[static_cast<std::size_t>(i)]->setIconSize({22, 22});
  }
  recordButton_ = Button(this, QStringLiteral("录○音"), {219, 161, 94, 26});
  helpButton_ = Button(this, QStringLiteral("帮 助"), {219, 190, 94, 26});
  labelsButton_ = Button(this, QStringLiteral("显简谱"), {219, 219, 94, 26});
  // ToggleKeyLabels reads the checked state to decide whether to show or hide the labels.
  labelsButton_->setCheckable(true);

  // Right column, the mirror: treble study, stop, band, volume, play, about, power.
  trebleStudyButton_ = Button(this, {}, {629, 4, 37, 73});
  trebleStudyButton_->setAccessibleName(QStringLiteral("右手学习"));
  trebleStudyButton_->setCheckable(true);
  trebleStudyButton_->setIconSize(artwork::kStudyClefSize);
  studyCaptions_[1] = CaptionLabel(this, QStringLiteral("高音谱\n"), Qt::red, {572, 14, 56, 30});
  studyCaptions_[3] = CaptionLabel(this, QStringLiteral("右手学习"), Qt::red, {572, 44, 56, 16});
  rhythmStopButton_ =
      Button(this, QStringLiteral("停◇止"), {572, 80, 94, 24}, QStringLiteral("关闭节奏"));
  bandList_ = PickList(this, {572, 107, 94, 22});
  // Index 0 is quieter and 1 louder, as ChangeVolume expects.
  volumeButtons_[0] = Button(this, {}, {572, 132, 46, 26}, QStringLiteral("减音量"));
  volumeButtons_[1] = Button(this, {}, {620, 132, 46, 26}, QStringLiteral("加音量"));
  for (int i = 0; i < 2; ++i) {
    volumeButtons_[static_cast<std::size_t>(i)]->setIcon(artwork::VolumeIcon(i));
    volumeButtons_[static_cast<std::size_t>(i)]->setIconSize({22, 22});
  }
  playButton_ = Button(this, QStringLiteral("播○放"), {572, 161, 94, 26});
  aboutButton_ = Button(this, QStringLiteral("关 于"), {572, 190, 94, 26});
  powerButton_ = Button(this, QStringLiteral("电 源"), {572, 219, 94, 26});

  // The instrument list under the left column and the picture area.
  instrumentList_ = PickList(this, {219, 254, 447, 20});
  QFont listFont = instrumentList_->font();
  listFont.setPointSize(9);
  instrumentList_->setFont(listFont);
  // The order of the names matters: ApplyInstrument sends the current index as the program number,
  // so entry 0 is program 0.
  instrumentList_->addItems(midi::InstrumentNames());

  // Strips over the ends of the keyboard; the study row lies over their inner ends.
  keyboardEnds_[0] = new QLabel(this);
  keyboardEnds_[0]->setGeometry(2, 263, 257, 41);
  keyboardEnds_[1] = new QLabel(this);
  keyboardEnds_[1]->setGeometry(626, 263, 257, 41);
  // As with the loudspeakers, silence over the strips depends on moves reported with no button
  // held.
  for (QLabel* strip : keyboardEnds_) strip->setMouseTracking(true);
  // The list spans y 254 to 274 and the strips start at y 263, so the later strips would cover its
  // two ends if it were not raised.
  instrumentList_->raise();

  static const std::array<const char*, 6> kSetCaptions = {"高 音 图 谱",    "高音图谱+变调",
                                                          "低 音 图 谱",    "低音图谱+变调",
                                                          "高 低 音 图 谱", "全 部 图 谱"};
  // Captions and widths are matched by index with quizButtons_, so a change to one table needs the
  // same change in the other, and in the sum that centres the row.
  static constexpr std::array<int, 6> kSetWidths = {82, 96, 82, 96, 96, 82};
  constexpr int kStopWidth = 104;
  // Centres the row of seven buttons: 246 + 288 for the six sets, 104 for the stop button and 6
  // gaps of 2 make 650, and half of what remains is the left margin.
  int x = (kClientWidth - (82 * 3 + 96 * 3 + kStopWidth + 6 * 2)) / 2;
  for (std::size_t i = 0; i < quizButtons_.size(); ++i) {
    quizButtons_[i] = Button(this, QString::fromUtf8(kSetCaptions[i]), {x, 276, kSetWidths[i], 26});
    quizButtons_[i]->setCheckable(true);
    quizButtons_[i]->setTextColor(qRgb(0, 0, 0));
    x += kSetWidths[i] + 2;
  }
  // After the loop x already stands one gap past the last set, which is where the stop button
  // begins.
  stopQuizButton_ = Button(this, QStringLiteral("停止学习五线谱"), {x, 276, kStopWidth, 26});

  keys_ = new keyboard::PianoKeyboard(*this, this);
  // Comes last, because it calls setObjectName through the pointers assigned above.
  nameControls();
}

// The names a test or a tool finds the controls by.
void MainForm::nameControls() {
  auto name = [](QObject* object, const QString& objectName) { object->setObjectName(objectName); };
  // Numbers an array's controls from 0 by their index, so the tempo buttons become tempoButton0
  // and tempoButton1.
  auto names = [&name](const auto& objects, const QString& prefix) {
    for (std::size_t i = 0; i < objects.size(); ++i) name(objects[i], prefix + QString::number(i));
  };
  names(speakers_, QStringLiteral("speaker"));
  names(speakerCaptions_, QStringLiteral("speakerCaption"));
  names(studyCaptions_, QStringLiteral("studyCaption"));
  names(tempoButtons_, QStringLiteral("tempoButton"));
  names(volumeButtons_, QStringLiteral("volumeButton"));
  names(quizButtons_, QStringLiteral("quizButton"));
  names(keyboardEnds_, QStringLiteral("keyboardEnd"));
  name(pictureArea_, QStringLiteral("pictureArea"));
  name(labelPanel_, QStringLiteral("labelPanel"));
  name(bassStudyButton_, QStringLiteral("bassStudyButton"));
  name(trebleStudyButton_, QStringLiteral("trebleStudyButton"));
  name(rhythmStartButton_, QStringLiteral("rhythmStartButton"));
  name(rhythmStopButton_, QStringLiteral("rhythmStopButton"));
  name(rhythmList_, QStringLiteral("rhythmList"));
  name(bandList_, QStringLiteral("bandList"));
  name(recordButton_, QStringLiteral("recordButton"));
  name(playButton_, QStringLiteral("playButton"));
  name(helpButton_, QStringLiteral("helpButton"));
  name(aboutButton_, QStringLiteral("aboutButton"));
  name(labelsButton_, QStringLiteral("labelsButton"));
  name(powerButton_, QStringLiteral("powerButton"));
  name(instrumentList_, QStringLiteral("instrumentList"));
  name(stopQuizButton_, QStringLiteral("stopQuizButton"));
}

// Puts the finished startup images into the controls, which must exist by now.
void MainForm::applyArtwork(const StartupArtwork& art) {
  auto pixmap = [](const QImage& image) {
    QPixmap p = QPixmap::fromImage(image);
    // Keeps the image's pixel ratio, so that its size counts in window units: at ratio 2, 418 by
    // 386 pixels fill the 209 by 193 loudspeaker.
    p.setDevicePixelRatio(image.devicePixelRatio());
    return p;
  };
  for (std::size_t i = 0; i < 2; ++i) {
    keyboardEnds_[i]->setPixmap(pixmap(art.strips[i]));
    speakers_[i]->setPixmap(pixmap(art.speakers[i]));
  }
  bassStudyButton_->setIcon(QIcon(pixmap(art.bassClef)));
  trebleStudyButton_->setIcon(QIcon(pixmap(art.trebleClef)));
  // Only stored here; ShowPicture puts it on the picture area, and StaffPictureOf falls back to it
  // when a key has no staff picture.
  idlePicture_ = pixmap(art.idle);
}

}  // namespace quellwyn::app
