// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/practice_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "practice/notation_scene.h"
#include "practice/numbered_view.h"
#include "practice/piece_files.h"
#include "practice/staff_view.h"
#include "songs/read_piece.h"
#include "songs/song_log.h"
#include "songs/songbook.h"

namespace quellwyn::practice {
namespace {

using songs::Hands;
using songs::PracticeMode;

// Runs the practice window: the learner's input becomes calls on controller_, and what the
// controller then holds is drawn back. A file or songbook piece is read first, then Open hands its
// timeline to the controller and the views, resets the controls and lists the songs again. From
// there the updated signal leads to ShowState, which sets controls and views, and passEnded leads
// to ShowPass. The slider and the boxes are set with their signals blocked, so that such a change
// is not taken for the learner's. Typed keys leave through deps_.forwardKey, while notes played
// arrive through Struck and Released.
const QString kGeometrySetting = QStringLiteral("practice/windowGeometry");
const QString kViewSetting = QStringLiteral("practice/view");
// As settings.ini keeps the view, by PieceView.
const QString kViewNames[] = {QStringLiteral("falling"), QStringLiteral("staff"),
                              QStringLiteral("numbered")};
constexpr int kSongRole = Qt::UserRole;     // the songbook's id, or the file's path
constexpr int kIsFileRole = Qt::UserRole + 1;

// The id is the enum value the button stands for: connectControls casts it back and ShowState
// finds the button by it. A QButtonGroup is exclusive by default, so checking one button unchecks
// its neighbour.
QPushButton* CheckableButton(const QString& caption, QButtonGroup* group, int id, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setCheckable(true);
  button->setAccessibleName(caption);
  group->addButton(button, id);
  return button;
}

QSpinBox* BarBox(const QString& prefix, const QString& name, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setPrefix(prefix);
  box->setSuffix(QStringLiteral(" 小节"));
  // One bar is all there is until Open sets the range to the piece's bars.
  box->setRange(1, 1);
  box->setAccessibleName(name);
  return box;
}

// A window of its own, as a screen reader should announce it; a plain widget reads as a filler.
QAccessibleInterface* PracticeWindowAccessible(const QString& className, QObject* object) {
  // Qt offers every object that needs an interface to the installed factories, so anything but
  // this class has to be answered with null, which lets Qt try elsewhere.
  if (className != QLatin1StringView(PracticeWindow::staticMetaObject.className()) ||
      !object->isWidgetType())
    return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

}  // namespace

// controller_ is built from deps_, since the parameter has been moved from by then; deps_
// therefore has to stay declared before controller_. In the body, recent_ is loaded before
// ListSongs shows it, and the controls exist before anything is connected to them or sets them.
PracticeWindow::PracticeWindow(PracticeWindowDeps deps, QWidget* parent)
    : QWidget(parent, Qt::Window),
      deps_(std::move(deps)),
      controller_({.clock = deps_.clock,
                   .nowNs = deps_.nowNs,
                   .songLogPath = deps_.songLogPath,
                   .wallClock = deps_.wallClock}) {
  // A static initialiser runs once per process, so a second window does not install the factory
  // again.
  [[maybe_unused]] static const bool readAsWindow = [] {
    QAccessible::installFactory(PracticeWindowAccessible);
    return true;
  }();
  setWindowTitle(QStringLiteral("乐曲练习"));
  setAccessibleName(QStringLiteral("乐曲练习"));
  setAcceptDrops(true);
  setMinimumSize(760, 480);
  // A first opening fits the screen, however large the desktop's scale makes it.
  resize(QSize(1100, 720).boundedTo(screen()->availableGeometry().size() * 0.9));
  recent_ = LoadRecentPieces(deps_.settingsFile);
  createControls();
  connectControls();
  ListSongs();
  ShowState();
  RestoreGeometry();
  tapLight_.setSingleShot(true);
  // The ten milliseconds on top let the tap's shown time run out before ShowState asks the
  // controller for its marks again; a refresh that came too early could draw the light once more,
  // with nothing left to put it out.
  tapLight_.setInterval(static_cast<int>(PracticeController::kTapShownNs / 1'000'000) + 10);
  connect(&tapLight_, &QTimer::timeout, this, &PracticeWindow::ShowState);
}

// Once the base destructor runs, events no longer reach this class's closeEvent or hideEvent, so a
// window destroyed while open has to save its place here.
PracticeWindow::~PracticeWindow() {
  SaveGeometry();
}

void PracticeWindow::createControls() {
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(createSongColumn());
  auto* right = new QVBoxLayout;
  titleLabel_ = new QLabel(this);
  QFont titleFont = titleLabel_->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
  titleFont.setBold(true);
  titleLabel_->setFont(titleFont);
  auto* heading = new QHBoxLayout;
  heading->addWidget(titleLabel_, 1);
  viewButtons_ = new QButtonGroup(this);
  // The ids double as page numbers of views_ and as indexes into kViewNames. Buttons, pages, names
  // and PieceView have to keep the same order.
  heading->addWidget(CheckableButton(QStringLiteral("瀑布"), viewButtons_, int(PieceView::kFalling), this));
  heading->addWidget(CheckableButton(QStringLiteral("五线谱"), viewButtons_, int(PieceView::kStaff), this));
  heading->addWidget(CheckableButton(QStringLiteral("简谱"), viewButtons_, int(PieceView::kNumbered), this));
  right->addLayout(heading);
  // Every view gets this same reading of the clock, so switching between them does not change the
  // place in the piece.
  const auto position = [this](std::int64_t now) { return deps_.clock.Now(now); };
  views_ = new QStackedWidget(this);
  view_ = new FallingNotesView(position, deps_.nowNs, views_);
  views_->addWidget(view_);
  notationViews_.push_back(new StaffView(position, deps_.nowNs, views_));
  notationViews_.push_back(new NumberedView(position, deps_.nowNs, views_));
  for (NotationView* written : notationViews_) views_->addWidget(written);
  right->addWidget(views_, 1);
  // The place as a bar of the piece's bars, right under the notes it moves through.
  auto* place = new QHBoxLayout;
  positionBar_ = new QSlider(Qt::Horizontal, this);
  positionBar_->setAccessibleName(QStringLiteral("位置（小节）"));
  positionBar_->setRange(1, 1);
  positionBar_->setPageStep(4);
  positionLabel_ = new QLabel(this);
  // Room for three-digit bar numbers is kept from the start; otherwise the slider beside the label
  // would change its length as the numbers grow.
  positionLabel_->setMinimumWidth(positionLabel_->fontMetrics().horizontalAdvance(
      QStringLiteral("第 888 / 888 小节")));
  place->addWidget(positionBar_, 1);
  place->addWidget(positionLabel_);
  right->addLayout(place);
  right->addWidget(createControlRows());
  layout->addLayout(right, 1);
  setFocusProxy(view_);
  const QSettings settings(deps_.settingsFile, QSettings::IniFormat);
  const QString shown = settings.value(kViewSetting).toString();
  // A missing or unknown name in the settings leaves the falling notes chosen.
  PieceView chosen = PieceView::kFalling;
  for (int v = 0; v < views_->count(); ++v) {
    if (kViewNames[v] == shown) chosen = static_cast<PieceView>(v);
  }
  ShowPieceView(chosen);
}

// Reached from createControls, from the view buttons and from outside. The number is clamped to
// the pages there are, so 7 would show page 2, the last one. Every call also stores the choice,
// unless there is no settings file.
void PracticeWindow::ShowPieceView(PieceView view) {
  const int index = std::clamp(int(view), 0, views_->count() - 1);
  // Asked before the switch, because the page being hidden loses the focus. Only a view that had
  // it passes it on, so changing the view from elsewhere leaves the focus where it was.
  const bool hadFocus = views_->currentWidget() && views_->currentWidget()->hasFocus();
  views_->setCurrentIndex(index);
  {
    // Checking the button would otherwise send idToggled, which is connected to this very method.
    const QSignalBlocker quiet(viewButtons_);
    viewButtons_->button(index)->setChecked(true);
  }
  QWidget* shown = views_->currentWidget();
  setFocusProxy(shown);
  if (hadFocus) shown->setFocus(Qt::OtherFocusReason);
  if (deps_.settingsFile.isEmpty()) return;
  QSettings settings(deps_.settingsFile, QSettings::IniFormat);
  settings.setValue(kViewSetting, kViewNames[index]);
}

QWidget* PracticeWindow::createSongColumn() {
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* heading = new QLabel(QStringLiteral("曲目"), column);
  songList_ = new QListWidget(column);
  songList_->setAccessibleName(QStringLiteral("曲目"));
  heading->setBuddy(songList_);
  openButton_ = new QPushButton(QStringLiteral("打开乐曲…"), column);
  openButton_->setAccessibleName(QStringLiteral("打开乐曲…"));
  scorePanel_ = new ScorePanel(column);
  layout->addWidget(heading);
  layout->addWidget(songList_, 1);
  layout->addWidget(openButton_);
  layout->addWidget(scorePanel_);
  column->setMinimumWidth(200);
  column->setMaximumWidth(280);
  return column;
}

// Nothing is connected yet while the rows are built, so the starting values set here reach no
// handler. ShowState decides afterwards which controls are enabled and which buttons are checked.
QWidget* PracticeWindow::createControlRows() {
  auto* rows = new QWidget(this);
  auto* layout = new QVBoxLayout(rows);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* first = new QHBoxLayout;
  playButton_ = new QPushButton(QStringLiteral("播放"), rows);
  startOverButton_ = new QPushButton(QStringLiteral("从头开始"), rows);
  startOverButton_->setAccessibleName(QStringLiteral("从头开始"));
  first->addWidget(playButton_);
  first->addWidget(startOverButton_);
  first->addSpacing(16);
  modes_ = new QButtonGroup(rows);
  first->addWidget(CheckableButton(QStringLiteral("欣赏"), modes_, int(PracticeMode::kListen), rows));
  first->addWidget(CheckableButton(QStringLiteral("等待"), modes_, int(PracticeMode::kWait), rows));
  first->addWidget(CheckableButton(QStringLiteral("跟弹"), modes_, int(PracticeMode::kFollow), rows));
  first->addSpacing(16);
  handButtons_ = new QButtonGroup(rows);
  first->addWidget(CheckableButton(QStringLiteral("双手"), handButtons_, int(Hands::kBoth), rows));
  first->addWidget(CheckableButton(QStringLiteral("右手"), handButtons_, int(Hands::kRight), rows));
  first->addWidget(CheckableButton(QStringLiteral("左手"), handButtons_, int(Hands::kLeft), rows));
  first->addStretch(1);
  layout->addLayout(first);

  auto* second = new QHBoxLayout;
  auto* tempoLabel = new QLabel(QStringLiteral("速度"), rows);
  tempoBox_ = new QSpinBox(rows);
  tempoBox_->setRange(25, 200);
  tempoBox_->setSingleStep(5);
  tempoBox_->setValue(100);
  tempoBox_->setSuffix(QStringLiteral(" %"));
  tempoBox_->setAccessibleName(QStringLiteral("速度"));
  tempoLabel->setBuddy(tempoBox_);
  loopBox_ = new QCheckBox(QStringLiteral("循环"), rows);
  loopBox_->setAccessibleName(QStringLiteral("循环"));
  loopFrom_ = BarBox(QStringLiteral("从第 "), QStringLiteral("从第几小节"), rows);
  loopTo_ = BarBox(QStringLiteral("到第 "), QStringLiteral("到第几小节"), rows);
  second->addWidget(tempoLabel);
  second->addWidget(tempoBox_);
  second->addSpacing(16);
  second->addWidget(loopBox_);
  second->addWidget(loopFrom_);
  second->addWidget(loopTo_);
  second->addStretch(1);
  layout->addLayout(second);
  return rows;
}

void PracticeWindow::connectControls() {
  // The list would take a letter as a search among titles no learner types, and a number box
  // would swallow one it has no use for: it plays instead. The slider lets it on by itself.
  for (QWidget* control : std::initializer_list<QWidget*>{songList_, tempoBox_, loopFrom_, loopTo_})
    control->installEventFilter(this);
  connect(songList_, &QListWidget::itemActivated, this, &PracticeWindow::SongChosen);
  connect(songList_, &QListWidget::itemClicked, this, &PracticeWindow::SongChosen);
  // Queued, so that the button has finished handling its click before the file dialog starts an
  // event loop of its own.
  connect(openButton_, &QPushButton::clicked, this, &PracticeWindow::OpenChosenFile,
          Qt::QueuedConnection);
  connect(playButton_, &QPushButton::clicked, this, &PracticeWindow::TogglePlay);
  connect(startOverButton_, &QPushButton::clicked, this, [this] { controller_.StartOver(); });
  // Toggled rather than clicked: a screen reader's "toggle" action checks a button without a click.
  connect(modes_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    // A change of mode sends idToggled twice, once for the button going out and once for the one
    // coming on; only the second names the new mode. The hand and view buttons below work the same
    // way.
    if (checked) controller_.SetMode(static_cast<PracticeMode>(id));
  });
  connect(handButtons_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked) controller_.SetHands(static_cast<Hands>(id));
  });
  connect(tempoBox_, &QSpinBox::valueChanged, this,
          [this](int percent) { controller_.SetTempoPercent(percent); });
  // The arguments of these three signals are dropped: ApplyLoop reads all three boxes afresh
  // whichever of them changed.
  connect(loopBox_, &QCheckBox::toggled, this, &PracticeWindow::ApplyLoop);
  connect(loopFrom_, &QSpinBox::valueChanged, this, &PracticeWindow::ApplyLoop);
  connect(loopTo_, &QSpinBox::valueChanged, this, &PracticeWindow::ApplyLoop);
  // Dragging starts where the slider is let go; a key or a click on the groove at once.
  connect(positionBar_, &QSlider::valueChanged, this, [this](int bar) {
    if (!positionBar_->isSliderDown()) PositionChosen(bar);
  });
  connect(positionBar_, &QSlider::sliderReleased, this,
          [this] { PositionChosen(positionBar_->value()); });
  connect(viewButtons_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked) ShowPieceView(static_cast<PieceView>(id));
  });
  connect(&controller_, &PracticeController::updated, this, &PracticeWindow::ShowState);
  connect(&controller_, &PracticeController::passEnded, this, &PracticeWindow::ShowPass);
}

