/*
 * Builds the sheet's widgets once and then updates them from RecordSheetState. Clicks go to the
 * state, the state calls back into render(), and render() copies phase, sample, countdown and
 * elapsed time into the widgets. Two Slide slots follow the same phase, so the header and the
 * bottom area move together. The sheet ends through MiSheet::close, with an empty value from the
 * close cross or the final audio from closeWith(), and showRecordSheet() turns that value into its
 * result.
 */
#include "app/features/talking_head/record_sheet.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/sheet_parts.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

constexpr ColorPair kReadCard{argb(0xFFF5F6F8), argb(0xFF2C2C2C)};
constexpr ColorPair kCloseDisc{argb(0xFFEEEEEE), argb(0xFF444444)};
constexpr ColorPair kCloseCross{argb(0xFF666666), argb(0xFFCCCCCC)};

QLabel* recordLabel(const QString& text, double size, QFont::Weight weight, ColorPair color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setPixelSize(std::max(1, int(sp(size))));
  f.setWeight(weight);
  l->setFont(f);
  followThemeColour(l, QPalette::WindowText, color);
  return l;
}

}  // namespace

// A round button with a drawn sign: the close cross, the cancel cross or the stop square.
class RecordSheet::RoundIcon : public QAbstractButton {
 public:
  enum Kind { close, cancel, stop };
  RoundIcon(Kind kind, double sideUnits, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setFixedSize(suRounded(sideUnits), suRounded(sideUnits));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  // Dimming is paint alone: the button stays enabled and its clicks still arrive, so the handler
  // must check for itself, as RecordSheetState::stopPressed() does with canStop_.
  void setDimmed(bool dimmed) {
    dimmed_ = dimmed;
    update();
  }
  bool isDimmed() const { return dimmed_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(dimmed_ ? 0.3 : 1.0);
    const QRectF r = QRectF(rect());
    if (kind_ == stop) {
      sheetart::stopSign(p, r, kPrimaryColor);
      return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kCloseDisc));
    p.drawEllipse(r);
    // A quarter of the side is cut off at each edge, so on a 56-pixel button the cross fills the
    // middle 28 pixels. Its line is 7 percent of the side, 3.92 there, and does not go below 1.5.
    sheetart::cross(p, r.adjusted(r.width() * 0.25, r.height() * 0.25, -r.width() * 0.25, -r.height() * 0.25),
                    pickThemeColor(kCloseCross), std::max(1.5, r.width() * 0.07));
  }

 private:
  Kind kind_;
  bool dimmed_ = false;
};

// The countdown number on a half-transparent black disc over the card.
class RecordSheet::Disc : public QWidget {
 public:
  // Taps pass through the disc to the card below, so it blocks nothing by itself; render()
  // disables the change button during the count instead.
  explicit Disc(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void setNumber(int n) {
    number_ = n;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The radius is 32 percent of the shorter side and also the digit's pixel size: a card of 600
    // by 500 gives 160 for both.
    const double r = std::min(width(), height()) * 0.32;
    const QPointF c = QRectF(rect()).center();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 128));
    p.drawEllipse(c, r, r);
    QFont f = font();
    f.setPixelSize(std::max(1, int(r)));
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, QString::number(number_));
  }

 private:
  int number_ = 3;
};

// Two views in one slot, the idle one and the recording one. Going to recording pushes the
// idle view up out of the slot while the recording view comes up from below into place;
// going back runs the same way backwards, from wherever the slide is.
class RecordSheet::Slide : public QWidget {
 public:
  // Takes over both views by making them its children, which is why the sheet's constructor can
  // create them without a parent.
  Slide(QWidget* idle, QWidget* recording, QWidget* parent)
      : QWidget(parent), idle_(idle), recording_(recording), controller_(kSlideMs) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    idle_->setParent(this);
    recording_->setParent(this);
    controller_.onValue(this, [this] { place(); });
    place();
  }
  // render() calls this on every state change, ticks of the elapsed time included, so an unchanged
  // value returns early and leaves the animation alone. on_ flips at once, before the slide has
  // moved, which lets headerText() report the view that is coming in.
  void setRecording(bool on) {
    if (on == on_) return;
    on_ = on;
    if (on) controller_.forward();
    else controller_.reverse();
  }
  bool isRecording() const { return on_; }
  // Takes the larger of both views in each direction, so the slot keeps one height and the sheet
  // does not jump when the views swap.
  QSize sizeHint() const override {
    const QSize a = idle_->sizeHint(), b = recording_->sizeHint();
    return {std::max(a.width(), b.width()), std::max(a.height(), b.height())};
  }
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place();
  }

 private:
  // Places both views for a value running from 0 (idle) to 1 (recording). With a height of 100 and
  // a value of 0.25 the idle view sits at -25 and the recording view at 75, edge to edge, so they
  // move as one strip.
  void place() {
    const double v = controller_.value();
    const int h = height();
    idle_->setGeometry(0, int(std::lround(-v * h)), width(), h);
    recording_->setGeometry(0, int(std::lround((1 - v) * h)), width(), h);
    // A view wholly out of the slot takes no taps and no focus.
    idle_->setVisible(v < 1);
    recording_->setVisible(v > 0);
  }

  QWidget* idle_;
  QWidget* recording_;
  AnimationController controller_;
  bool on_ = false;
};

