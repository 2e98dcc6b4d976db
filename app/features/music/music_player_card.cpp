/*
 * Shows one music work as a card and keeps it in step with two sources: the audio player it was
 * given and the polled answers of the back end. Player callbacks and poll answers change members
 * such as playing_, loading_, status_ and info_, and render() then derives the widgets from them.
 * CoverArea keeps no status of its own but reads the card's. Timers and player observers hang on
 * Lifetime members, which dispose() releases. Coroutines can outlast the card, so after a wait
 * they test that it still exists before they touch its members.
 */
#include "app/features/music/music_player_card.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <exception>

#include "app/backend/dio_api.h"
#include "app/core/animation.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/media/audio_player_client.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/failure_mark.h"
#include "app/widgets/animation/looping_animations.h"
#include "app/widgets/animation/sliding_panel.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/audio_progress_bar.h"
#include "app/widgets/media/net_image_view.h"

namespace {

const QString kPollPath = QStringLiteral("/music/works");
constexpr char kCoverPicture[] = "music_cover";
constexpr char kDiscPicture[] = "music_disc";
constexpr char kGeneratingPicture[] = "music_generating";
constexpr int kDiscTurnMs = 10000;
constexpr int kGlyphTurnMs = 2200;
constexpr int kSpinnerTurnMs = 2000;

constexpr ColorPair colorNoticeFill{argb(0xFFF2F3F5), argb(0xFF1E1F22)};
constexpr ColorPair colorCardGrey{argb(0xFF999999), argb(0xFF888888)};
constexpr ColorPair colorCoverFill{argb(0xFFEDEEF2), argb(0xFF2A2B30)};

// `music_duration` in whole seconds, as milliseconds; 0 when it is not a number.
qint64 durationOf(const QString& text) {
  bool ok = false;
  const double seconds = text.toDouble(&ok);
  if (!ok || !std::isfinite(seconds) || seconds < 0) return 0;
  return qint64(std::floor(seconds)) * 1000;
}

// Unlike a plain toLongLong(), this tells "0" from text that is no number. Both "" and "12.5" give
// nullopt, and fetchData() then schedules a retry.
std::optional<qint64> wholeNumber(const QString& text) {
  bool ok = false;
  const qint64 v = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return v;
}

// A picture that fills its box; turned by SpinningView around it.
class PictureBox final : public QWidget {
 public:
  explicit PictureBox(QString purpose) : purpose_(std::move(purpose)) {
    // Presses pass through to the CoverArea below, which handles taps for the whole cover.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), builtinPicture(purpose_, size()));
  }

 private:
  QString purpose_;
};

// The round badge over a ready cover: play or pause.
class PlayBadge final : public QWidget {
 public:
  PlayBadge() { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void setPlaying(bool playing) {
    if (playing_ == playing) return;
    playing_ = playing;
    update();
  }
  bool playing() const { return playing_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = std::min(width(), height());
    // The largest centred square, so the badge stays round in a box that is not square.
    const QRectF box((width() - d) / 2, (height() - d) / 2, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(255 * 0.35)));
    p.drawEllipse(box);
    p.setBrush(QColor(255, 255, 255, int(255 * 0.7)));
    const QPointF c = box.center();
    // All glyph measures hang on s. With d = 100, s is 22: the pause bars run from -17.6 to -5.5
    // and from 5.5 to 17.6 around the centre, and the triangle runs from -15.4 to 22.
    const double s = d * 0.22;
    if (playing_) {
      p.drawRoundedRect(QRectF(c.x() - s * 0.8, c.y() - s, s * 0.55, 2 * s), s * 0.1, s * 0.1);
      p.drawRoundedRect(QRectF(c.x() + s * 0.25, c.y() - s, s * 0.55, 2 * s), s * 0.1, s * 0.1);
    } else {
      QPainterPath tri;
      tri.moveTo(c.x() - s * 0.7, c.y() - s);
      tri.lineTo(c.x() + s, c.y());
      tri.lineTo(c.x() - s * 0.7, c.y() + s);
      tri.closeSubpath();
      p.drawPath(tri);
    }
  }