// Builds the whole list anew, the songbook first and the recent files after it, with the best
// accuracies read from the song log each time. Without a log path no song shows a best.
void PracticeWindow::ListSongs() {
  // Kept as a string because clear() deletes the items; the row is found again by it at the end.
  // With no current row, the controller's song is looked for instead.
  const QString current = songList_->currentItem() ? songList_->currentItem()->data(kSongRole).toString()
                                                   : controller_.song();
  best_ = deps_.songLogPath.isEmpty()
              ? std::map<QString, double>{}
              : songs::BestAccuracies(songs::ReadSongLog(deps_.songLogPath).passes);
  auto add = [this](const QString& shown, const QString& song, bool isFile) {
    QString text = shown;
    // Looked up by the same string that Open gives the controller as the song: an id for the
    // songbook, the path for a file. Accuracies are shares of one, so 0.876 is shown as 88 %.
    const auto best = best_.find(song);
    if (best != best_.end())
      text += QStringLiteral("　最好 %1%").arg(std::lround(best->second * 100));
    auto* item = new QListWidgetItem(text, songList_);
    item->setData(kSongRole, song);
    item->setData(kIsFileRole, isFile);
    if (isFile) item->setToolTip(song);
  };
  const QSignalBlocker quiet(songList_);
  songList_->clear();
  for (const songs::SongbookEntry& entry : songs::Songbook())
    add(QString::fromStdString(entry.title), QString::fromStdString(entry.id), false);
  for (const QString& path : recent_) add(QFileInfo(path).fileName(), path, true);
  for (int i = 0; i < songList_->count(); ++i) {
    if (songList_->item(i)->data(kSongRole).toString() == current) songList_->setCurrentRow(i);
  }
}

