/*
 * Lets the user pick one entry, a piece of music or a voice, from a list and hear it at an
 * adjustable level. One template serves both lists; ListTraits supplies the fields, range and
 * player command that differ. A tap on a row goes through selectItem(), which stops the player and
 * sets the entry's level; the row's disc also runs previewSelected(), which loads the sound and
 * toggles play and pause. The steps change shared state, and render() redraws rows and slider from
 * it. They are coroutines, so after a wait they check that the sheet still exists and is open
 * before touching it.
 */
#include "app/features/storyboard/sheet_select_list.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/storyboard/sheet_parts.h"
#include "app/media/audio_player_client.h"
#include "app/paint/colors.h"
#include "app/widgets/controls/themed_slider.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

constexpr ColorPair kListGreyText{argb(0xFF999999), argb(0xFF8E8E93)};
constexpr ColorPair kListBlue{argb(0xFF1973F9), argb(0xFF1973F9)};
constexpr ColorPair kSliderPanel{argb(0xFFF5F6FA), argb(0xFF2C2C2E)};
// QSlider counts in whole numbers, so the range is cut into 1000 steps: 0.001 each for music and
// 0.0014 for voices.
constexpr int kSliderSteps = 1000;

// What differs between the music and the voice sheet.
template <class Entry>
struct ListTraits;

template <>
struct ListTraits<BgmOption> {
  static QString id(const BgmOption& e) { return e.bgm_id; }
  static QString url(const BgmOption& e) { return e.bgm_url; }
  static QString& level(BgmOption& e) { return e.bgm_volumex; }
  static QString title(const BgmOption& e) { return e.bgm_name; }
  static QString picture(const BgmOption& e) { return e.bgm_icon; }
  static QString second(const BgmOption& e) { return bgmDurationText(e.bgm_duration); }
  static constexpr double kMin = 0.5, kMax = 1.5;
  // These three choose branches in render(), previewSelected() and selectItem(): here a row
  // without an address gets no disc, and picking it stops the player instead of preparing it.
  static constexpr bool kButtonNeedsUrl = true;
  static constexpr bool kReloadWhenStopped = false;
  static constexpr bool kEmptyUrlStops = true;
  static const char* sliderLabel() { return "aivideo_create_title_config_bgm_volumex"; }
  static QString valueText(double v) { return oneDecimalText(v); }
  static const char* changeTag() { return "updateVolumexManual"; }
  static Task<> send(AudioPlayer& p, double v) {
    log("SheetSelectList _updateSpeedState ", v);
    // Above 1.0 the player plays at full volume; the entry keeps the number.
    return p.setVolume(v);
  }
};

template <>
struct ListTraits<CommentatorOption> {
  static QString id(const CommentatorOption& e) { return e.commentator_id; }
  static QString url(const CommentatorOption& e) { return e.voice_url; }
  static QString& level(CommentatorOption& e) { return e.voice_speed; }
  static QString title(const CommentatorOption& e) { return e.commentator_name; }
  static QString picture(const CommentatorOption& e) { return e.commentator_avatar; }
  static QString second(const CommentatorOption& e) {
    return e.commentator_gender == QLatin1String("1") ? QStringLiteral("男") : QStringLiteral("女");
  }
  static constexpr double kMin = 0.6, kMax = 2.0;
  static constexpr bool kButtonNeedsUrl = false;
  static constexpr bool kReloadWhenStopped = true;
  static constexpr bool kEmptyUrlStops = false;
  static const char* sliderLabel() { return "aivideo_create_title_config_speaker_speed"; }
  static QString valueText(double v) { return oneDecimalText(v) + QLatin1Char('x'); }
  static const char* changeTag() { return "updateSpeed"; }
  static Task<> send(AudioPlayer& p, double v) { return p.setPlaybackRate(v); }
};

}  // namespace

// The fraction is cut, not rounded: "3725.9" gives 3725 seconds, so 1 hour, 2 minutes and 5
// seconds, shown as "01:02:05", and "65" gives "01:05". A negative or infinite number gives an
// empty text as well.
QString bgmDurationText(const QString& seconds) {
  bool ok = false;
  const double v = seconds.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v) || v < 0) return {};
  const qint64 total = static_cast<qint64>(std::floor(v));
  const qint64 h = total / 3600, m = total % 3600 / 60, s = total % 60;
  auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  const QString ms = two(m) + QLatin1Char(':') + two(s);
  return h > 0 ? two(h) + QLatin1Char(':') + ms : ms;
}

