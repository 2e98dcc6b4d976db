/*
 * Shows a voice recording with a playable cover, a progress bar and, when a file label is given,
 * an editable name, and ends in save or cancel. Taps on the cover start or pause the player; the
 * player's state and position come back through observers that redraw the cover and move the bar.
 * The loading, playing and closed flags tie the asynchronous steps together: code resuming after a
 * wait checks that the sheet still exists and is open before touching it. The edited record is
 * shared with whoever opened the sheet, and a successful save returns a copy of it as the sheet's
 * result.
 */
#include "app/features/talking_head/audio_edit_sheet.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/sheet_parts.h"
#include "app/media/audio_player_client.h"
#include "app/media/local_file.h"
#include "app/media/media_source.h"
#include "app/media/temp_folder.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/audio_progress_bar.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "app/widgets/text/typed_limit.h"

namespace {

constexpr QColor kCoverGreen = argb(0xFFD1FAD9);
constexpr ColorPair kEditDesc{argb(0xFF666666), argb(0xFFAAAAAA)};
constexpr ColorPair kFieldFill{argb(0xFFF5F6F8), argb(0xFF333333)};

// The name as the field keeps it: one line of at most 20 UTF-16 units, never half a pair.
QString editedName(QString text) {
  text = withoutLineBreaks(std::move(text));
  // The cut may land below the limit: when a surrogate pair would straddle units 20 and 21, the
  // whole pair goes and 19 units stay.
  text.truncate(wholeCharacterEnd(text, AudioEditSheet::kMaxNameLength));
  return text;
}

}  // namespace

// The prefix selects a family of translation keys, so "abc" reads "abc_edit_desc" and so on.
// Leaving fileLabel empty is what later drops the name field from the sheet.
AudioEditTexts AudioEditTexts::of(const QString& prefix, bool withFile) {
  AudioEditTexts t;
  t.description = tr_(prefix + QStringLiteral("_edit_desc"));
  if (withFile) t.fileLabel = tr_(prefix + QStringLiteral("_edit_file"));
  t.saveCaption = tr_(prefix + QStringLiteral("_edit_btn_save"));
  t.cancelCaption = tr_(prefix + QStringLiteral("_edit_btn_cancel"));
  return t;
}

// The local file wins over the address, but only when it lies in the app's temp folder; any other
// path falls through to the address. With neither usable, the default source makes play end
// without sound.
AudioEditSource audioEditSource(const DubbingAudio& audio) {
  if (!audio.audio_path.isEmpty() && isInsideAppTempDir(audio.audio_path))
    return {AudioEditSource::file, audio.audio_path};
  if (isWebAddress(audio.audio_url)) return {AudioEditSource::url, audio.audio_url};
  return {};
}