void PracticeWindow::SongChosen(QListWidgetItem* item) {
  if (!item) return;
  // Copied out before anything opens, since Open runs ListSongs and that deletes the item.
  const QString song = item->data(kSongRole).toString();
  // One click can arrive both as clicked and as activated. The second call finds the song already
  // loaded and stops here, so the piece is not loaded twice; choosing the loaded song again does
  // not restart it either.
  if (song == controller_.song()) return;
  if (item->data(kIsFileRole).toBool()) {
    OpenFile(song);
  } else {
    OpenSongbookPiece(song.toStdString());
  }
}

void PracticeWindow::OpenChosenFile() {
  const QString path =
      deps_.dialogs.openFileName(QStringLiteral("打开乐曲"), PieceFileFilter());
  if (!path.isEmpty()) OpenFile(path);
}

bool PracticeWindow::OpenFile(const QString& path) {
  const songs::PieceOrError read = songs::ReadPieceFile(QFile::encodeName(path).toStdString());
  // Reading comes before any change, so a file that cannot be read leaves the loaded piece and the
  // recent files as they were.
  if (const auto* error = std::get_if<songs::ReadError>(&read)) {
    deps_.dialogs.message(QStringLiteral("提示"),
                          QStringLiteral("无法打开乐曲：") + QString::fromStdString(error->why));
    return false;
  }
  const auto& piece = std::get<songs::Piece>(read);
  // Updated before Open, whose call to ListSongs then already lists this file.
  recent_ = WithRecentPiece(recent_, path);
  SaveRecentPieces(deps_.settingsFile, recent_);
  // A file without a title of its own goes by its name less the last suffix: "etude.v2.mid"
  // becomes "etude.v2".
  const QString title =
      piece.title.empty() ? QFileInfo(path).completeBaseName() : QString::fromStdString(piece.title);
  Open(piece, path, title);
  return true;
}

