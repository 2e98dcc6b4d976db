/*
 * Shows one dubbing audio as a row and passes the user's taps back through callbacks; it plays
 * nothing itself. The page pushes audio, loaded id and player status in through set(), which
 * stores what differs and calls render() to refill the labels, picture and chip. The cover and its
 * control keep no state of their own: they paint from the tile's fields, with mark() turning
 * loaded id and status into the sign to show. The free functions at the top turn an audio's type,
 * duration and creation time into label, colour and text.
 */
#include "app/features/talking_head/dubbing_audio_tile.h"

#include <QtCore/QDateTime>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

#include "app/core/date_format.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/oral_page_parts.h"
#include "app/features/talking_head/sheet_parts.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/state/events.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/layout/visibility_detector.h"
#include "app/widgets/media/net_image_view.h"

namespace {

constexpr double kTileCover = 120;  // design units
constexpr ColorPair kTileMuted{argb(0xFF888888), argb(0xFF8A8A8A)};
constexpr QColor kTileControlFill(0, 0, 0, 77);  // 30 % black

QColor tileTint(QColor c, double opacity) {
  c.setAlphaF(opacity);
  return c;
}

// The text has the full colour and the background the same colour at alpha 38 of 255, about 15 %,
// which matches the 0.15 tint of the cover.
QString tileChipStyle(const QColor& color) {
  return QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,38); border-radius: %5px; padding: %6px %7px; }")
      .arg(color.name())
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(suRounded(8))
      .arg(suRounded(2))
      .arg(suRounded(10));
}