// The square cover with the play sign over it; a tap anywhere toggles playback.
class AudioEditSheet::Cover : public QWidget {
 public:
  Cover(AudioEditSheet* sheet, const QString& avatar) : QWidget(sheet), sheet_(sheet) {
    setObjectName(QStringLiteral("audio_cover"));
    setFixedSize(suRounded(140), suRounded(140));
    setCursor(Qt::PointingHandCursor);
    if (!avatar.isEmpty()) {
      PictureViewOptions o;
      o.fit = BoxFit::cover;
      o.radius = su(16);
      // Wider than the play disc, so it reads as the picture's wait, not the audio's.
      o.placeholder = [] { return newPictureLoadingMark(kPictureMarkUnits); };
      picture_ = new NetImageView(avatar, o, this);
      picture_->setGeometry(rect());
      // Taps must pass through the picture to reach the cover's own mouse handler.
      picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Created after the picture, so it is stacked above it and its disc stays visible.
    sign_ = new Sign(this);
    sign_->setGeometry(rect());
  }
  bool hasPicture() const { return picture_ != nullptr; }
  PictureView* picture() const { return picture_; }
  QWidget* loadingMark() const { return loadingMark_; }
  // The turning mark lives only while the source loads, so nothing turns once it has.
  void refresh() {
    // Both branches compare the wanted state with the existing mark, so repeated calls neither
    // stack marks nor delete one twice.
    if (sheet_->isLoading() && !loadingMark_) {
      loadingMark_ = newPictureLoadingMark(kLoadingMarkUnits, QColor(0, 0, 0, 77));
      loadingMark_->setParent(this);
      loadingMark_->setObjectName(QStringLiteral("audio_cover_loading"));
      loadingMark_->setGeometry(rect());
      // A child added to an already visible parent stays hidden until it is shown explicitly.
      loadingMark_->show();
    } else if (!sheet_->isLoading() && loadingMark_) {
      delete loadingMark_;
      loadingMark_ = nullptr;
    }
    sign_->update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The drawn microphone stands in only when the record has no avatar. Its inset is 12 percent a
    // side, so a cover 100 pixels wide leaves 76 for the drawing.
    if (picture_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kCoverGreen);
    p.drawRoundedRect(QRectF(rect()), su(16), su(16));
    sheetart::microphone(p, QRectF(rect()).adjusted(width() * 0.12, height() * 0.12, -width() * 0.12, -height() * 0.12),
                         accentGreenColor);
  }
  void mouseReleaseEvent(QMouseEvent*) override { sheet_->togglePlay(); }

 private:
  class Sign : public QWidget {
   public:
    explicit Sign(Cover* cover) : QWidget(cover), cover_(cover) { setAttribute(Qt::WA_TransparentForMouseEvents); }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      const QPointF c = QRectF(rect()).center();
      const double r = su(34);
      const AudioEditSheet* sheet = cover_->sheet_;
      if (sheet->isLoading()) return;  // the turning mark shows instead
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 89));
      p.drawEllipse(c, r, r);
      if (sheet->isPlaying())
        sheetart::pauseSign(p, QRectF(c.x() - su(16), c.y() - su(16), su(32), su(32)), Qt::white);
      else
        sheetart::playSign(p, QRectF(c.x() - su(18), c.y() - su(20), su(40), su(40)), Qt::white);
    }

   private:
    Cover* cover_;
  };
  static constexpr double kLoadingMarkUnits = 68;
  static constexpr double kPictureMarkUnits = 110;
  AudioEditSheet* sheet_;
  NetImageView* picture_ = nullptr;
  Sign* sign_ = nullptr;
  QWidget* loadingMark_ = nullptr;
};

