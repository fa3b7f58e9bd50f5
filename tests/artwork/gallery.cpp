// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the program's pictures into a folder (default /tmp/art) so they can be looked at.
#include "artwork/button_icons.h"
#include "artwork/cursors.h"
#include "artwork/keyboard_strip.h"
#include "artwork/loudspeaker.h"
#include "artwork/music_font.h"
#include "artwork/study_clef.h"
#include "artwork/verdict_decoration.h"
#include "artwork/window_icons.h"
#include "study/idle_picture.h"
#include "study/staff_picture.h"
#include "study/verdict_window.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

using namespace quellwyn;

namespace {

// Places images side by side on a grey sheet, the way they sit on the window.
QImage Sheet(const QList<QImage>& images, int columns, qreal dpr) {
  // The first image sets the cell size for all, so the list must not be empty and larger images
  // would run into their neighbours.
  const QSize cell = images.front().size();
  // Rounds up, so a partly filled last row still gets its space: 9 images in 8 columns give (9 +
  // 7) / 8 = 2 rows.
  const int rows = static_cast<int>((images.size() + columns - 1) / columns);
  const int gap = static_cast<int>(8 * dpr);
  // One gap before each cell and one after the last. Two loudspeakers of 209 x 193 at ratio 1 make
  // a sheet of 2 * 217 + 8 = 442 by 201 + 8 = 209 pixels.
  QImage sheet(columns * (cell.width() + gap) + gap, rows * (cell.height() + gap) + gap,
               QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so the gaps and unused cells need this fill.
  sheet.fill(QColor(224, 224, 224));
  QPainter p(&sheet);
  for (int i = 0; i < images.size(); ++i) {
    QImage img = images[i];
    // The sheet is measured in device pixels. With its ratio left at 2, an image would be drawn at
    // half size in its cell. Only the copy is changed; the caller's list keeps its ratios.
    img.setDevicePixelRatio(1);
    p.drawImage(gap + (i % columns) * (cell.width() + gap),
                gap + (i / columns) * (cell.height() + gap), img);
  }
  return sheet;
}

}  // namespace

// Writes every picture at three pixel ratios, then the clef-bearing ones again with the music font
// made unavailable, and last a grab of the verdict window. The font family is shared by the whole
// process, so the order of these parts matters.
int main(int argc, char** argv) {
  // Fonts, pixmaps and the verdict widget all need the application object, so it comes before any
  // drawing.
  QApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/art");
  // Creates missing parent folders too; QImage::save() would not create them.
  QDir().mkpath(dir);
  for (qreal dpr : {1.0, 1.5, 2.0}) {
    // Gives no suffix at ratio 1, then "@1.5x" and "@2x", so the ratios don't overwrite each
    // other's files.
    const QString suffix = dpr == 1.0 ? QString() : QStringLiteral("@%1x").arg(dpr);
    QList<QImage> bass, treble;
    // Both ends of the range are included, here and for the treble keys.
    for (int i = study::kBassLowKey; i <= study::kBassHighKey; ++i)
      bass << study::StaffPictureImage(study::Clef::kBass, i, dpr);
    for (int i = study::kTrebleLowKey; i <= study::kTrebleHighKey; ++i)
      treble << study::StaffPictureImage(study::Clef::kTreble, i, dpr);
    Sheet(bass, 8, dpr).save(dir + "/staff_bass" + suffix + ".png");
    Sheet(treble, 8, dpr).save(dir + "/staff_treble" + suffix + ".png");
    // Saved without a sheet, so this picture can be seen on its own at its exact pixel size.
    study::StaffPictureImage(study::Clef::kTreble, 40, dpr)
        .save(dir + "/staff_treble_40" + suffix + ".png");
    study::StaffPictureImage(study::Clef::kBass, 16, dpr)
        .save(dir + "/staff_bass_16" + suffix + ".png");
    study::IdlePictureImage(dpr).save(dir + "/idle" + suffix + ".png");
    Sheet({artwork::LoudspeakerImage(artwork::LeftSpeakerPanel(), dpr),
           artwork::LoudspeakerImage(artwork::RightSpeakerPanel(), dpr)},
          2, dpr)
        .save(dir + "/loudspeakers" + suffix + ".png");
    Sheet({artwork::KeyboardStripImage(artwork::StripSide::kLeft, dpr),
           artwork::KeyboardStripImage(artwork::StripSide::kRight, dpr)},
          2, dpr)
        .save(dir + "/strips" + suffix + ".png");
    Sheet({artwork::StudyClefImage(artwork::Clef::kBass, dpr),
           artwork::StudyClefImage(artwork::Clef::kTreble, dpr)},
          2, dpr)
        .save(dir + "/study_clefs" + suffix + ".png");
    // Sizes are logical: 24 at ratio 2 is drawn with 48 pixels a side, and the file name keeps the
    // logical size.
    for (int size : {24, 48}) {
      Sheet({artwork::TempoIconImage(0, size, dpr), artwork::TempoIconImage(1, size, dpr),
             artwork::VolumeIconImage(0, size, dpr), artwork::VolumeIconImage(1, size, dpr)},
            4, dpr)
          .save(dir + QStringLiteral("/button_icons_%1").arg(size) + suffix + ".png");
    }
    for (int size : {16, 32, 64, 128}) {
      Sheet({artwork::MainWindowIconImage(size, dpr), artwork::HelpWindowIconImage(size, dpr)}, 2,
            dpr)
          .save(dir + QStringLiteral("/window_icons_%1").arg(size) + suffix + ".png");
    }
    Sheet({artwork::PicShowCursorImage(dpr), artwork::VerdictPictureCursorImage(dpr),
           artwork::VerdictDecorationImage(0, dpr), artwork::VerdictDecorationImage(1, dpr)},
          4, dpr)
        .save(dir + "/cursors_decorations" + suffix + ".png");
  }
  // The pictures that carry clefs, as a machine without the music font shows them.
  artwork::MusicFont::SetFamily(QStringLiteral("Quellwyn Absent Face"));
  for (qreal dpr : {1.0, 2.0}) {
    // "_drawn" keeps these files apart from those of the first loop, as in idle.png and
    // idle_drawn.png.
    const QString suffix = QStringLiteral("_drawn") + (dpr == 1.0 ? QString() : "@2x");
    QList<QImage> bass, treble;
    // Every fourth key is enough of a sample here, since the clef is what differs from the first
    // loop.
    for (int i = study::kBassLowKey; i <= study::kBassHighKey; i += 4)
      bass << study::StaffPictureImage(study::Clef::kBass, i, dpr);
    for (int i = study::kTrebleLowKey; i <= study::kTrebleHighKey; i += 4)
      treble << study::StaffPictureImage(study::Clef::kTreble, i, dpr);
    // Bass and treble share one sheet, whose cell size comes from the first bass picture.
    Sheet(bass + treble, 8, dpr).save(dir + "/staff" + suffix + ".png");
    study::IdlePictureImage(dpr).save(dir + "/idle" + suffix + ".png");
    Sheet({artwork::StudyClefImage(artwork::Clef::kBass, dpr),
           artwork::StudyClefImage(artwork::Clef::kTreble, dpr)},
          2, dpr)
        .save(dir + "/study_clefs" + suffix + ".png");
    Sheet({artwork::KeyboardStripImage(artwork::StripSide::kLeft, dpr),
           artwork::KeyboardStripImage(artwork::StripSide::kRight, dpr)},
          2, dpr)
        .save(dir + "/strips" + suffix + ".png");
  }
  // Put back before the verdict window is filled, or its staff picture would carry the substitute
  // clef.
  artwork::MusicFont::SetFamily(QString::fromLatin1(artwork::MusicFont::kNotoMusic));

  // The verdict window as the quiz shows it after a wrong answer.
  QFont::insertSubstitutions(QStringLiteral("楷体_GB2312"),
                             {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL KaitiM GB"),
                              QStringLiteral("Noto Serif CJK SC")});
  // The window needs a note player; this one ignores both calls, so no sound device is opened. It
  // is declared before `verdict` and so outlives it.
  struct Silent : study::NotePlayer {
    void StartNote(int) override {}
    void StopNote(int) override {}
  } player;
  study::VerdictWindow verdict(player);
  // The picture is rendered at the window's own pixel ratio, and the key drawn, 42, matches the
  // number passed as text.
  verdict.Load(study::StaffPicture(study::Clef::kTreble, 42, verdict.devicePixelRatioF()),
               QStringLiteral("错 误"), QStringLiteral("42"), QRect(0, 0, 885, 433));
  // grab() renders the widget without showing it, so no event loop has to run.
  verdict.grab().save(dir + "/verdict_window.png");
  return 0;
}