// The shown title comes from the songbook entry, with the id standing in if no entry matches.
// Unlike a file, the piece is not added to recent_, as ListSongs lists the whole songbook anyway.
bool PracticeWindow::OpenSongbookPiece(const std::string& id) {
  const songs::PieceOrError read = songs::ReadSongbookPiece(id);
  if (const auto* error = std::get_if<songs::ReadError>(&read)) {
    deps_.dialogs.message(QStringLiteral("提示"),
                          QStringLiteral("无法打开乐曲：") + QString::fromStdString(error->why));
    return false;
  }
  QString title = QString::fromStdString(id);
  for (const songs::SongbookEntry& entry : songs::Songbook()) {
    if (entry.id == id) title = QString::fromStdString(entry.title);
  }
  Open(std::get<songs::Piece>(read), QString::fromStdString(id), title);
  return true;
}

// Both ways of opening end here, with a piece already read. The controller is loaded before
// ListSongs and ShowState run, because both ask it about the song.
void PracticeWindow::Open(const songs::Piece& piece, const QString& song, const QString& shownTitle) {
  auto timeline = std::make_shared<const songs::PracticeTimeline>(songs::PracticeTimeline::Of(piece));
  std::vector<int> fingers;
  fingers.reserve(piece.notes.size());
  // One entry for each note, in the order of piece.notes, handed to the falling view along with
  // the timeline.
  for (const songs::PieceNote& note : piece.notes) fingers.push_back(note.finger);
  deps_.setPrograms(timeline->programs);
  controller_.Load(timeline, song);
  view_->SetScene({timeline, std::move(fingers)});
  // Built once and shared, so both written views draw from the same scene.
  const auto scene = std::make_shared<const NotationScene>(piece, *timeline);
  for (NotationView* written : notationViews_) written->SetScene(scene);
  // A piece without bars still gets the range 1 to 1.
  const int bars = std::max(1, timeline->barCount());
  {
    // With signals on, these resets would go to the controller as tempo, loop and seek requests,
    // some of them while the boxes still hold a mixture of the old piece and the new.
    const QSignalBlocker a(tempoBox_), b(loopBox_), c(loopFrom_), d(loopTo_), e(positionBar_);
    tempoBox_->setValue(100);
    loopBox_->setChecked(false);
    // Ranges go before values, since a box clips its value to the range it has: after a 12-bar
    // piece, setting 40 first would leave 12.
    loopFrom_->setRange(1, bars);
    loopTo_->setRange(1, bars);
    loopFrom_->setValue(1);
    loopTo_->setValue(bars);
    positionBar_->setRange(1, bars);
    positionBar_->setValue(1);
  }
  titleLabel_->setText(piece.origin.empty()
                           ? shownTitle
                           : shownTitle + QStringLiteral("　") + QString::fromStdString(piece.origin));
  // The score on show belongs to the piece before.
  scorePanel_->Clear();
  ListSongs();
  ShowState();
  views_->currentWidget()->setFocus(Qt::OtherFocusReason);
}