// Widgets come first and the state last: render() writes to the slots, labels and buttons, so they
// must exist before the first call at the end. The click handlers look up state_ only when
// clicked, and by then it is set.
RecordSheet::RecordSheet(RecordSheetArgs args, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("record_sheet"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, suRounded(32));
  column->setSpacing(suRounded(28));

  auto* readyHead = new QWidget;
  readyHead->setObjectName(QStringLiteral("record_head_ready"));
  auto* readyRow = new QHBoxLayout(readyHead);
  readyRow->setContentsMargins(0, 0, 0, 0);
  header_ = new ThemedText(tr_("aivideo_oral_sheet_record_ready"), colorBodyText, sp(36), QFont::Bold, readyHead);
  header_->setAlignment(Qt::AlignLeft);
  readyRow->addWidget(header_, 1, Qt::AlignVCenter);
  close_ = new RoundIcon(RoundIcon::close, 56, readyHead);
  close_->setObjectName(QStringLiteral("record_close"));
  readyRow->addWidget(close_, 0, Qt::AlignVCenter);
  // The cross belongs to the idle header, so it slides away while a take runs. It is there during
  // the countdown and while a take is re-encoded, so the state has to cope with the sheet closing
  // at those moments.
  connect(close_, &QAbstractButton::clicked, this, [this] { MiSheet::close(this, QVariant()); });
  auto* runningHead = new QWidget;
  runningHead->setObjectName(QStringLiteral("record_head_running"));
  auto* runningRow = new QHBoxLayout(runningHead);
  runningRow->setContentsMargins(0, 0, 0, 0);
  running_ = new ThemedText(tr_("aivideo_oral_sheet_record_running"), colorBodyText, sp(36), QFont::Bold, runningHead);
  running_->setAlignment(Qt::AlignLeft);
  runningRow->addWidget(running_, 1, Qt::AlignVCenter);
  head_ = new Slide(readyHead, runningHead, this);
  head_->setObjectName(QStringLiteral("record_header"));
  column->addWidget(head_);

  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("record_card"));
  card_->setAutoFillBackground(true);
  followThemeColour(card_, QPalette::Window, kReadCard);
  auto* cardColumn = new QVBoxLayout(card_);
  cardColumn->setContentsMargins(suRounded(32), suRounded(28), suRounded(32), suRounded(28));
  cardColumn->setSpacing(suRounded(20));
  auto* cardHead = new QHBoxLayout;
  cardHead->addWidget(recordLabel(tr_("aivideo_oral_sheet_record_content"), 30, QFont::DemiBold,
                                  colorBodyText, card_),
                      1);
  auto* change = new SheetButton(tr_("aivideo_oral_sheet_record_change"), kPrimaryColor, 56, card_);
  change->setObjectName(QStringLiteral("record_change"));
  change->setFixedWidth(suRounded(120));
  change_ = change;
  cardHead->addWidget(change_);
  cardColumn->addLayout(cardHead);
  auto* scroll = new QScrollArea(card_);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setMinimumHeight(suPx(600));
  scroll->setMaximumHeight(suPx(1470));
  scroll->viewport()->setAutoFillBackground(false);
  sample_ = recordLabel(QString(), 32, QFont::Normal, colorBodyText, nullptr);
  sample_->setObjectName(QStringLiteral("record_sample"));
  sample_->setWordWrap(true);
  sample_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Plain text keeps Qt from reading markup-like characters in a sample as rich text.
  sample_->setTextFormat(Qt::PlainText);
  scroll->setWidget(sample_);
  cardColumn->addWidget(scroll, 1);
  column->addWidget(card_, 1);
  connect(change_, &QAbstractButton::clicked, this, [this] { state_->changeSample(); });

  // The disc is a child of the card but not part of its layout, so render() sets its geometry by
  // hand.
  disc_ = new Disc(card_);
  disc_->setObjectName(QStringLiteral("record_countdown"));

  auto* startPanel = new QWidget;
  auto* startColumn = new QVBoxLayout(startPanel);
  startColumn->setContentsMargins(0, 0, 0, 0);
  start_ = new SheetButton(tr_("aivideo_oral_sheet_record_btn"), kPrimaryColor, 96, startPanel);
  start_->setObjectName(QStringLiteral("record_start"));
  startColumn->addWidget(start_, 0, Qt::AlignVCenter);
  connect(start_, &QAbstractButton::clicked, this, [this] { state_->start(); });

  bar_ = new QWidget;
  bar_->setObjectName(QStringLiteral("record_bar"));
  auto* barRow = new QHBoxLayout(bar_);
  barRow->setContentsMargins(0, 0, 0, 0);
  cancel_ = new RoundIcon(RoundIcon::cancel, 80, bar_);
  cancel_->setObjectName(QStringLiteral("record_cancel"));
  barRow->addWidget(cancel_);
  auto* middle = new QVBoxLayout;
  auto* title = recordLabel(tr_("aivideo_oral_sheet_record_title"), 28, QFont::Normal,
                            ColorPair{captionGreyColor, captionGreyColor}, bar_);
  title->setAlignment(Qt::AlignCenter);
  middle->addWidget(title);
  elapsed_ = recordLabel(QString(), 40, QFont::Bold, colorBodyText, bar_);
  elapsed_->setObjectName(QStringLiteral("record_elapsed"));
  elapsed_->setAlignment(Qt::AlignCenter);
  middle->addWidget(elapsed_);
  barRow->addLayout(middle, 1);
  stop_ = new RoundIcon(RoundIcon::stop, 96, bar_);
  stop_->setObjectName(QStringLiteral("record_stop"));
  barRow->addWidget(stop_);
  bottom_ = new Slide(startPanel, bar_, this);
  bottom_->setObjectName(QStringLiteral("record_bottom"));
  column->addWidget(bottom_);
  connect(cancel_, &QAbstractButton::clicked, this, [this] { state_->cancelRecording(); });
  connect(stop_, &QAbstractButton::clicked, this, [this] { state_->stopPressed(); });

  state_ = std::make_unique<RecordSheetState>(std::move(args), [this] { render(); });
  render();
}