// The kind's own drawing inside the tinted square.
void paintKindPicture(QPainter& p, const QRectF& box, const QString& type, const QColor& color) {
  // Recording and clone share the microphone; a clone gets an arc beside it as well. Qt counts arc
  // angles in sixteenths of a degree from three o'clock, so this one runs from -40 to +40 degrees,
  // on the right of the box.
  if (type == DubbingType::recording.key() || type == DubbingType::clone.key()) {
    sheetart::microphone(p, box, color);
    if (type == DubbingType::clone.key()) {
      p.setPen(QPen(color, std::max(1.5, box.width() * 0.06), Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      p.drawArc(box.adjusted(-box.width() * 0.25, 0, box.width() * 0.25, 0), -40 * 16, 80 * 16);
    }
    return;
  }
  if (type == DubbingType::extract.key()) {
    // A film strip over the middle 70 % of the box's height.
    const QRectF film = box.adjusted(0, box.height() * 0.15, 0, -box.height() * 0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(film, film.width() * 0.1, film.width() * 0.1);
    p.setBrush(Qt::white);
    const double hole = film.height() * 0.14;
    // The left edges of the holes fall at 0.12, 0.34, 0.56 and 0.78 of the width. Both rows stay
    // half a hole away from the strip's edge, hence 0.5 at the top and 1.5 (margin plus the hole
    // itself) at the bottom.
    for (int i = 0; i < 4; ++i) {
      const double x = film.left() + film.width() * (0.12 + 0.22 * i);
      p.drawRect(QRectF(x, film.top() + hole * 0.5, hole, hole));
      p.drawRect(QRectF(x, film.bottom() - hole * 1.5, hole, hole));
    }
    return;
  }
  // Every other type ends here, an empty one included, just as dubbingKindOf falls back to its
  // last entry.
  p.setPen(color);
  p.setFont(pixelFont(box.height() * 0.5, QFont::Bold));
  p.drawText(box, Qt::AlignCenter, QStringLiteral("AI"));
}

class TileChangeChip : public QAbstractButton {
 public:
  TileChangeChip() {
    setObjectName(QStringLiteral("dubbing_tile_change"));
    setText(tr_("aivideo_oral_create_speaker_change"));
    setCursor(Qt::PointingHandCursor);
    setFont(pixelFont(sp(24)));
  }
  // Leaves 20 design units on each side of the text and 8 above and below.
  QSize sizeHint() const override {
    const QFontMetrics m(font());
    return {m.horizontalAdvance(text()) + suRounded(40), m.height() + suRounded(16)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tileTint(kPrimaryColor, 0.12));
    // Half a pixel in on each side, so the smoothed edge is not clipped by the widget's border.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(kPrimaryColor);
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

}  // namespace

DubbingKind dubbingKindOf(const QString& type) {
  if (type == DubbingType::clone.key()) return {QStringLiteral("aivideo_oral_remake"), argb(0xFF29C77B)};
  if (type == DubbingType::recording.key()) return {QStringLiteral("aivideo_oral_record"), argb(0xFF9673FF)};
  if (type == DubbingType::extract.key()) return {QStringLiteral("aivideo_oral_extract"), argb(0xFFFBA238)};
  return {QStringLiteral("aivideo_oral_system"), argb(0xFF1973F9)};
}

QString audioDurationText(const QString& duration) {
  bool ok = false;
  double seconds = duration.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(seconds)) seconds = 0;
  const double ms = std::trunc(seconds * 1000);
  // The test is on milliseconds: "0.4" is 400 ms and gives "0秒·", while "0.0004" truncates to 0
  // and gives nothing. The upper bound keeps the value within qint64.
  if (ms <= 0 || ms > 1e15) return QString();
  return QString::number(qint64(ms) / 1000) + QStringLiteral("秒·");
}

QString formatCreateTime(const QString& text) {
  if (text.isEmpty()) return QString();
  // The whole text must match the pattern: "2024-05-01 10:20:00" is rewritten, "2024-05-01" alone
  // comes back unchanged.
  const QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!t.isValid()) return text;
  return formatDatePattern(t, QStringLiteral("yyyy年MM月dd日 HH:mm"));
}

// The square: the voice's picture, or the kind's drawing on its tint.
class DubbingAudioTile::Cover : public QWidget {
 public:
  explicit Cover(DubbingAudioTile* tile) : QWidget(tile), tile_(tile) {
    setObjectName(QStringLiteral("dubbing_tile_cover"));
    setFixedSize(suPx(kTileCover), suPx(kTileCover));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // With a picture address the NetImageView on top fills the square, so nothing is drawn
    // underneath.
    if (!tile_->audio_.voice_avatar.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DubbingKind kind = dubbingKindOf(tile_->audio_.type);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(tileTint(kind.color, 0.15));
    p.drawRoundedRect(r, su(16), su(16));
    // Taking 30 % off each side leaves the middle 40 %: 48 of the cover's 120 units.
    paintKindPicture(p, r.adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3),
                     tile_->audio_.type, kind.color);
  }

 private:
  DubbingAudioTile* tile_;
};

// The play control over the cover: a spinner while this audio loads, else play or pause.
class DubbingAudioTile::Control : public QAbstractButton {
 public:
  // The tile is kept apart from the parent widget, because the control sits inside the cover but
  // asks the tile for its mark.
  explicit Control(DubbingAudioTile* tile) : tile_(tile) {
    setObjectName(QStringLiteral("dubbing_tile_play"));
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const double d = r.width() * 0.5;
    const QRectF disc(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
    const Mark mark = tile_->mark();
    if (mark == Mark::loading) {
      p.setPen(QPen(kTileControlFill, std::max(2.0, su(6)), Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // Starts at twelve o'clock and runs 270 degrees anticlockwise, leaving the upper right
      // quarter open.
      p.drawArc(disc, 90 * 16, 270 * 16);
      return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kTileControlFill);
    p.drawEllipse(disc);
    // 32 units for pause, 40 for play.
    const double sign = su(mark == Mark::pause ? 32 : 40) * 0.6;
    // The sign is centred on the disc at 0.6 of its nominal size: 19.2 units for pause, 24 for
    // play.
    const QRectF s(disc.center().x() - sign / 2, disc.center().y() - sign / 2, sign, sign);
    if (mark == Mark::pause)
      sheetart::pauseSign(p, s, Qt::white);
    else
      sheetart::playSign(p, s, Qt::white);
  }

 private:
  DubbingAudioTile* tile_;
};

DubbingAudioTile::DubbingAudioTile(DubbingAudio audio, bool showChange, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), audio_(std::move(audio)), callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("dubbing_audio_tile"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(suRounded(24), suRounded(20), suRounded(24), suRounded(20));
  row->setSpacing(suRounded(24));
  cover_ = new Cover(this);
  PictureViewOptions o;
  o.fit = BoxFit::cover;
  o.radius = su(16);
  o.errorView = [] { return newBrokenPictureMark(48, argb(0xFFBBBBBB)); };
  avatar_ = new NetImageView(QString(), o, cover_);
  avatar_->setObjectName(QStringLiteral("dubbing_tile_avatar"));
  avatar_->setGeometry(cover_->rect());
  control_ = new Control(this);
  // Joining the cover after the picture stacks the control above it, so it is drawn over the
  // picture and takes the clicks on the whole square.
  control_->setParent(cover_);
  control_->setGeometry(cover_->rect());
  // audio_ is read at the click, not captured here, so after set() the callback gets the current
  // audio. Any callback may be empty.
  connect(control_, &QAbstractButton::clicked, this, [this] {
    if (callbacks_.onPlay) callbacks_.onPlay(audio_);
  });
  row->addWidget(cover_, 0, Qt::AlignTop);

  texts_ = new OralTap([this] {
    if (callbacks_.onChoose) callbacks_.onChoose(audio_);
  });
  texts_->setObjectName(QStringLiteral("dubbing_tile_texts"));
  auto* col = new QVBoxLayout(texts_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(suRounded(10));
  name_ = new QLabel;
  name_->setObjectName(QStringLiteral("dubbing_tile_name"));
  name_->setTextFormat(Qt::PlainText);  // names come from the back end
  name_->setWordWrap(true);
  name_->setFont(pixelFont(sp(30), QFont::Bold));
  // Room for two lines and 2 pixels to spare; a longer name is cut off there instead of stretching
  // the row.
  name_->setMaximumHeight(QFontMetrics(name_->font()).lineSpacing() * 2 + 2);
  col->addWidget(name_);
  kind_ = new QLabel;
  kind_->setObjectName(QStringLiteral("dubbing_tile_kind"));
  kind_->setFont(pixelFont(sp(22)));
  col->addWidget(kind_, 0, Qt::AlignLeft);
  line_ = new QLabel;
  line_->setObjectName(QStringLiteral("dubbing_tile_line"));
  line_->setTextFormat(Qt::PlainText);
  line_->setWordWrap(true);
  line_->setFont(pixelFont(sp(22)));
  line_->setMaximumHeight(QFontMetrics(line_->font()).lineSpacing() * 2 + 2);
  col->addWidget(line_);
  col->addStretch(1);
  row->addWidget(texts_, 1);
  // Without the chip change_ stays null, and so does what changeChip() returns.
  if (showChange) {
    change_ = new TileChangeChip;
    connect(change_, &QAbstractButton::clicked, this, [this] {
      if (callbacks_.onChange) callbacks_.onChange(audio_);
    });
    row->addWidget(change_, 0, Qt::AlignVCenter);
  }
  new VisibilityDetector(name_, [this](double f) { reportVisibility(f); });
  render();
}

void DubbingAudioTile::reportVisibility(double fraction) {
  log("audio visibleFraction ", fraction);
  // Runs on each report at or below the limit (0.2 counts, 0.21 does not), whether or not this
  // tile's audio is the loaded one, so onHidden has to bear repeated calls.
  if (fraction <= kHiddenFraction && callbacks_.onHidden) callbacks_.onHidden();
}

DubbingAudioTile::Mark DubbingAudioTile::mark() const {
  // The status belongs to the page's single player, so it only counts for the tile whose audio is
  // loaded: with "7" loaded and playing, the tile of "9" still shows play.
  if (loadedId_ != audio_.audio_id) return Mark::play;
  if (status_ == VoicePlayStatus::loading) return Mark::loading;
  return status_ == VoicePlayStatus::playing ? Mark::pause : Mark::play;
}

// Compares the three values separately but renders once at most, so a page may call this with
// unchanged values at little cost.
void DubbingAudioTile::set(const DubbingAudio& audio, const QString& loadedId, VoicePlayStatus status) {
  log("didUpdateWidget playStatus: ", int(status));
  bool changed = false;
  if (audio.audio_id != audio_.audio_id || audio != audio_) {
    audio_ = audio;
    changed = true;
  }
  if (loadedId != loadedId_) {
    loadedId_ = loadedId;
    changed = true;
  }
  if (status != status_) {
    status_ = status;
    changed = true;
  }
  if (changed) render();
}

void DubbingAudioTile::setSelectedId(const QString& id) {
  if (id == selectedId_) return;
  selectedId_ = id;
  update();
}

void DubbingAudioTile::render() {
  // The flag keeps this to one subscription: the handler calls render() itself, and without it
  // each theme change would add another handler.
  if (!themeFollowed_) {
    // The texts' colours are set here: set again when the theme changes.
    themeFollowed_ = true;
    appEventBus().on<ThemeModeEvent>(this, [this](const ThemeModeEvent&) { render(); });
  }
  const DubbingKind kind = dubbingKindOf(audio_.type);
  // Hiding the empty picture view uncovers the kind's drawing on the cover.
  avatar_->setVisible(!audio_.voice_avatar.isEmpty());
  avatar_->setUrl(audio_.voice_avatar);
  name_->setText(audio_.audio_name);
  followThemeColour(name_, QPalette::WindowText, colorBodyText);
  kind_->setText(tr_(kind.labelKey));
  kind_->setStyleSheet(tileChipStyle(kind.color));
  // The "·" comes with the duration, so a line without a duration starts directly with the date.
  line_->setText(audioDurationText(audio_.audio_duration) + formatCreateTime(audio_.create_time));
  followThemeColour(line_, QPalette::WindowText, kTileMuted);
  // Neither of these is told about changed fields, so both need a repaint request here.
  cover_->update();
  control_->update();
}

QAbstractButton* DubbingAudioTile::playControl() const { return control_; }