void PracticeWindow::ShowInFront() {
  show();
  // show() does not bring a minimised window back by itself.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void PracticeWindow::TogglePlay() {
  if (controller_.playing()) {
    controller_.Pause();
  } else {
    controller_.Play();
  }
  // Takes the focus off the play button, where Space would press it again instead of reaching the
  // view.
  views_->currentWidget()->setFocus(Qt::OtherFocusReason);
}

// While the loop box is unchecked, a change of either bar only repeats that there is no loop. Both
// bars count from 1 and both are part of the loop; they are passed on as typed, even with the
// first above the second.
void PracticeWindow::ApplyLoop() {
  if (!loopBox_->isChecked()) {
    controller_.SetLoop(std::nullopt);
    return;
  }
  controller_.SetLoop(std::pair{loopFrom_->value(), loopTo_->value()});
}

void PracticeWindow::PositionChosen(int bar) {
  controller_.SeekToBar(bar);
}

// Reads everything from the controller and keeps nothing itself, so it can be called at any time
// once the controls exist: after updated, when the tap timer fires, at the end of Open and from
// the constructor. With no piece loaded it disables the controls and leaves the position label
// blank.
void PracticeWindow::ShowState() {
  // One reading of the time serves both the position and the learner's marks, so the two belong to
  // the same moment.
  const std::int64_t now = deps_.nowNs();
  const auto position = deps_.clock.Now(now);
  const bool loaded = controller_.timeline() != nullptr;
  const QString caption = controller_.playing() ? QStringLiteral("暂停") : QStringLiteral("播放");
  playButton_->setText(caption);
  playButton_->setAccessibleName(caption);
  for (QWidget* control : std::initializer_list<QWidget*>{
           playButton_, startOverButton_, tempoBox_, loopBox_, loopFrom_, loopTo_, positionBar_})
    control->setEnabled(loaded);
  for (QAbstractButton* button : modes_->buttons()) button->setEnabled(loaded);
  for (QAbstractButton* button : handButtons_->buttons()) button->setEnabled(loaded);
  // setChecked sends nothing when the button is already checked. A mode the controller set itself
  // is therefore handed back to it once at most, and the round from here to SetMode, updated and
  // back comes to an end.
  modes_->button(int(controller_.mode()))->setChecked(true);
  handButtons_->button(int(controller_.hands()))->setChecked(true);
  // During a drag the handle belongs to the learner; playing on must not pull it away.
  if (loaded && !positionBar_->isSliderDown()) {
    // Unblocked, each new bar reached in playing would count as a bar chosen by hand, and
    // PositionChosen would seek to it.
    const QSignalBlocker quiet(positionBar_);
    positionBar_->setValue(controller_.ShownBar(position.sec));
  }
  // The number is the slider's own, so during a drag it gives the bar the handle is on and not the
  // one playing.
  positionLabel_->setText(loaded ? QStringLiteral("第 %1 / %2 小节")
                                       .arg(positionBar_->value())
                                       .arg(positionBar_->maximum())
                                 : QString());
  view_->SetPlaying(controller_.playing());
  const auto& loop = controller_.loop();
  if (loaded && loop) {
    const auto& starts = controller_.timeline()->barStartSec;
    // Bars count from 1 and the array from 0. A loop over bars 3 to 5 runs from starts[2] to
    // starts[5], the start of bar 6, which is where bar 5 ends. The array thus needs one entry
    // beyond the last bar, and the loop has to lie within the piece.
    view_->SetLoop(std::pair{starts[static_cast<std::size_t>(loop->first - 1)],
                             starts[static_cast<std::size_t>(loop->second)]});
  } else {
    view_->SetLoop(std::nullopt);
  }
  view_->SetVerdicts(controller_.verdicts());
  view_->SetLearnerMarks(controller_.Marks(now));
  for (NotationView* written : notationViews_) {
    written->SetPlaying(controller_.playing());
    written->SetVerdicts(controller_.verdicts());
    written->SetWaitingFor(controller_.WaitedNotes());
  }
}