 private:
  bool playing_ = false;
};

class SpinnerArc final : public QWidget {
 public:
  SpinnerArc() { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = std::max(2.0, su(5));
    p.setPen(QPen(QColor(255, 255, 255, 220), w, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, with negative spans clockwise. The arc runs
    // from twelve o'clock round to nine, and the open quarter makes the turning visible. The inset
    // by w keeps the stroke inside the widget.
    p.drawArc(QRectF(rect()).adjusted(w, w, -w, -w), 90 * 16, -270 * 16);
  }
};

// A free coroutine that takes the shared pointer by value: its frame keeps the player alive until
// both steps are over, even when the card that called it has been destroyed. It must not use any
// member of the card.
Task<> stopAndDispose(std::shared_ptr<AudioPlayer> player) {
  Task<> stop = player->stop();
  co_await stop;
  Task<> gone = player->dispose();
  co_await gone;
}

}  // namespace

MusicPlayerCardSizes MusicPlayerCardSizes::detail() {
  return {QSizeF(su(176), su(142)), QSizeF(su(142), su(142)), QSizeF(su(118), su(118)), su(36)};
}

// The square cover without a picture: the default music cover, or the failure illustration.
class CoverFace final : public QWidget {
 public:
  CoverFace() { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void setUnavailable(bool unavailable) {
    if (unavailable_ == unavailable) return;
    unavailable_ = unavailable;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), su(16), su(16));
    // Both faces are drawn under this clip, so they get the same rounded corners as the network
    // cover, whose radius is also su(16).
    p.setClipPath(clip);
    if (unavailable_) {
      p.fillRect(rect(), pickThemeColor(colorCoverFill));
      const int d = int(width() * 0.5);
      p.drawPixmap(rect().center() - QPoint(d / 2, d / 2), failureMark(d));
    } else {
      p.drawPixmap(rect(), builtinPicture(QString::fromLatin1(kCoverPicture), size()));
    }
  }

 private:
  bool unavailable_ = false;
};

// The cover with the disc beside it; only a ready card reacts to a tap.
class MusicPlayerCard::CoverArea final : public QWidget {
 public:
  explicit CoverArea(MusicPlayerCard* card) : QWidget(card), card_(card) {
    const MusicPlayerCardSizes& s = card->sizes_;
    setFixedSize(s.coverArea.toSize());
    // The disc is flush right and centred in height. With the detail sizes, before scaling, it
    // starts at 176 - 118 = 58 and 12 from the top; the cover ends at 142, so 34 units of disc
    // stay in sight.
    const QRect discRect(int(s.coverArea.width() - s.disc.width()),
                         int((s.coverArea.height() - s.disc.height()) / 2), int(s.disc.width()),
                         int(s.disc.height()));
    // Two discs share one rectangle: this still one stays in place, and the turning one made after
    // it lies on top and shows only during playback. Children made later are stacked higher, so
    // the order in this constructor matters.
    auto* disc = new PictureBox(QString::fromLatin1(kDiscPicture));
    disc->setParent(this);
    disc->setGeometry(discRect);
    turning_ = new SpinningView(new PictureBox(QString::fromLatin1(kDiscPicture)), kDiscTurnMs,
                                Curve::linear(), this);
    turning_->setAttribute(Qt::WA_TransparentForMouseEvents);
    turning_->setGeometry(discRect);
    // The view sizes what it turns by its size hint, which a plain picture box lacks.
    turning_->child()->resize(discRect.size());
    turning_->hide();
    coverRect_ = QRect(QPoint(0, int((s.coverArea.height() - s.cover.height()) / 2)),
                       s.cover.toSize());
    // Over the disc, which shows only beside it.
    face_ = new CoverFace();
    face_->setParent(this);
    face_->setGeometry(coverRect_);
    glyph_ = new SpinningView(new PictureBox(QString::fromLatin1(kGeneratingPicture)), kGlyphTurnMs,
                              Curve::linear(), this);
    glyph_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const int g = int(s.cover.width() * 0.36);
    // Centred on the cover, not on the whole area, which is wider because of the disc.
    glyph_->setGeometry(QRect(coverRect_.center() - QPoint(g / 2, g / 2), QSize(g, g)));
    glyph_->child()->resize(g, g);
    glyph_->hide();
    badge_ = new PlayBadge();
    badge_->setParent(this);
    const int b = int(s.cover.width() * 0.42);
    badge_->setGeometry(QRect(coverRect_.center() - QPoint(b / 2, b / 2), QSize(b, b)));
    spinner_ = new SpinningView(new SpinnerArc(), kSpinnerTurnMs, Curve::linear(), this);
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner_->setGeometry(badge_->geometry());
    spinner_->child()->resize(badge_->size());
    spinner_->hide();
    setCursor(Qt::PointingHandCursor);
  }