// A null audio becomes an empty record and a null player a new one, so the code below uses both
// without checks. A player passed in is shared with the caller, yet this sheet stops and releases
// it on destruction if it has a source.
AudioEditSheet::AudioEditSheet(std::shared_ptr<DubbingAudio> audio, AudioEditTexts texts, Save save,
                               std::shared_ptr<AudioPlayer> player, QWidget* parent)
    : QWidget(parent),
      audio_(audio ? std::move(audio) : std::make_shared<DubbingAudio>()),
      texts_(std::move(texts)),
      save_(std::move(save)),
      player_(player ? std::move(player) : std::make_shared<AudioPlayer>()) {
  setObjectName(QStringLiteral("audio_edit_sheet"));
  bool isNumber = false;
  const double seconds = audio_->audio_duration.trimmed().toDouble(&isNumber);
  // Zero means the length is unknown and has to be asked of the player on the first play. Whole
  // seconds are kept: "12.9" gives 12000, while "0.5", "abc", "inf" and negative texts give 0.
  durationMs_ = isNumber && std::isfinite(seconds) && seconds > 0 ? qint64(std::trunc(seconds)) * 1000 : 0;
  log("PC initState duration: ", QString::number(durationMs_ / 1000));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, suRounded(8), 0, suRounded(32));
  column->setSpacing(suRounded(28));
  auto* desc = new ThemedText(texts_.description, kEditDesc, sp(28), QFont::Normal, this);
  desc->setObjectName(QStringLiteral("edit_desc"));
  desc->setAlignment(Qt::AlignLeft);
  column->addWidget(desc);

  auto* row = new QHBoxLayout;
  row->setSpacing(suRounded(24));
  cover_ = new Cover(this, audio_->voice_avatar);
  row->addWidget(cover_, 0, Qt::AlignVCenter);
  bar_ = new AudioProgressBar;
  bar_->setObjectName(QStringLiteral("edit_progress"));
  scope_ = new AudioPlayerScope(bar_, this);
  scope_->setPlayer(player_);
  scope_->setDurationMs(durationMs_);
  row->addWidget(scope_, 1, Qt::AlignVCenter);
  column->addLayout(row);

  // Without a label there is no field and no counter, and the record's name stays as it came.
  if (texts_.fileLabel) {
    auto* label = new ThemedText(*texts_.fileLabel, colorBodyText, sp(28), QFont::DemiBold, this);
    label->setAlignment(Qt::AlignLeft);
    column->addWidget(label);
    auto* field = new QWidget(this);
    field->setObjectName(QStringLiteral("name_box"));
    field->setAutoFillBackground(true);
    followThemeColour(field, QPalette::Window, kFieldFill);
    auto* fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(suRounded(24), suRounded(16), suRounded(24), suRounded(16));
    name_ = new QLineEdit(field);
    name_->setObjectName(QStringLiteral("name_field"));
    name_->setFrame(false);
    name_->setPlaceholderText(*texts_.fileLabel);
    QFont f = name_->font();
    // Qt rejects pixel sizes of zero or less, so a very small scale is held at 1.
    f.setPixelSize(std::max(1, int(sp(28))));
    name_->setFont(f);
    QPalette np = name_->palette();
    np.setColor(QPalette::Base, pickThemeColor(kFieldFill));
    np.setColor(QPalette::Text, pickThemeColor(colorBodyText));
    name_->setPalette(np);
    // Set before the signals are connected, so a stored name shortened here is not written back to
    // the record until the text is edited.
    name_->setText(editedName(audio_->audio_name));
    counter_ = new QLabel(field);
    counter_->setObjectName(QStringLiteral("name_counter"));
    counter_->setFont(f);
    QPalette cp = counter_->palette();
    cp.setColor(QPalette::WindowText, captionGreyColor);
    counter_->setPalette(cp);
    fieldRow->addWidget(name_, 1);
    fieldRow->addWidget(counter_);
    column->addWidget(field);
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& t) { onNameChanged(t); });
    connect(name_, &QLineEdit::returnPressed, this, [this] { onNameChanged(name_->text()); });
    // The first text raised no connected signal, so the counter needs its starting value here.
    counter_->setText(LengthCount{int(name_->text().size()), kMaxNameLength}.text());
  }

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(suRounded(24));
  cancel_button_ = new SheetButton(texts_.cancelCaption, accentGreenColor, 88, this);
  cancel_button_->setObjectName(QStringLiteral("edit_cancel"));
  save_button_ = new SheetButton(texts_.saveCaption, kPrimaryColor, 88, this);
  save_button_->setObjectName(QStringLiteral("edit_save"));
  buttons->addWidget(cancel_button_, 1);
  buttons->addWidget(save_button_, 1);
  column->addLayout(buttons);
  connect(cancel_button_, &QAbstractButton::clicked, this, [this] { cancel(); });
  connect(save_button_, &QAbstractButton::clicked, this, [this] { this->save(); });

  // The observers are bound to alive_, which the destructor releases, so they cannot fire into a
  // destroyed sheet.
  player_->state().observe(alive_, [this] {
    log("PC payState: ", playerStateName(player_->state().get()), " ", audio_->audio_name);
    // Stopping the player while closing can still report a state; the cover is then left alone.
    if (closed_) return;
    playing_ = player_->state().get() == PlayerState::playing;
    render();
  });
  player_->positionMs().observe(alive_, [this] {
    // A position means nothing on the bar without a length, so updates are dropped until one is
    // known.
    if (durationMs_ >= 1) bar_->updateProgress(player_->positionMs().get(), durationMs_);
  });
  // The length is read when the timer fires, so one learned in the meantime is used.
  appClock().after(kProgressResetMs, alive_, [this] { bar_->updateProgress(0, durationMs_); });
}

AudioEditSheet::~AudioEditSheet() {
  // The flag and the observers go first, so state changes caused by the stop below no longer reach
  // the widgets being torn down.
  closed_ = true;
  alive_.release();
  if (!player_->source().isEmpty()) {
    // Not waited for: the player outlives the sheet until the plugin has let go.
    auto player = player_;
    // The player comes in as a parameter, not a capture: the coroutine's frame owns its
    // parameters, while captures would die with the temporary lambda at the first suspension.
    [](std::shared_ptr<AudioPlayer> p) -> Task<> {
      co_await p->stop();
      co_await p->release();
    }(player);
  }
}

void AudioEditSheet::togglePlay() {
  // Taps during loading are ignored, which keeps a second play from starting over the first.
  if (loading_) return;
  if (playing_) {
    player_->pause();
    return;
  }
  play();
}