// ListSongs reads the song log again, so a new best appears in the list once the pass is in the
// log.
void PracticeWindow::ShowPass(const PassResult& result) {
  scorePanel_->Show(result);
  ListSongs();
}

void PracticeWindow::Struck(int key, std::int64_t playedNs, bool held) {
  controller_.Struck(key, playedNs, held);
  // Each tap starts the timer afresh, so a quick run of taps leads to a single refresh after the
  // last one.
  if (!held) tapLight_.start();
}

void PracticeWindow::Released(int key) {
  controller_.Released(key);
}

// Returning true keeps the key from the control, returning false lets the control handle it. A
// letter goes to the piano from the list and the number boxes alike; a 5 stays in a number box but
// is forwarded from the list.
bool PracticeWindow::eventFilter(QObject* watched, QEvent* event) {
  const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
  const bool numberBox = watched == tempoBox_ || watched == loopFrom_ || watched == loopTo_;
  if (!key || (watched != songList_ && !numberBox))
    return QWidget::eventFilter(watched, event);
  auto* typed = static_cast<QKeyEvent*>(event);
  // What moves in the control and chooses stays the control's.
  switch (typed->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Escape:
      return false;
    default:
      break;
  }
  // Keys that type nothing, such as Shift or a function key, and combinations with Ctrl or Alt are
  // left to the control. Past this point the text has at least one character, which front() below
  // needs.
  if (typed->text().isEmpty() || typed->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
    return false;
  // A number box takes its digits, and the piano the letters no number needs.
  if (numberBox && typed->text().front().isDigit()) return false;
  deps_.forwardKey(*typed, event->type() == QEvent::KeyPress);
  return true;
}

// Gets the keys no focused child has used. Auto-repeats are passed on too, so the receiver has to
// tell them apart by the event's isAutoRepeat().
void PracticeWindow::keyPressEvent(QKeyEvent* event) {
  deps_.forwardKey(*event, true);
}

void PracticeWindow::keyReleaseEvent(QKeyEvent* event) {
  deps_.forwardKey(*event, false);
}

void PracticeWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The event comes for gaining the activation as well as for losing it; only the loss is
  // reported.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) deps_.focusLost();
}