  // Rebuilds the visible state from the card's members, so it can be called at any time and any
  // number of times. The card calls it from its own render().
  void render() {
    const MusicWorksInfo& w = card_->info_;
    const MusicCardStatus status = card_->status_;
    const bool picture = status == MusicCardStatus::ready && !w.cover_url.isEmpty();
    if (picture) {
      // The network view is made at the first need, then reused with a new address or hidden; it
      // is not deleted when the status changes.
      if (!cover_) {
        PictureViewOptions options;
        options.fit = BoxFit::cover;
        options.radius = su(16);
        cover_ = new NetImageView(w.cover_url, options, this);
        cover_->setAttribute(Qt::WA_TransparentForMouseEvents);
        cover_->setGeometry(coverRect_);
        // Under the glyph, badge and spinner.
        cover_->stackUnder(glyph_);
      } else {
        cover_->setUrl(w.cover_url);
      }
      cover_->show();
    } else if (cover_) {
      cover_->hide();
    }
    turning_->setVisible(card_->playing_);
    face_->setUnavailable(status == MusicCardStatus::unavailable);
    glyph_->setVisible(status == MusicCardStatus::generating);
    // Badge and spinner share one place and exclude each other through loading_. Both also need a
    // picture, so neither shows over the default cover or the failure face.
    badge_->setVisible(picture && !card_->loading_);
    badge_->setPlaying(card_->playing_);
    spinner_->setVisible(picture && card_->loading_);
    update();
  }

  PlayBadge* badge() const { return badge_; }
  NetImageView* cover() const { return cover_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Acts on the press, not the release. tapCover() itself checks whether the card is ready.
    if (event->button() == Qt::LeftButton) card_->tapCover();
  }

 private:
  MusicPlayerCard* card_;
  QRect coverRect_;
  CoverFace* face_ = nullptr;
  SpinningView* turning_ = nullptr;
  SpinningView* glyph_ = nullptr;
  SpinningView* spinner_ = nullptr;
  PlayBadge* badge_ = nullptr;
  NetImageView* cover_ = nullptr;
};

// The order matters: buildUi() hands durationMs_ to the scope, the observers set up by
// initAudioPlayer() use the widgets, and createCutdown() does nothing unless updateStatus() has
// already found the work to be generating.
MusicPlayerCard::MusicPlayerCard(const MusicWorksInfo& info, std::shared_ptr<AudioPlayer> player,
                                 MusicPlayerCardSizes sizes, QWidget* parent)
    : QWidget(parent), info_(info), player_(std::move(player)), sizes_(sizes) {
  durationMs_ = durationOf(info_.music_duration);
  log("PC initState ", info_.title);
  buildUi();
  initAudioPlayer();
  updateStatus();
  createCutdown();
  // updateStatus() renders only on a change, and status_ starts as ready, so a finished work gets
  // its first render here.
  render();
  // A finished work plays as soon as its card is made.
  if (status_ == MusicCardStatus::ready) play();
}

MusicPlayerCard::~MusicPlayerCard() { dispose(); }

QWidget* MusicPlayerCard::coverArea() const { return coverArea_; }

void MusicPlayerCard::dispose() {
  // Makes a second call harmless, so the destructor can follow an explicit dispose().
  if (disposed_) return;
  // Set before anything is released, so that a callback or coroutine that still runs afterwards
  // sees it and returns early.
  disposed_ = true;
  countdown_.release();
  retry_.release();
  panelDelay_.release();
  listeners_.release();
  loading_ = false;
  if (player_) stopAndDispose(player_);
}

void MusicPlayerCard::buildUi() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(int(su(20)));
  notice_ = new QLabel(this);
  notice_->setWordWrap(true);
  notice_->setTextFormat(Qt::PlainText);
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setContentsMargins(int(su(20)), int(su(16)), int(su(20)), int(su(16)));
  // Without this Qt does not fill a child widget from its palette, and the Window colour that
  // render() sets would not show.
  notice_->setAutoFillBackground(true);
  column->addWidget(notice_);

