/*
 * Builds the parts of the talking-head pages: the script editor with its tools and example chips,
 * the voice row, the speed card, the bottom button, and small builders for titles and links. The
 * script section reads the state of an OralScriptLogic through a weak pointer, sends edits back to
 * it and redraws when the observed values change. The voice row, speed card and button know no
 * logic: their owner tells them what to show, and they report through callbacks or button signals.
 * While code changes a control by itself, the flags syncing_ and setting_ keep that change from
 * being reported as the user's.
 */
#include "app/features/talking_head/oral_page_parts.h"

#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/oral_voice_logic.h"
#include "app/features/talking_head/sheet_parts.h"
#include "app/paint/colors.h"
#include "app/state/events.h"
#include "app/widgets/controls/themed_slider.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/ai_writing_link.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/sheets/prompt_sheet.h"
#include "app/widgets/text/typed_limit.h"

namespace {

constexpr ColorPair kOralFieldFill{argb(0xFFF5F6FA), argb(0xFF1E1E1E)};
constexpr ColorPair kOralFieldText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kOralGreyText{argb(0xFF999999), argb(0xFF8E8E93)};
constexpr ColorPair kOralTitleText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kOralDivider{argb(0xFFD8D8D8), argb(0xFF48484A)};
constexpr ColorPair kOralCoverTint{argb(0xFFEAF2FF), argb(0xFF1F2A3A)};
constexpr ColorPair kOralCardFill{argb(0xFFF5F6FA), argb(0xFF1E1E1E)};
constexpr ColorPair kOralPage{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr double kOralSide = 40;
constexpr int kOralChipDelayMs = 10;

// Rounds to whole pixels but never below 1, since QFont::setPixelSize() refuses sizes of zero or
// less. A scaled size of 0.4 gives 1.
int oralPx(double units) { return std::max(1, int(std::lround(sp(units)))); }

// Returns bare declarations without a selector, so callers can append them to a colour or place
// them inside a rule of their own.
QString oralFont(double units, bool bold = false) {
  return QStringLiteral("font-size: %1px;%2").arg(oralPx(units)).arg(bold ? QStringLiteral(" font-weight: bold;") : QString());
}

void oralFill(QWidget* w, ColorPair c) {
  fillWithThemeColour(w, c);
}

QLabel* oralPlainLabel(const QString& text, const QString& name) {
  auto* l = new QLabel(text);
  l->setObjectName(name);
  // A QLabel left to itself guesses the format and would render a text containing tags as rich
  // text. Names and titles from outside must appear as they are.
  l->setTextFormat(Qt::PlainText);
  return l;
}

// Builds a tappable label. The text lets the mouse through, so press and release both reach the
// OralTap around it. When `label` is given it receives the text label for styling; the label still
// belongs to the returned widget.
QWidget* oralToolButton(const QString& text, const QString& name, std::function<void()> onTap, QLabel** label) {
  auto* tap = new OralTap(std::move(onTap));
  tap->setObjectName(name);
  auto* l = new QHBoxLayout(tap);
  l->setContentsMargins(suRounded(8), 0, suRounded(8), 0);
  auto* t = oralPlainLabel(text, name + QStringLiteral("_text"));
  t->setAttribute(Qt::WA_TransparentForMouseEvents);
  l->addWidget(t);
  if (label) *label = t;
  return tap;
}

}  // namespace

OralTap::OralTap(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
}

// Accepting the press makes this widget receive the release as well, even when the pointer has
// left it. The release handler then checks the position, so dragging off before letting go cancels
// the tap.
void OralTap::mousePressEvent(QMouseEvent* e) { e->accept(); }

void OralTap::mouseReleaseEvent(QMouseEvent* e) {
  if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

// Fills in the limits: "#MIN# to #MAX# characters" with 10 and 300 gives "10 to 300 characters". A
// placeholder without the marks comes back unchanged.
QString oralPlaceholderText(const QString& placeholder, int min, int max) {
  QString t = placeholder;
  t.replace(QStringLiteral("#MIN#"), QString::number(min));
  t.replace(QStringLiteral("#MAX#"), QString::number(max));
  return t;
}

// The returned row has no parent until the caller puts it into a layout. It takes over `trailing`,
// which may be null, and shows it at the right end.
QWidget* buildOralSectionTitle(const QString& title, QWidget* trailing) {
  auto* row = new QWidget;
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(suRounded(kOralSide), suRounded(30), suRounded(kOralSide), suRounded(20));
  auto* t = oralPlainLabel(title, QStringLiteral("oral_section_title"));
  followThemeStyleSheet(t, [] { return QStringLiteral("color: %1; %2").arg(pickThemeColor(kOralTitleText).name(), oralFont(32, true)); });
  l->addWidget(t);
  l->addStretch(1);
  if (trailing) l->addWidget(trailing);
  return row;
}

QWidget* buildOralLink(const QString& text, const QString& name, std::function<void()> onTap) {
  QLabel* label = nullptr;
  QWidget* w = oralToolButton(text, name, std::move(onTap), &label);
  label->setStyleSheet(QStringLiteral("color: %1; %2").arg(kPrimaryColor.name(), oralFont(26)));
  return w;
}

// ---- script section ----

OralScriptSection::OralScriptSection(std::shared_ptr<OralScriptLogic> logic, const QString& titleKey, const QString& aiKey,
                                     QWidget* parent)
    : QWidget(parent), logic_(logic), aiKey_(aiKey) {
  setObjectName(QStringLiteral("oral_script_section"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  ai_ = new AiWritingLink(tr_(aiKey), {38, 44}, [this] { openAiWriting(); });
  ai_->setObjectName(QStringLiteral("oral_ai_writing"));
  col->addWidget(buildOralSectionTitle(tr_(titleKey), ai_));

  tip_ = oralPlainLabel(QString(), QStringLiteral("oral_script_tip"));
  tip_->setWordWrap(true);
  followThemeStyleSheet(tip_, [] { return QStringLiteral("color: %1; %2").arg(pickThemeColor(kOralGreyText).name(), oralFont(24)); });
  tip_->setContentsMargins(suRounded(kOralSide), 0, suRounded(kOralSide), suRounded(16));
  // Hidden until setTip() brings a text, so its margins leave no gap.
  tip_->hide();
  col->addWidget(tip_);

  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("oral_script_box"));
  oralFill(box, kOralFieldFill);
  auto* fcol = new QVBoxLayout(box);
  fcol->setContentsMargins(0, 0, 0, suRounded(12));
  fcol->setSpacing(0);
  field_ = new QPlainTextEdit;
  field_->setObjectName(QStringLiteral("oral_script_field"));
  field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Selected by class, so that it stays off the field's scroll bar.
  followThemeStyleSheet(field_, [] {
    return QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; padding: %3px; %4 }")
        .arg(pickThemeColor(kOralFieldFill).name(), pickThemeColor(kOralFieldText).name())
        .arg(suRounded(20))
        .arg(oralFont(28));
  });
  // 28 * 1.4 * 7 + 40 = 314.4 units: seven lines of the 28-unit font at 1.4 times its size, plus
  // the 20-unit padding above and below.
  field_->setFixedHeight(suRounded(28 * 1.4 * 7 + 40));
  connect(field_, &QPlainTextEdit::textChanged, this, [this] { onEdited(); });
  fcol->addWidget(field_);
  auto* tools = new QHBoxLayout;
  tools->setContentsMargins(suRounded(12), 0, suRounded(20), 0);
  tools->setSpacing(suRounded(8));
  QLabel* pasteText = nullptr;
  paste_ = oralToolButton(tr_("tool_detail_paste_btn"), QStringLiteral("oral_paste"), [this] { paste(); }, &pasteText);
  pasteText->setStyleSheet(QStringLiteral("color: %1; %2").arg(kPrimaryColor.name(), oralFont(24)));
  tools->addWidget(paste_);
  auto* divider = new QWidget;
  divider->setFixedSize(std::max(1, suRounded(2)), suRounded(22));
  oralFill(divider, kOralDivider);
  tools->addWidget(divider, 0, Qt::AlignVCenter);
  clear_ = oralToolButton(tr_("tool_detail_clear_btn"), QStringLiteral("oral_clear"), [this] { clear(); }, &clearText_);
  tools->addWidget(clear_);
  tools->addStretch(1);
  counter_ = oralPlainLabel(QString(), QStringLiteral("oral_script_counter"));
  tools->addWidget(counter_);
  fcol->addLayout(tools);
  auto* boxSide = new QWidget;
  auto* bl = new QHBoxLayout(boxSide);
  bl->setContentsMargins(suRounded(kOralSide), 0, suRounded(kOralSide), 0);
  bl->addWidget(box);
  col->addWidget(boxSide);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("oral_examples"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // 56 units for the chips and 40 for the row's top and bottom margins. The scroll bar's height is
  // added so that the bar takes no room from the chips when it appears.
  scroll->setFixedHeight(suRounded(56 + 40) + scroll->horizontalScrollBar()->sizeHint().height());
  auto* chips = new QWidget;
  oralFill(chips, kOralPage);
  chipRow_ = new QHBoxLayout(chips);
  chipRow_->setContentsMargins(suRounded(kOralSide), suRounded(20), suRounded(kOralSide), suRounded(20));
  chipRow_->setSpacing(suRounded(16));
  // This stretch stays the last item; renderChips() inserts before it, which keeps the chips to
  // the left.
  chipRow_->addStretch(1);
  scroll->setWidget(chips);
  chipBox_ = scroll;
  chipBox_->hide();
  col->addWidget(chipBox_);

  // The counter, the clear label and the chips get their colours as plain style sheets that do not
  // follow the theme, so they are redone here.
  appEventBus().on<ThemeModeEvent>(this, [this](const ThemeModeEvent&) {
    renderCounter();
    shownExamples_.clear();  // the chips are built in the theme's colours
    renderChips();
  });
  if (auto l = logic_.lock()) {
    // A new length redraws only the counter. The field itself is rewritten only when scriptSets
    // changes, because syncField() moves the cursor to the end and would disturb typing.
    l->script().textLength.observe(this, [this] { renderCounter(); });
    l->script().scriptSets.observe(this, [this] { syncField(); });
  }
  render();
  syncField();
}

// An empty text hides the line together with its margins.
void OralScriptSection::setTip(const QString& text) {
  tip_->setText(text);
  tip_->setVisible(!text.isEmpty());
}

// Redraws what depends on the configuration, and hides the whole section until that is loaded. The
// field's text is left alone; syncField() takes care of it.
void OralScriptSection::render() {
  auto l = logic_.lock();
  if (!l) return;
  const OralScriptState& s = l->script();
  setVisible(s.configLoaded);
  field_->setPlaceholderText(oralPlaceholderText(s.placeholder, s.textLimit.min, s.textLimit.max));
  renderCounter();
  renderChips();
}

void OralScriptSection::renderCounter() {
  auto l = logic_.lock();
  if (!l) return;
  const OralScriptState& s = l->script();
  const LengthCount count{s.textLength.get(), s.textLimit.max};
  counter_->setText(count.text());
  // Style sheets cost a restyle: set only when they change, not on every keystroke.
  const QString counterStyle =
      QStringLiteral("color: %1; %2").arg(lengthInk(count, pickThemeColor(kOralGreyText)).name(), oralFont(24));
  if (counter_->styleSheet() != counterStyle) counter_->setStyleSheet(counterStyle);
  // The clear label is blue only while there is text to clear, grey otherwise.
  const QString clearStyle =
      QStringLiteral("color: %1; %2")
          .arg(s.textLength.get() > 0 ? kPrimaryColor.name() : pickThemeColor(kOralGreyText).name(), oralFont(24));
  if (clearText_->styleSheet() != clearStyle) clearText_->setStyleSheet(clearStyle);
}

void OralScriptSection::renderChips() {
  auto l = logic_.lock();
  if (!l) return;
  const QList<ScriptExample>& examples = l->script().examples;
  QString key;
  // The two control characters mark where a title and an example end, so that "ab" with "c" and
  // "a" with "bc" give different keys. An equal key means the chips on screen are still right.
  for (const ScriptExample& e : examples) key += e.title + QChar(0x1F) + e.content + QChar(0x1E);
  // Set before the early return below, so the visibility is right even when no chip is rebuilt.
  chipBox_->setVisible(!examples.isEmpty());
  if (key == shownExamples_) return;
  shownExamples_ = key;
  // deleteLater() lets a chip that is still handling an event finish before it is destroyed.
  for (QWidget* c : chips_) c->deleteLater();
  chips_.clear();
  for (int i = 0; i < examples.size(); ++i) {
    QLabel* label = nullptr;
    // The chip remembers only its index; pickExample() looks up the content at the time of the tap
    // and checks the index again.
    QWidget* chip = oralToolButton(examples.at(i).title, QStringLiteral("oral_example_chip"), [this, i] { pickExample(i); }, &label);
    chip->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                            .arg(pickThemeColor(kOralCardFill).name())
                            .arg(suRounded(28)));
    // A QWidget subclass does not paint a style sheet's background by itself; without this
    // attribute the chip would have no visible fill.
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->layout()->setContentsMargins(suRounded(24), suRounded(10), suRounded(24), suRounded(10));
    label->setStyleSheet(QStringLiteral("color: %1; %2").arg(pickThemeColor(kOralFieldText).name(), oralFont(24)));
    chipRow_->insertWidget(chipRow_->count() - 1, chip);
    chips_ << chip;
  }
}

void OralScriptSection::syncField() {
  auto l = logic_.lock();
  if (!l) return;
  const QString& text = l->script().postData.audio_text;
  // setPlainText() emits textChanged at once. The flag makes onEdited() ignore it, otherwise the
  // logic's own text would come back to it as typing.
  syncing_ = true;
  // An equal text is not set again, since setPlainText() also wipes the undo history.
  if (field_->toPlainText() != text) field_->setPlainText(text);
  field_->moveCursor(QTextCursor::End);
  // The next edit is measured against this text, so it must match what the field now shows.
  prev_ = text;
  syncing_ = false;
}

// Handles an edit by the user: line breaks are taken out, the length limit is applied against the
// text before the edit, and the result goes to the field if it differs and to the logic in any
// case.
void OralScriptSection::onEdited() {
  if (syncing_) return;
  auto l = logic_.lock();
  if (!l) return;
  const QString raw = field_->toPlainText();
  const TypedLimit kept = limitTyped(prev_, withoutLineBreaks(raw), l->script().textLimit.max);
  tellWhenCut(kept, l->script().textLimit.max);
  // Written back only when a line break or the limit changed something. setPlainText() sends the
  // cursor to the start, so it is placed again at the position limitTyped() gave, held within the
  // shortened text.
  if (kept.text != raw) {
    syncing_ = true;
    field_->setPlainText(kept.text);
    QTextCursor c = field_->textCursor();
    c.setPosition(int(std::min<qsizetype>(kept.cursor, kept.text.size())));
    field_->setTextCursor(c);
    syncing_ = false;
  }
  prev_ = kept.text;
  // The logic gets the text after the limit, the same one the field shows, not the raw input.
  l->descChange(kept.text);
}

void OralScriptSection::unfocus() {
  if (field_->hasFocus()) field_->clearFocus();
}

// The clipboard text is passed on as the whole script, not inserted at the cursor. An empty
// clipboard, or one without text, changes nothing.
void OralScriptSection::paste() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QString text = clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
  if (text.isEmpty()) return;
  if (auto l = logic_.lock()) l->setScriptText(text);
}

void OralScriptSection::clear() {
  if (auto l = logic_.lock()) l->setScriptText(QString());
}

Task<> OralScriptSection::openAiWriting() {
  unfocus();
  haptic();
  // The strong pointer keeps the logic alive through both waits; isClosed() then tells whether it
  // was closed in the meantime.
  auto l = logic_.lock();
  if (!l) co_return;
  // The modules are fetched when first needed. If the list is still empty afterwards, the sheet
  // opens all the same and the next tap asks again.
  if (l->script().moduleList.isEmpty()) co_await l->fetchModuleList();
  if (l->isClosed()) co_return;
  // A copy, so the sheet does not depend on the state's list staying unchanged while it is open.
  const QList<ModuleInfo> modules = l->script().moduleList;
  const QString text = co_await PromptSheet::show(tr_(aiKey_), modules);
  log("AVTC page AI生成文案结果 ", text);
  // An empty result keeps the present script.
  if (!text.isEmpty() && !l->isClosed()) l->setScriptText(text);
}

Task<> OralScriptSection::pickExample(int index) {
  unfocus();
  // The section may be destroyed during the delay, so both pointers are copied into the coroutine
  // first, and after the wait no member is touched.
  QPointer<OralScriptSection> self(this);
  std::weak_ptr<OralScriptLogic> weak = logic_;
  co_await delay(kOralChipDelayMs);
  auto l = weak.lock();
  // The examples may have been replaced during the delay: index 3 in a list that now has three
  // entries is dropped.
  if (!self || !l || l->isClosed() || index >= l->script().examples.size()) co_return;
  l->setScriptText(l->script().examples.at(index).content);
}

// ---- voice row ----

class OralVoiceRow::Cover : public QWidget {
 public:
  // As a nested class, the cover reads look_, mark_ and the frame colour straight from its row and
  // keeps no copy. The row therefore calls update() on it after a change.
  Cover(OralVoiceRow* row, std::function<void()> onTap) : QWidget(row), row_(row), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("oral_voice_cover"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(suRounded(120), suRounded(120));
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Half the width turns the frame of a stock voice into a circle that matches its round avatar;
    // otherwise it is a rounded square.
    const double radius = row_->look_ == Look::stock ? r.width() / 2 : su(20);
    // Only the clone look paints a ground. For a stock voice the background stays empty, so that
    // the avatar beneath shows through.
    if (row_->look_ == Look::clone) {
      p.setPen(Qt::NoPen);
      p.setBrush(pickThemeColor(kOralCoverTint));
      p.drawRoundedRect(r, radius, radius);
      sheetart::microphone(p, r.adjusted(r.width() * 0.3, r.height() * 0.22, -r.width() * 0.3, -r.height() * 0.22), kPrimaryColor);
    }
    // The play mark on 30 % black.
    const double d = r.width() * 0.46;
    const QRectF disc(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 77));
    p.drawEllipse(disc);
    // The sign sits 30 % in from each side of the disc. On a 120-pixel cover r is 118 wide, the
    // disc about 54 and the sign about 22.
    const QRectF sign = disc.adjusted(d * 0.3, d * 0.3, -d * 0.3, -d * 0.3);
    switch (row_->mark_) {
      case OralPlayMark::loading: {
        p.setPen(QPen(Qt::white, std::max(1.5, su(4)), Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // drawArc() counts in sixteenths of a degree: from the top, three quarters of a circle
        // counter-clockwise. The arc stands still; nothing here turns it.
        p.drawArc(sign, 90 * 16, 270 * 16);
        break;
      }
      case OralPlayMark::playing:
        sheetart::pauseSign(p, sign, Qt::white);
        break;
      default:
        sheetart::playSign(p, sign, Qt::white);
    }
    const QColor frame = row_->frameColor();
    // frameColor() is transparent for a voice that is not selected, and then no frame is drawn.
    if (frame.alpha() > 0) {
      p.setPen(QPen(frame, std::max(2.0, su(4))));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(r.adjusted(su(2), su(2), -su(2), -su(2)), radius, radius);
    }
  }

 private:
  OralVoiceRow* row_;
  std::function<void()> onTap_;
};

OralVoiceRow::OralVoiceRow(Look look, std::function<void()> onPick, std::function<void()> onCover, QWidget* parent)
    : QWidget(parent), look_(look) {
  setObjectName(QStringLiteral("oral_voice_row"));
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(suRounded(24), suRounded(16), suRounded(24), suRounded(16));
  l->setSpacing(suRounded(24));
  auto* coverBox = new QWidget;
  coverBox->setFixedSize(suRounded(120), suRounded(120));
  // Only a stock row has an avatar; for the clone look avatar_ stays null, which set() checks for.
  if (look_ == Look::stock) {
    PictureViewOptions o;
    o.fit = BoxFit::cover;
    // Half of the 120-unit side, which makes the picture round.
    o.radius = suRounded(60);
    avatar_ = new NetImageView(QString(), o, coverBox);
    avatar_->setObjectName(QStringLiteral("oral_voice_avatar"));
    avatar_->setGeometry(0, 0, suRounded(120), suRounded(120));
  }
  cover_ = new Cover(this, std::move(onCover));
  // Moved into the box after the avatar was made, so the cover lies above it, paints over it and
  // gets its clicks.
  cover_->setParent(coverBox);
  cover_->move(0, 0);
  l->addWidget(coverBox);
  // The texts are a tap area of their own beside the cover, so the owner can tell a pick from a
  // tap on the picture.
  texts_ = new OralTap(std::move(onPick));
  texts_->setObjectName(QStringLiteral("oral_voice_texts"));
  auto* col = new QVBoxLayout(texts_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(suRounded(8));
  col->addStretch(1);
  name_ = oralPlainLabel(QString(), QStringLiteral("oral_voice_name"));
  name_->setAttribute(Qt::WA_TransparentForMouseEvents);
  sub_ = oralPlainLabel(QString(), QStringLiteral("oral_voice_sub"));
  sub_->setAttribute(Qt::WA_TransparentForMouseEvents);
  col->addWidget(name_);
  col->addWidget(sub_);
  col->addStretch(1);
  l->addWidget(texts_, 1);
}

QWidget* OralVoiceRow::cover() const { return cover_; }

QColor OralVoiceRow::frameColor() const {
  if (!selected_) return Qt::transparent;
  return look_ == Look::clone ? accentGreenColor : kPrimaryColor;
}

void OralVoiceRow::set(const VoiceInfo& voice, bool selected, OralPlayMark mark) {
  voice_ = voice;
  selected_ = selected;
  mark_ = mark;
  // set() also runs when only the mark or the selection changes; the comparison keeps an unchanged
  // picture from being set again.
  if (avatar_ && avatar_->url() != voice.voice_avatar) avatar_->setUrl(voice.voice_avatar);
  name_->setText(voice.voice_name);
  // The second line shows the creation time for a cloned voice and the sub-name for a stock one.
  sub_->setText(look_ == Look::clone ? voice.create_time : voice.voice_sub_name);
  // The lambda holds the `selected` of this call, so both labels need a new one whenever the
  // selection may have changed.
  followThemeStyleSheet(name_, [selected] {
    return QStringLiteral("color: %1; %2").arg(selected ? kPrimaryColor.name() : pickThemeColor(kOralTitleText).name(),
                                                oralFont(28, true));
  });
  followThemeStyleSheet(sub_, [selected] {
    return QStringLiteral("color: %1; %2").arg(selected ? kPrimaryColor.name() : pickThemeColor(kOralGreyText).name(),
                                                oralFont(24));
  });
  cover_->update();
}

// ---- speed card ----

OralSpeedCard::OralSpeedCard(std::function<void(double)> onChanged, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("oral_speed_card"));
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(suRounded(24), suRounded(16), suRounded(24), suRounded(16));
  l->setSpacing(suRounded(16));
  auto* label = oralPlainLabel(tr_("aivideo_create_title_config_speaker_speed"), QStringLiteral("oral_speed_label"));
  followThemeStyleSheet(label, [] { return QStringLiteral("color: %1; %2").arg(pickThemeColor(kOralTitleText).name(), oralFont(26)); });
  l->addWidget(label);
  slider_ = new QSlider(Qt::Horizontal);
  slider_->setObjectName(QStringLiteral("oral_speed_slider"));
  styleThemedSlider(slider_);
  // QSlider knows only whole numbers, so it holds hundredths: 125 stands for a speed of 1.25.
  slider_->setRange(int(kMin * 100), int(kMax * 100));
  // Connected after setRange(), which can already move the value into the range, at a time when
  // value_ has not been created.
  connect(slider_, &QSlider::valueChanged, this, [this](int v) {
    if (setting_) return;
    const double speed = v / 100.0;
    value_->setText(speedText(speed) + QStringLiteral("x"));
    if (onChanged_) onChanged_(speed);
  });
  l->addWidget(slider_, 1);
  value_ = oralPlainLabel(QString(), QStringLiteral("oral_speed_value"));
  followThemeStyleSheet(value_, [] { return QStringLiteral("color: %1; %2").arg(pickThemeColor(kOralTitleText).name(), oralFont(26)); });
  value_->setMinimumWidth(suRounded(80));
  l->addWidget(value_);
  // Must come last, since it writes to value_. It sets the start speed without calling onChanged_.
  setSpeed(1.0);
}

// Shows a speed given by the owner. setting_ blocks the valueChanged handler, so onChanged_ is not
// called and the owner does not hear its own value back.
void OralSpeedCard::setSpeed(double speed) {
  setting_ = true;
  // Rounding matters: 1.15 * 100 is 114.99999999999999 as a double, and plain truncation would
  // give 114.
  slider_->setValue(int(std::lround(std::clamp(speed, kMin, kMax) * 100)));
  setting_ = false;
  value_->setText(speedText(speed) + QStringLiteral("x"));
}

// Unlike setSpeed(), this leaves setting_ off, so a change is reported through onChanged_ as if
// the user had dragged the slider. Moving to the value it already has reports nothing.
void OralSpeedCard::moveTo(double speed) { slider_->setValue(int(std::lround(speed * 100))); }

// ---- bottom button ----

OralBarButton::OralBarButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
}

// Changes only the flag and repaints. The button is not disabled here, so an inactive one still
// receives clicks, and its owner has to decide what they do.
void OralBarButton::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  update();
}

QSize OralBarButton::sizeHint() const { return {suRounded(600), suRounded(96)}; }

void OralBarButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Applies to all the painting below, so the fill and the text fade together.
  p.setOpacity(shownOpacity());
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(kPrimaryColor);
  // Half the height as the radius gives fully round ends at whatever size the layout chooses.
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  QFont f = font();
  f.setPixelSize(oralPx(32));
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(r, Qt::AlignCenter, text());
}

// The layout makes the bar the button's parent, so the button is destroyed with it. The fixed
// height replaces the one from sizeHint(), while the width follows the bar.
QWidget* buildOralBottomBar(OralBarButton* button) {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("oral_bottom_bar"));
  oralFill(bar, kOralPage);
  auto* l = new QHBoxLayout(bar);
  l->setContentsMargins(suRounded(kOralSide), suRounded(20), suRounded(kOralSide), suRounded(40));
  button->setFixedHeight(suRounded(96));
  l->addWidget(button);
  return bar;
}