// Ends the state while the labels still exist: they are deleted later, in QWidget's destructor,
// and the state's callback writes to them through render().
RecordSheet::~RecordSheet() { state_.reset(); }

QWidget* RecordSheet::closeButton() const { return close_; }
QWidget* RecordSheet::changeButton() const { return change_; }
QWidget* RecordSheet::countdownDisc() const { return disc_; }
QWidget* RecordSheet::stopButton() const { return stop_; }
QWidget* RecordSheet::cancelButton() const { return cancel_; }
bool RecordSheet::isStopDimmed() const { return stop_->isDimmed(); }

bool RecordSheet::closeWith(const DubbingAudio& audio) { return MiSheet::close(this, QVariant::fromValue(audio)); }

QString RecordSheet::headerText() const { return (head_->isRecording() ? running_ : header_)->text(); }
QWidget* RecordSheet::headerSlot() const { return head_; }
QWidget* RecordSheet::bottomSlot() const { return bottom_; }
QString RecordSheet::sampleText() const { return sample_->text(); }
QString RecordSheet::elapsedText() const { return elapsed_->text(); }

void RecordSheet::render() {
  // Covers calls that come while state_ is empty, before the constructor has assigned it or once
  // the destructor has reset it.
  if (!state_) return;
  const RecordSheetPhase phase = state_->phase();
  // Only this phase shows the recording views, so both slots turn back as soon as the phase is
  // stopping and do not wait for the re-encoding.
  const bool recording = phase == RecordSheetPhase::recording;
  head_->setRecording(recording);
  bottom_->setRecording(recording);
  change_->setVisible(state_->canChange());
  change_->setEnabled(phase == RecordSheetPhase::idle);
  const std::optional<SampleText>& sample = state_->currentSample();
  sample_->setText(sample ? sample->text : QString());
  disc_->setVisible(phase == RecordSheetPhase::countdown);
  // Taken afresh at each render because the layout may have resized the card; every countdown tick
  // renders, so the disc catches up within the count.
  disc_->setGeometry(card_->rect());
  disc_->setNumber(state_->countdown());
  disc_->raise();
  elapsed_->setText(state_->elapsedText());
  stop_->setDimmed(!state_->canStop());
}

QSize RecordSheet::sizeHint() const {
  return QSize(suRounded(670), layout() ? layout()->sizeHint().height() : suRounded(900));
}

Task<std::optional<DubbingAudio>> showRecordSheet(RecordSheet* sheet) {
  const QVariant r = co_await MiSheet::show(sheet, fixedSheetOptions());
  // The close cross sends an invalid value, so leaving without a take gives nothing. The type test
  // also turns down a value that is no audio.
  if (!r.isValid() || !r.canConvert<DubbingAudio>()) co_return std::nullopt;
  co_return r.value<DubbingAudio>();
}