template <class Entry>
struct SheetSelectList<Entry>::Row : QWidget {
  EntryPtr entry;
  std::function<void()> onTap;
  NetImageView* cover = nullptr;
  ThemedText* title = nullptr;
  ThemedText* second = nullptr;
  PlayDisc* disc = nullptr;
  QFrame* frame = nullptr;

 protected:
  // Accepting the press makes Qt deliver the release to this row; by default a QWidget passes both
  // on to its parent.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (onTap && rect().contains(e->position().toPoint())) onTap();
  }
};

template <class Entry>
double SheetSelectList<Entry>::sliderMin() const {
  return ListTraits<Entry>::kMin;
}
template <class Entry>
double SheetSelectList<Entry>::sliderMax() const {
  return ListTraits<Entry>::kMax;
}

// Without a selection the sheet starts from a fresh entry, so current_ is not null and the other
// steps read it unchecked. previewId_ stays empty: the selected row is highlighted but does not
// yet count as listened to.
template <class Entry>
SheetSelectList<Entry>::SheetSelectList(QList<EntryPtr> options, EntryPtr selected, OnConfirm onConfirm,
                                        QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      current_(selected ? std::move(selected) : std::make_shared<Entry>()),
      onConfirm_(std::move(onConfirm)),
      player_(std::make_unique<AudioPlayer>()) {
  using T = ListTraits<Entry>;
  QString& text = T::level(*current_);
  // An empty level becomes "1" in the entry itself, so the caller's option is changed as soon as
  // the sheet opens.
  if (text.isEmpty()) text = QStringLiteral("1");
  log("SheetSelectList initState ", current_->toText());
  player_->state().observe(this, [this] {
    log("SheetSelectList payState ", playerStateName(player_->state().get()));
    updatePlayState(playerStateName(player_->state().get()));
  });
  // A stored level outside the range moves the slider to the nearer end but leaves the entry's
  // text alone: music at "0.3" shows 0.5.
  level_ = std::clamp(levelOf(text), T::kMin, T::kMax);
  build();
  render();
}

template <class Entry>
SheetSelectList<Entry>::~SheetSelectList() {
  dispose();
}

// Does its work once, whether called directly or from the destructor. closed_ is set before the
// player is stopped, so a state change reported by the stop no longer redraws the sheet.
template <class Entry>
void SheetSelectList<Entry>::dispose() {
  if (closed_) return;
  closed_ = true;
  // Nobody waits: the player's own tasks keep it until they end.
  if (!player_->source().isEmpty()) player_->stop();
  player_->release();
}

template <class Entry>
void SheetSelectList<Entry>::updatePlayState(const QString& tag) {
  if (closed_) return;
  log("SheetSelectList play updatePlayState from: ", tag);
  playing_ = player_->state().get() == PlayerState::playing;
  render();
}

// Gets the player ready for an entry that is not current yet. The sheet can be destroyed during
// the wait for stop(), so self is tested first: closed_ is a member and may be read just while the
// object lives.
template <class Entry>
Task<> SheetSelectList<Entry>::applyItemLevel(EntryPtr entry) {
  using T = ListTraits<Entry>;
  QPointer<QWidget> self(this);
  co_await player_->stop();
  if (!self || closed_) co_return;
  QString& text = T::level(*entry);
  if (std::is_same_v<Entry, BgmOption> && text.isEmpty()) text = QStringLiteral("1");
  co_await updateSpeedState(levelOf(text));
}

template <class Entry>
Task<> SheetSelectList<Entry>::updateSpeedState(double level) {
  using T = ListTraits<Entry>;
  level_ = std::clamp(level, T::kMin, T::kMax);
  render();
  co_await T::send(*player_, level);
}

// Makes an entry current without starting its sound. When the player has to be prepared, the entry
// becomes current after the player has stopped and taken its level; until then the old row stays
// highlighted.
template <class Entry>
Task<> SheetSelectList<Entry>::selectItem(EntryPtr entry) {
  using T = ListTraits<Entry>;
  if (!entry || closed_) co_return;
  QPointer<QWidget> self(this);
  if (T::kEmptyUrlStops && T::url(*entry).isEmpty()) {
    if (!player_->source().isEmpty()) player_->stop();
    current_ = entry;
    previewId_ = T::id(*entry);
    render();
    co_return;
  }
  // A second tap on the row already listened to changes nothing, so its sound runs on.
  if (T::id(*entry) == previewId_) co_return;
  co_await applyItemLevel(entry);
  if (!self || closed_) co_return;
  current_ = entry;
  previewId_ = T::id(*entry);
  render();
}

template <class Entry>
Task<> SheetSelectList<Entry>::previewSelected() {
  using T = ListTraits<Entry>;
  if (closed_) co_return;
  QPointer<QWidget> self(this);
  const QString url = T::url(*current_);
  // The source is loaded when the player has none, another one or one that failed. The failure
  // flag is needed because a failed source still equals the url, and without it a new tap would
  // try to play it.
  const bool reload = sourceFailed_ || player_->source().isEmpty() || player_->source() != url ||
                      (T::kReloadWhenStopped && player_->state().get() == PlayerState::stopped);
  if (reload) {
    loading_ = true;
    render();
    log("SheetSelectList setUrl start ", addressForLog(url));
    const bool ok = co_await player_->setSourceUrl(url);
    if (!self || closed_) co_return;
    loading_ = false;
    sourceFailed_ = !ok;
    render();
    if (!ok) {
      // The row stays without sound; its play control shows play again.
      log("SheetSelectList setUrl failed ", addressForLog(url));
      co_return;
    }
  }
  if (!playing_)
    co_await player_->resume();
  else
    co_await player_->pause();
  if (!self || closed_) co_return;
  updatePlayState(QStringLiteral("updateSelectItem"));
}

// Selects first, because previewSelected() loads whatever current_ holds.
template <class Entry>
Task<> SheetSelectList<Entry>::playRow(EntryPtr entry) {
  QPointer<QWidget> self(this);
  co_await selectItem(entry);
  if (!self || closed_) co_return;
  co_await previewSelected();
}

// Stores the value as text in the entry before the first wait, so it is kept even if the sheet
// closes meanwhile. The slider and the player get the number itself, not the shortened text. A
// running sound is paused and not resumed here.
template <class Entry>
Task<> SheetSelectList<Entry>::changeLevel(double value) {
  using T = ListTraits<Entry>;
  if (closed_) co_return;
  QPointer<QWidget> self(this);
  T::level(*current_) = oneDecimalText(value);
  co_await player_->pause();
  if (!self || closed_) co_return;
  updatePlayState(QString::fromLatin1(T::changeTag()));
  co_await updateSpeedState(value);
}

// Hands over current_ even when no row was tapped; that is then the selection given at the start
// or the blank entry. confirmed_ lets the callback run once, while closing is asked for on each
// call.
template <class Entry>
void SheetSelectList<Entry>::confirm() {
  if (!confirmed_ && onConfirm_) {
    confirmed_ = true;
    onConfirm_(current_);
  }
  MiSheet::close(this);
}

template <class Entry>
void SheetSelectList<Entry>::cancel() {
  MiSheet::close(this);
}

template <class Entry>
QSize SheetSelectList<Entry>::sizeHint() const {
  // The sheet is at most 1020 units high with its heading.
  const int natural = layout() ? layout()->sizeHint().height() : 0;
  // The rows lie in a scroll area, so their height is added by hand: 4 rows add 540 units. The
  // total is cut at 860, beyond which the list scrolls.
  const int rowsHeight = static_cast<int>(options_.size()) * suRounded(135);
  return {suRounded(670), std::min(natural + rowsHeight, suRounded(1020 - 160))};
}

template <class Entry>
void SheetSelectList<Entry>::build() {
  using T = ListTraits<Entry>;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* panel = new RoundedPanel(kSliderPanel, su(20), false, this);
  panel->setFixedHeight(suRounded(90));
  auto* pl = new QHBoxLayout(panel);
  pl->setContentsMargins(suRounded(20), 0, suRounded(10), 0);
  pl->setSpacing(0);
  auto* label = new ThemedText(tr_(T::sliderLabel()), colorBodyText, su(28), QFont::Normal, panel);
  label->setFixedWidth(suRounded(90));
  pl->addWidget(label, 0, Qt::AlignVCenter);
  slider_ = new QSlider(Qt::Horizontal, panel);
  slider_->setObjectName(QStringLiteral("sheet_level_slider"));
  styleThemedSlider(slider_);
  slider_->setRange(0, kSliderSteps);
  pl->addWidget(slider_, 1);
  valueText_ = new QLabel(panel);
  valueText_->setObjectName(QStringLiteral("sheet_level_value"));
  valueText_->setFixedWidth(suRounded(84));
  valueText_->setAlignment(Qt::AlignCenter);
  pl->addWidget(valueText_);
  // Step 500 gives 1.0 for music and 1.3 for voices. settingSlider_ mutes the signal while
  // render() moves the handle, or a redraw could write back to the entry and pause the player.
  QObject::connect(slider_, &QSlider::valueChanged, this, [this](int step) {
    if (settingSlider_) return;
    changeLevel(T::kMin + (T::kMax - T::kMin) * step / kSliderSteps);
  });
  column->addWidget(panel);
  column->addSpacing(suRounded(10));

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* list = new QWidget(scroll);
  auto* rowsLayout = new QVBoxLayout(list);
  rowsLayout->setContentsMargins(0, 0, 0, suRounded(30));
  rowsLayout->setSpacing(0);
  for (const EntryPtr& entry : options_) {
    auto* row = new Row();
    row->setParent(list);
    row->entry = entry;
    row->setFixedHeight(suRounded(135));
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, suRounded(30), 0, 0);
    rl->setSpacing(suRounded(20));
    row->frame = new QFrame(row);
    row->frame->setFixedSize(suRounded(95), suRounded(95));
    row->cover = new NetImageView(T::picture(*entry), {.fit = BoxFit::cover, .radius = su(12)}, row->frame);
    const int inset = std::max(1, suRounded(3));
    row->cover->setGeometry(inset, inset, suRounded(95) - 2 * inset, suRounded(95) - 2 * inset);
    rl->addWidget(row->frame);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(suRounded(6));
    row->title = new ThemedText(T::title(*entry), colorBodyText, su(30), QFont::Bold, row);
    row->second = new ThemedText(T::second(*entry), kListGreyText, su(24), QFont::Normal, row);
    row->title->setAlignment(Qt::AlignLeft);
    row->second->setAlignment(Qt::AlignLeft);
    texts->addStretch(1);
    texts->addWidget(row->title);
    texts->addWidget(row->second);
    texts->addStretch(1);
    rl->addLayout(texts, 1);
    row->disc = new PlayDisc(row);
    rl->addWidget(row->disc);
    QObject::connect(row->disc, &QAbstractButton::clicked, this, [this, row] {
      if (row->entry && ListTraits<Entry>::id(*row->entry) == previewId_)
        previewSelected();
      else
        playRow(row->entry);
    });
    row->onTap = [this, row] { selectItem(row->entry); };
    row->setCursor(Qt::PointingHandCursor);
    rowsLayout->addWidget(row);
    rows_.append(row);
  }
  rowsLayout->addStretch(1);
  scroll->setWidget(list);
  // setWidget switched the fill on; what lies behind shows through.
  list->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
  column->addSpacing(suRounded(20));
  column->addLayout(buildSheetButtonsRow(this, [this] { cancel(); }, [this] { confirm(); }));
}