// Sets the source, settles the length if it is still unknown, then starts the sound. A tap after a
// pause takes this path too and sets the source again before resuming.
Task<> AudioEditSheet::play() {
  QPointer<AudioEditSheet> self(this);
  // The local copy keeps the player alive across the waits even if the sheet is destroyed
  // meanwhile.
  std::shared_ptr<AudioPlayer> player = player_;
  loading_ = true;
  render();
  const AudioEditSource source = audioEditSource(*audio_);
  bool ok = false;
  if (source.kind == AudioEditSource::file) ok = co_await player->setSourceDeviceFile(LocalFile::own(source.text));
  else if (source.kind == AudioEditSource::url) ok = co_await player->setSourceUrl(source.text);
  else log("PC play no source");
  // The sheet may have been destroyed or closed during the wait; self is tested first because
  // closed_ is a member.
  if (!self || closed_) co_return;
  log("PC play duration 1: ", QString::number(durationMs_));
  if (ok && durationMs_ < 1) {
    const std::optional<qint64> asked = co_await player->getDuration();
    if (!self || closed_) co_return;
    // An answer of 7500 is kept to the millisecond; no answer, or one of 0 or less, falls back to
    // the placeholder length.
    durationMs_ = asked && *asked > 0 ? *asked : kUnknownDurationMs;
    scope_->setDurationMs(durationMs_);
    log("PC play duration 2: ", QString::number(durationMs_));
  }
  // Reached on failure as well, so the play sign returns and the user can tap again.
  loading_ = false;
  render();
  // No member is touched after this wait, so it needs no further check on the sheet.
  if (ok) co_await player->resume();
}

void AudioEditSheet::cancel() {
  if (closed_) return;
  // Set before the stop and the close, so a second tap or a save still waiting for its answer
  // cannot close the sheet again.
  closed_ = true;
  if (!player_->source().isEmpty()) player_->stop();
  MiSheet::close(this, QVariant());
}

// Runs the caller's save and closes only when it reports success. The guard turns away further
// taps while one save is pending.
Task<> AudioEditSheet::save() {
  if (closed_ || !save_) co_return;
  ActionGuard::Hold hold = saving_.tryStart();
  if (!hold) co_return;
  QPointer<AudioEditSheet> self(this);
  std::shared_ptr<DubbingAudio> audio = audio_;
  const bool ok = co_await save_(audio);
  if (!self) co_return;
  // After a failed save the sheet stays open, and freeing the guard lets the button work again.
  hold.release();
  if (!ok || closed_) co_return;
  closed_ = true;
  if (!player_->source().isEmpty()) player_->stop();
  MiSheet::close(this, QVariant::fromValue(*audio));
}

// Text that breaks the limits is replaced, which re-enters this method through textChanged. Typing
// 25 plain letters sets the first 20; the second call finds them unchanged, stores them and shows
// their count.
void AudioEditSheet::onNameChanged(const QString& text) {
  const QString name = editedName(text);
  if (name != text) {
    name_->setText(name);  // comes back here with the kept text
    return;
  }
  // Written straight into the shared record, so the new name is there before save is pressed.
  audio_->audio_name = name;
  // The count is in UTF-16 units, so an emoji outside the basic plane adds two.
  counter_->setText(LengthCount{int(name.size()), kMaxNameLength}.text());
}

// Only the cover depends on the loading and playing flags; the bar is fed by the position
// observer.
void AudioEditSheet::render() { cover_->refresh(); }

QWidget* AudioEditSheet::cover() const { return cover_; }
QWidget* AudioEditSheet::loadingMark() const { return cover_->loadingMark(); }
PictureView* AudioEditSheet::coverPicture() const { return cover_->picture(); }

QSize AudioEditSheet::sizeHint() const {
  // The height follows the content, so a sheet without the name field comes out shorter.
  return QSize(suRounded(670), layout() ? layout()->sizeHint().height() : suRounded(500));
}

Task<std::optional<DubbingAudio>> showAudioEditSheet(AudioEditSheet* sheet, QString title) {
  const QVariant r = co_await MiSheet::show(sheet, fixedSheetOptions(title));
  // Cancel closes with an empty variant, which becomes nullopt here, whereas a successful save
  // yields the edited record.
  if (!r.canConvert<DubbingAudio>() || !r.isValid()) co_return std::nullopt;
  co_return r.value<DubbingAudio>();
}