void PracticeWindow::closeEvent(QCloseEvent* event) {
  // A piece left playing in a closed window would go on sounding unseen.
  controller_.Pause();
  SaveGeometry();
  event->accept();
}

// Also covers a window hidden without being closed, for which closeEvent does not run.
void PracticeWindow::hideEvent(QHideEvent* event) {
  SaveGeometry();
  QWidget::hideEvent(event);
}

void PracticeWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Qt sends no drop for a drag that was not accepted on entering, so anything but a piece file is
  // turned away here.
  if (!DroppedPieceFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void PracticeWindow::dropEvent(QDropEvent* event) {
  const QString path = DroppedPieceFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  // The result can be ignored, as OpenFile tells the user itself when the file does not open.
  OpenFile(path);
}

void PracticeWindow::SaveGeometry() const {
  if (deps_.settingsFile.isEmpty()) return;
  QSettings settings(deps_.settingsFile, QSettings::IniFormat);
  settings.setValue(kGeometrySetting, saveGeometry());
}

void PracticeWindow::RestoreGeometry() {
  const QSettings settings(deps_.settingsFile, QSettings::IniFormat);
  const QByteArray geometry = settings.value(kGeometrySetting).toByteArray();
  // With nothing saved, the size chosen in the constructor stays.
  if (!geometry.isEmpty()) restoreGeometry(geometry);
}

}  // namespace quellwyn::practice