template <class Entry>
void SheetSelectList<Entry>::render() {
  using T = ListTraits<Entry>;
  ++redraws_;
  settingSlider_ = true;
  // The inverse of the slider's mapping: a music level of 1.2 gives (1.2 - 0.5) / 1.0 * 1000 =
  // step 700.
  slider_->setValue(static_cast<int>(std::lround((level_ - T::kMin) / (T::kMax - T::kMin) * kSliderSteps)));
  settingSlider_ = false;
  valueText_->setText(T::valueText(level_));
  for (Row* row : rows_) {
    // Two separate marks: the current row is coloured, the previewed row shows the player's state.
    // They differ after opening, when a row may be selected but none has been listened to. Rows
    // are matched by id, so the selection need not be the same object as the option.
    const bool isCurrent = row->entry && T::id(*row->entry) == T::id(*current_);
    const bool previewed = row->entry && T::id(*row->entry) == previewId_;
    const bool hasUrl = row->entry && !T::url(*row->entry).isEmpty();
    row->title->setColor(isCurrent ? kListBlue : colorBodyText);
    row->second->setColor(isCurrent ? kListBlue : kListGreyText);
    row->frame->setStyleSheet(isCurrent ? QStringLiteral("QFrame { border: %1px solid #1973F9; border-radius: %2px; }")
                                              .arg(std::max(1, suRounded(3)))
                                              .arg(suRounded(12))
                                        : QString());
    if (previewed) {
      row->disc->setVisible(hasUrl);
      row->disc->setLook(loading_ ? PlayDisc::Look::loading : playing_ ? PlayDisc::Look::pause : PlayDisc::Look::play);
    } else {
      row->disc->setVisible(hasUrl || !T::kButtonNeedsUrl);
      row->disc->setLook(PlayDisc::Look::play);
    }
  }
}

// The template's bodies are in this file alone, so a further entry type needs its own ListTraits
// and a line here.
template class SheetSelectList<BgmOption>;
template class SheetSelectList<CommentatorOption>;