  box_ = new QWidget(this);
  auto* boxColumn = new QVBoxLayout(box_);
  boxColumn->setContentsMargins(int(su(24)), int(su(24)), int(su(24)), int(su(24)));
  boxColumn->setSpacing(int(su(16)));
  auto* row = new QHBoxLayout();
  row->setSpacing(int(su(24)));
  // The constructor needs the card for its back pointer and makes it the parent as well; the area
  // then moves into box_, where its layout row lives. The back pointer stays valid, because box_
  // is a child of the card.
  coverArea_ = new CoverArea(this);
  coverArea_->setParent(box_);
  row->addWidget(coverArea_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(int(su(12)));
  // Back-end texts: painted as plain text, two lines at most.
  title_ = new ThemedText(QString(), colorBodyText, std::max(1.0, std::round(sizes_.titleFontSize)), QFont::Medium, box_);
  title_->setAlignment(Qt::AlignLeft);
  title_->setMaxLines(2);
  tag_ = new QLabel(tr_("chat_generate_by_ai_tag"), box_);
  QFont small;
  // Scaling can round a small size down to 0, which Qt rejects as a pixel size, so at least 1 is
  // kept.
  small.setPixelSize(std::max(1, int(sp(20))));
  tag_->setFont(small);
  tag_->setContentsMargins(int(su(8)), int(su(2)), int(su(8)), int(su(2)));
  tag_->setStyleSheet(QStringLiteral("QLabel { border: 1px solid #BBBBBB; border-radius: 3px; color: #999999; }"));
  desc_ = new ThemedText(QString(), colorCardGrey, std::max(1.0, double(int(sp(24)))), QFont::Normal, box_);
  desc_->setAlignment(Qt::AlignLeft);
  desc_->setMaxLines(2);
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(int(su(12)));
  tag_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  titleRow->addWidget(title_, 0);
  titleRow->addWidget(tag_, 0, Qt::AlignVCenter);
  // Takes the spare width, so the tag stays right behind the title instead of moving to the far
  // edge.
  titleRow->addStretch(1);
  texts->addLayout(titleRow);
  texts->addWidget(desc_);
  texts->addStretch(1);
  row->addLayout(texts, 1);
  boxColumn->addLayout(row);

  // Nested from the inside out: the bar sits in the scope, the scope in the panel. openPanel()
  // drives only the panel, while length and player go to the scope.
  bar_ = new AudioProgressBar();
  bar_->setColor(kPrimaryColor);
  scope_ = new AudioPlayerScope(bar_);
  scope_->setDurationMs(durationMs_);
  panel_ = new AnimatedPanel(scope_, box_);
  boxColumn->addWidget(panel_);
  column->addWidget(box_);
  scope_->setPlayer(player_);
}

// Observers are tied to listeners_. The player may hold another song, so each callback checks
// isCurrentSource() before it takes a value as its own.
void MusicPlayerCard::initAudioPlayer() {
  if (!player_) return;
  if (isCurrentSource()) {
    // Built again over a player that already holds this song.
    playing_ = player_->state().get() == PlayerState::playing;
    if (playing_) {
      appClock().after(kPanelOpenDelayMs, panelDelay_, [this] {
        if (!disposed_) openPanel(true);
      });
    }
  }
  player_->state().observe(listeners_, [this] {
    if (disposed_) return;
    const PlayerState state = player_->state().get();
    if (isCurrentSource()) {
      log("PC payState: ", playerStateName(state), " ", info_.title);
      playing_ = state == PlayerState::playing;
    } else {
      playing_ = false;
    }
    // A state change overrules the delayed opening: if the song stops within the first 300 ms, the
    // pending timer must not open the panel afterwards.
    panelDelay_.release();
    openPanel(playing_);
    render();
  });
  player_->positionMs().observe(listeners_, [this] {
    if (disposed_ || !isCurrentSource()) return;
    bar_->updateProgress(player_->positionMs().get(), durationMs_);
  });
  player_->onError(listeners_, [this](const QString& message) {
    if (disposed_) return;
    log("PC player error ", message);
    // While this card loads, the player may not yet report its address as the source, so loading_
    // also counts as a reason to take the error. Errors of another song are ignored.
    if (!loading_ && !isCurrentSource()) return;
    loading_ = false;
    render();
    showToast(tr_("global_network_error"));
  });
}

bool MusicPlayerCard::isCurrentSource() const {
  // The test for an empty source keeps a player without a song from matching a work without a
  // music_url.
  return player_ && !player_->source().isEmpty() && player_->source() == info_.music_url;
}

void MusicPlayerCard::updateStatus() {
  MusicCardStatus next = MusicCardStatus::unavailable;
  // Done alone is not enough: without an address to play, the work counts as unavailable. A status
  // that is neither done nor unfinished leaves the default, unavailable.
  if (info_.status == QLatin1String(works_status::kDone))
    next = info_.music_url.isEmpty() ? MusicCardStatus::unavailable : MusicCardStatus::ready;
  else if (works_status::isUnfinished(info_.status))
    next = MusicCardStatus::generating;
  if (next == status_) return;
  status_ = next;
  render();
}

QString MusicPlayerCard::noticeText() const {
  if (status_ == MusicCardStatus::generating) return countdownText_.get();
  if (status_ == MusicCardStatus::unavailable)
    return info_.status_desc.isEmpty() ? tr_("aimusic_create_error") : info_.status_desc;
  return QString();
}

void MusicPlayerCard::render() {
  // notice_ is null until buildUi() has run, so it stands for all the widgets used below.
  if (!notice_) return;
  notice_->setVisible(status_ != MusicCardStatus::ready);
  notice_->setText(noticeText());
  followThemeColour(notice_, QPalette::Window, colorNoticeFill);
  followThemeColour(notice_, QPalette::WindowText, colorBodyText);
  title_->setText(info_.title);
  title_->setVisible(!info_.title.isEmpty());
  // A work without a description shows its creation time instead.
  desc_->setText(info_.desc.isEmpty() ? info_.create_time : info_.desc);
  coverArea_->setCursor(status_ == MusicCardStatus::ready ? Qt::PointingHandCursor : Qt::ArrowCursor);
  coverArea_->render();
  update();
}

void MusicPlayerCard::openPanel(bool open) {
  // Player states can repeat, for example paused after stopped; the flag keeps the panel from
  // running its closing animation twice.
  if (open == panelOpen_) return;
  panelOpen_ = open;
  if (open)
    panel_->start();
  else
    panel_->replay();
}

void MusicPlayerCard::tapCover() {
  if (disposed_ || status_ != MusicCardStatus::ready) return;
  // playing_ follows what the player reports, not earlier taps, so the choice matches the real
  // state even when the song ended by itself.
  if (playing_)
    stop();
  else
    play();
}

// Loads the song if the player does not hold it yet, then resumes. When the source already
// matches, the whole loading part is skipped and the song goes on without a new request.
Task<> MusicPlayerCard::play() {
  QPointer<MusicPlayerCard> self(this);
  // A local copy keeps the player alive across the waits, even if the card and its member go.
  std::shared_ptr<AudioPlayer> player = player_;
  if (!player || disposed_) co_return;
  const QString url = info_.music_url;
  log("PC play 1 ", addressForLog(url));
  if (!isCurrentSource()) {
    loading_ = true;
    render();
    Task<bool> set = player->setSourceUrl(url);
    const bool ok = co_await set;
    // The order counts: disposed_ is a member and may be read only once self has shown that the
    // card still exists.
    if (!self || disposed_) co_return;
    if (!ok) {
      // Left ready: the player forgets the source, so a later tap sets it again.
      player->release();
      loading_ = false;
      render();
      log("PC play source refused ", addressForLog(url));
      showToast(tr_("global_network_error"));
      co_return;
    }
    if (durationMs_ < 1) {
      Task<std::optional<qint64>> read = player->getDuration();
      const std::optional<qint64> length = co_await read;
      if (!self || disposed_) co_return;
      // An unknown or zero length becomes one second, so the progress bar never divides by or
      // shows a total of 0.
      durationMs_ = length && *length > 0 ? *length : 1000;
      scope_->setDurationMs(durationMs_);
    }
    loading_ = false;
    render();
  }
  log("PC play 2 ", addressForLog(url));
  Task<> resume = player->resume();
  co_await resume;
}

// Changes no member itself: the state observer sets playing_, closes the panel and renders once
// the player reports the stop. After the wait the card is not touched, so no check of it is
// needed.
Task<> MusicPlayerCard::stop() {
  std::shared_ptr<AudioPlayer> player = player_;
  if (!player) co_return;
  Task<> stopping = player->stop();
  co_await stopping;
}

double MusicPlayerCard::updateCountdownText() {
  double remaining = endTime_ - worksNow();
  // Past the end, and before a poll has set endTime_, the text stays at 0 minutes and 0 seconds
  // instead of turning negative.
  if (remaining <= 0) remaining = 0;
  // No hours: 3725 s show 62 minutes and 5 seconds.
  QString text = tr_("aimusic_create_creating");
  text.replace(QStringLiteral("####"), QString::number(qint64(remaining / 60)));
  text.replace(QStringLiteral("##2##"), QString::number(qint64(std::fmod(remaining, 60.0))));
  countdownText_.set(text);
  // Writes only the label, so a tick does not need a full render().
  if (notice_ && status_ == MusicCardStatus::generating) notice_->setText(text);
  return remaining;
}

// Also runs from the constructor, where endTime_ is still 0: the first tick then finds the time up
// and sends the full poll that sets the real end.
void MusicPlayerCard::createCutdown() {
  if (disposed_ || status_ != MusicCardStatus::generating) return;
  try {
    // Dropping both timers first means that a new countdown never runs beside an old one or a
    // pending retry.
    countdown_.release();
    retry_.release();
    updateCountdownText();
    ticks_ = 0;
    appClock().every(kTickMs, countdown_, [this] { tick(); });
  } catch (const std::exception& e) {
    log("PC _createCutdown ", QString::fromUtf8(e.what()));
  }
}

void MusicPlayerCard::tick() {
  const double remaining = updateCountdownText();
  ++ticks_;
  if (ticks_ > kQuietPollAfterTicks) {
    fetchData(false);
    ticks_ = 0;
  }
  if (remaining <= 0 && !countdown_.empty()) {
    // Released before the poll, so that the following seconds do not each send another one. A full
    // poll that finds the work still unfinished starts the countdown again.
    countdown_.release();
    fetchData(true);
  }
}

void MusicPlayerCard::scheduleRetry() {
  if (disposed_ || status_ != MusicCardStatus::generating) return;
  // Replaces a retry that is already waiting, so at most one is pending.
  retry_.release();
  log("PC retry in ", kRetrySeconds, "s");
  appClock().after(kRetrySeconds * 1000, retry_, [this] { fetchData(true); });
}

// Both kinds of poll refresh info_ and the status. A quiet one leaves the countdown alone and
// ignores its own failure, because the ticks go on; a full one comes when the ticks have stopped,
// so it must restart them or schedule a retry.
Task<> MusicPlayerCard::fetchData(bool full) {
  QPointer<MusicPlayerCard> self(this);
  if (disposed_ || info_.works_id.isEmpty()) co_return;
  QJsonObject body;
  body.insert(QStringLiteral("works_id"), info_.works_id);
  body.insert(QStringLiteral("detail_id"), info_.detail_id);
  const QString path = kPollPath;
  ++pollsInFlight_;
  const ApiResult answer = co_await DioApi::instance()->request(path, body);
  // A card that went meanwhile neither shows nor restarts anything.
  if (!self) co_return;
  // Counted down before the disposed_ test, so the number stays right for a card that is disposed
  // but not yet destroyed.
  --pollsInFlight_;
  if (disposed_) co_return;
  // Qt turns a value of the wrong type into an empty object, so a malformed answer ends up in the
  // failure branch below.
  const QJsonValue infoValue = answer.data.toObject().value(QStringLiteral("info"));
  if (!answer.success || !infoValue.isObject()) {
    if (answer.success) log("PC _fetchData error info ", infoValue.toVariant().toString());
    if (full) scheduleRetry();
    co_return;
  }
  // Parsed into a separate record, so that an exception leaves info_ as it was.
  MusicWorksInfo fresh;
  try {
    fresh = MusicWorksInfo::fromJson(infoValue.toObject());
  } catch (const std::exception& e) {
    log("PC _fetchData error ", QString::fromUtf8(e.what()));
    if (full) scheduleRetry();
    co_return;
  }
  // Saved before info_ is replaced, since the choice of the end time below compares old and new.
  const QString oldWaiting = info_.waiting_time;
  const double oldEnd = info_.waiting_end_time;
  info_ = std::move(fresh);
  updateStatus();
  // Done or failed: both timers end here. Nothing in this branch starts playback.
  if (status_ != MusicCardStatus::generating) {
    countdown_.release();
    retry_.release();
    countdownText_.set(QString());
    render();
    co_return;
  }
  if (full) {
    // A changed waiting_time, or no earlier end time, starts a new wait from now: "90" puts the
    // end 90 seconds after worksNow(). Otherwise the earlier end stands, so polling again does not
    // push it back.
    if (info_.waiting_time != oldWaiting || oldEnd == 0) {
      const std::optional<qint64> seconds = wholeNumber(info_.waiting_time);
      if (!seconds) {
        log("PC _fetchData error waiting_time ", info_.waiting_time);
        scheduleRetry();
        render();
        co_return;
      }
      endTime_ = double(*seconds) + worksNow();
    } else {
      endTime_ = oldEnd;
    }
    createCutdown();
  }
  render();
}

void MusicPlayerCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(colorCard));
  // Only the box gets the card background; the notice above it fills its own.
  p.drawRoundedRect(QRectF(box_->geometry()), su(20), su(20));
}
