/*
 * Builds the Qt widgets of a form in which the user adds a picture, writes a prompt, picks a model
 * and sets that model's arguments. Taps and edits in the prompt, model and argument sections go to
 * SoraGeneratorLogic, and the widgets read the result back from the state that logic.form()
 * returns, while the picture box works through two observed values and two callbacks. The prompt
 * text belongs to the state and the edit box mirrors it, so code that sets the prompt calls
 * syncText() afterwards. Option sheets and the writing sheet run as coroutines that check their
 * widget still exists before they touch the logic. The argument panel registers no observer: it is
 * laid out when render() is called with a width, and again when its own width changes.
 */
#include "app/features/generators/pages/sora_form_sections.h"

#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtGui/QKeyEvent>
#include <QtGui/QResizeEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/haptic.h"
#include "app/core/list_bound.h"
#include "app/core/log.h"
#include "app/core/text_cut.h"
#include "app/core/text_lines.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/generators/controllers/sora_generator_logic.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_logic.h"
#include "app/state/sora_generator_state.h"
#include "app/widgets/animation/looping_animations.h"
#include "app/widgets/forms/section_header.h"
#include "app/widgets/lists/sideways_strip.h"
#include "app/widgets/media/image_preview.h"
#include "app/widgets/sheets/model_option_sheets.h"
#include "app/widgets/sheets/prompt_sheet.h"
#include "app/widgets/text/text_magnifier.h"
#include "app/widgets/text/typed_limit.h"

namespace {

constexpr ColorPair kSoraFill{argb(0xFFF5F6F8), argb(0xFF2A2A2A)};
constexpr ColorPair kSoraSelectedFill{argb(0xFFE8F1FE), argb(0xFF16315A)};
constexpr ColorPair kSoraGrey{argb(0xFF999999), argb(0xFF888888)};
// Deep enough for its white tag text to read at that small size.
const QColor kSoraTagOrange(0xC2, 0x41, 0x0C);

QColor soraInk() { return pickThemeColor(colorBodyText); }

// The colour is resolved when this is called, so a label styled with the result keeps that grey
// until it is styled again.
QString soraGreyStyle() { return QStringLiteral("color:%1;").arg(pickThemeColor(kSoraGrey).name()); }

// Setting a style sheet makes Qt restyle the widget and its children even when the text is the
// same, so an equal string is skipped. This lets the render methods run often at little cost.
void soraSetStyle(QWidget* w, const QString& style) {
  if (w->styleSheet() != style) w->setStyleSheet(style);
}

void soraClearLayout(QLayout* row) {
  // takeAt() hands over the item and returns null once the layout is empty, which ends the loop.
  // Spacers and stretches carry no widget, so for them only the item is deleted.
  while (QLayoutItem* item = row->takeAt(0)) {
    // Deletion waits for the event loop because a rebuild can start inside the click handler of
    // one of these very widgets.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
}

// A section: header, body, 40 units.
QVBoxLayout* soraSectionColumn(QWidget* section, QWidget* header) {
  // Creating the layout with the section as its parent installs it there, and adding the header
  // makes the section its owner. The caller appends the body and the closing spacer.
  auto* col = new QVBoxLayout(section);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(header);
  return col;
}

// A text button drawn by hand: a plain label, tinted.
class SoraTextButton : public QAbstractButton {
 public:
  SoraTextButton(QString text, double fontUnits, QWidget* parent = nullptr)
      : QAbstractButton(parent), font_(pixelFont(sp(fontUnits))) {
    setText(std::move(text));
    setCursor(Qt::PointingHandCursor);
  }
  QColor ink = kPrimaryColor;
  // A plain field that sizeHint() reads: set it before the button is laid out, since changing it
  // tells the layout nothing.
  QString icon;  // a built-in picture before the text
  bool gradient = false;
  QSize sizeHint() const override {
    const QFontMetrics fm(font_);
    const int iconW = icon.isEmpty() ? 0 : suRounded(28) + suRounded(8);
    // The 12 units are 6 on each side, matching the left inset in paintEvent(). With a picture the
    // text starts at 6 + 28 + 8 = 42 units.
    return QSize(iconW + fm.horizontalAdvance(text()) + suRounded(12), fm.height() + suRounded(16));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int x = suRounded(6);
    if (!icon.isEmpty()) {
      const int s = suRounded(28);
      p.drawPixmap(x, (height() - s) / 2, builtinPicture(icon, QSize(s, s), gradient ? QColor() : ink));
      x += s + suRounded(8);
    }
    p.setFont(font_);
    const QRect textRect(x, 0, width() - x, height());
    // The gradient spans the whole text rectangle, not the glyphs, so a label narrower than its
    // button shows only the first part of the colour change.
    if (gradient) {
      QLinearGradient g(textRect.topLeft(), textRect.topRight());
      g.setColorAt(0, kPrimaryColor);
      g.setColorAt(1, QColor(0x8A, 0x4D, 0xFF));
      p.setPen(QPen(QBrush(g), 1));
    } else {
      p.setPen(ink);
    }
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font_).elidedText(text(), Qt::ElideRight, textRect.width()));
  }

 private:
  QFont font_;
};

// One selectable row: name at the left, an optional tag chip right after it, description at the
// right. The texts are prepared once in the constructor, while the colours are looked up on each
// paint. The checked flag selects the look, and SoraModelPicker::render() sets it from the
// selected model id.
class SoraModelRow : public QAbstractButton {
 public:
  SoraModelRow(SoraModel model, QWidget* parent) : QAbstractButton(parent), model_(std::move(model)) {
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    name_ = shownText(model_.name);
    desc_ = shownText(model_.desc);
    tag_ = shownText(model_.tag);
    setFixedHeight(suRounded(100));
  }
  const SoraModel& model() const { return model_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // The 2 unit pen is centred on the outline, so an inset of 1 unit keeps its outer half inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(su(1), su(1), -su(1), -su(1));
    // An unselected row still draws a border, in the fill colour, so its shape has the same size
    // in both states.
    p.setPen(QPen(on ? kPrimaryColor : pickThemeColor(kSoraFill), su(2)));
    p.setBrush(on ? pickThemeColor(kSoraSelectedFill) : pickThemeColor(kSoraFill));
    p.drawRoundedRect(box, su(16), su(16));
    QRectF text = box.adjusted(su(30), 0, -su(30), 0);
    const QFont nameFont = pixelFont(sp(28), QFont::Medium);
    p.setFont(nameFont);
    p.setPen(on ? kPrimaryColor : soraInk());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name_);
    // The chip is placed from the measured width of the name, so this must use the same font the
    // name was drawn with.
    double x = text.left() + QFontMetrics(nameFont).horizontalAdvance(name_);
    if (!tag_.isEmpty()) {
      const QFont tagFont = pixelFont(sp(20));
      const double w = QFontMetrics(tagFont).horizontalAdvance(tag_) + su(16);
      // The chip starts 10 units after the name and is 32 units high, so going up 16 from the
      // middle centres it. Its width is the tag text plus 8 units on each side.
      const QRectF chip(x + su(10), box.center().y() - su(16), w, su(32));
      p.setPen(Qt::NoPen);
      p.setBrush(kSoraTagOrange);
      p.drawRoundedRect(chip, su(8), su(8));
      p.setFont(tagFont);
      p.setPen(Qt::white);
      p.drawText(chip, Qt::AlignCenter, tag_);
    }
    p.setFont(pixelFont(sp(24)));
    p.setPen(pickThemeColor(kSoraGrey));
    p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, desc_);
  }

 private:
  SoraModel model_;
  QString name_, desc_, tag_;
};

// A button showing an argument's name at the left and its present value at the right, before a
// drop-down mark. It holds fixed texts: a changed value means a new button, which
// SoraArgsPanel::render() creates.
class SoraArgCellButton : public QAbstractButton {
 public:
  SoraArgCellButton(QString name, QString value, QWidget* parent)
      : QAbstractButton(parent), name_(std::move(name)), value_(shownText(value)) {
    setCursor(Qt::PointingHandCursor);
    // The painting uses value_ directly; this gives the base class the same text, for code that
    // asks the button for it.
    setText(value_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kSoraFill));
    p.drawRoundedRect(QRectF(rect()), su(16), su(16));
    const QRectF inner = QRectF(rect()).adjusted(su(20), 0, -su(20), 0);
    p.setFont(pixelFont(sp(24)));
    p.setPen(pickThemeColor(kSoraGrey));
    p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, name_);
    const int mark = suRounded(24);
    p.drawPixmap(int(inner.right()) - mark, int(inner.center().y()) - mark / 2,
                 builtinPicture(picture::dropDown, QSize(mark, mark), soraInk()));
    p.setFont(pixelFont(sp(26), QFont::DemiBold));
    p.setPen(soraInk());
    // The value's right edge stops 10 units before the mark, so the two do not touch.
    p.drawText(inner.adjusted(0, 0, -(mark + su(10)), 0), Qt::AlignRight | Qt::AlignVCenter, value_);
  }

 private:
  QString name_, value_;
};

// The slot's round remove button: a white close mark on grey at 60 %.
class SoraRemoveButton : public QAbstractButton {
 public:
  explicit SoraRemoveButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(suRounded(40), suRounded(40));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x66, 0x66, 0x66, 153));
    p.drawEllipse(QRectF(rect()));
    // The stroke never gets thinner than one pixel, so the cross stays visible when the unit scale
    // is small.
    p.setPen(QPen(Qt::white, std::max(1.0, su(3)), Qt::SolidLine, Qt::RoundCap));
    // Insets of 32 % leave the middle 36 % for the cross: on a button 40 pixels wide it runs from
    // 12.8 to 27.2.
    const QRectF r = QRectF(rect()).adjusted(width() * 0.32, height() * 0.32, -width() * 0.32, -height() * 0.32);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
  }
};

// The cell is taken by value because the panel may replace its own list while the sheet is open,
// and the coroutine still needs these labels and values after it resumes. The panel comes as a
// QPointer, which turns null if the widget is destroyed in the meantime.
Task<> soraOpenSheet(QPointer<SoraArgsPanel> panel, SoraGeneratorLogic* logic, SoraArgCell cell) {
  std::optional<int> index;
  if (cell.kind == SoraArgCell::Kind::ratio)
    index = co_await showModelRatioSheet(cell.labels, cell.sheetTitle, cell.current);
  else
    index = co_await showModelArgOptionSheet(cell.labels, cell.columns, cell.sheetTitle, cell.current);
  // The panel is tested first: the raw logic pointer is used only while the widget that supplied
  // it still exists. A dismissed sheet passes this test and is turned away in
  // applySoraArgAnswer().
  if (!panel || logic->isClosed()) co_return;
  applySoraArgAnswer(*logic, cell, index);
}

Task<> soraAiWriting(QPointer<SoraPromptSection> section, SoraGeneratorLogic* logic, QList<ModuleInfo> modules,
                     QString logText) {
  const QString text = co_await PromptSheet::show(tr_("aivideo_create_by_ai"), modules);
  // Logged before the checks, so an empty answer or one that arrives after the page has closed
  // leaves an entry too.
  log(logText, text);
  if (!section || logic->isClosed() || text.isEmpty()) co_return;
  logic->setPrompt(text);
  // The logic changes the state only; this brings the new text into the edit box.
  section->syncText();
}

}  // namespace

// ---- argument cells

QString SoundFlag::label(const QString& value) {
  // Anything but the two known flag values gives an empty label, including the empty string that
  // stands in for an unset sound.
  if (value == QLatin1String(on)) return tr_("aivideo_model_args_sound_1");
  if (value == QLatin1String(off)) return tr_("aivideo_model_args_sound_0");
  return QString();
}

// Turns the model's allowed values into one cell per argument, in the fixed order sound, duration,
// ratio, resolution. An argument with an empty list gets no cell. Within a cell, values and labels
// run in parallel: the sheet shows labels, and the index it returns picks from values, so both
// lists must keep the same length and order.
QList<SoraArgCell> soraArgCells(const SoraCommonPostData& post, const SoraModelArgs& args) {
  QList<SoraArgCell> cells;
  if (!args.sound.isEmpty()) {
    SoraArgCell c;
    c.kind = SoraArgCell::Kind::sound;
    c.name = tr_("aivideo_model_args_sound");
    c.value = SoundFlag::label(post.sound.value_or(QString()));
    c.sheetTitle = tr_("aivideo_model_args_sheet_sound");
    for (int v : args.sound) {
      c.values.append(QString::number(v));
      c.labels.append(SoundFlag::label(QString::number(v)));
    }
    c.columns = 2;
    c.current = c.value;
    cells.append(c);
  }
  if (!args.duration.isEmpty()) {
    SoraArgCell c;
    c.kind = SoraArgCell::Kind::duration;
    c.name = tr_("aivideo_model_args_duration");
    c.value = post.duration.value_or(QString()) + QLatin1Char('s');
    c.sheetTitle = tr_("aivideo_model_args_sheet_duration");
    for (int v : args.duration) {
      c.values.append(QString::number(v));
      // Only the label carries the unit: a duration of 10 is shown as "10s" while values keeps
      // "10", which is what goes back to the logic.
      c.labels.append(QString::number(v) + QLatin1Char('s'));
    }
    c.columns = 3;
    // The current choice is given in label form because the sheet receives labels, not raw values.
    c.current = c.value;
    cells.append(c);
  }
  if (!args.aspect_ratio.isEmpty()) {
    SoraArgCell c;
    c.kind = SoraArgCell::Kind::ratio;
    c.name = tr_("aivideo_model_args_ratio");
    c.value = post.aspect_ratio.value_or(QString());
    c.sheetTitle = tr_("aivideo_model_args_sheet_ratio");
    c.values = args.aspect_ratio;
    c.labels = args.aspect_ratio;
    // No column count is set here, since soraOpenSheet() sends this kind to the ratio sheet, which
    // is not given one.
    c.current = c.value;
    cells.append(c);
  }
  if (!args.resolution.isEmpty()) {
    SoraArgCell c;
    c.kind = SoraArgCell::Kind::resolution;
    c.name = tr_("aivideo_model_args_resolution");
    c.value = post.resolution.value_or(QString()).toUpper();
    c.sheetTitle = tr_("aivideo_model_args_sheet_resolution");
    c.values = args.resolution;
    // Upper case is for display only: "720p" is shown as "720P", and the original spelling stays
    // in values.
    for (const QString& v : args.resolution) c.labels.append(v.toUpper());
    c.columns = 3;
    c.current = c.value;
    cells.append(c);
  }
  return cells;
}

// Maps a sheet's answer to the matching setter and returns whether one was called. No answer, or
// an index outside the list, leaves the logic untouched. For labels "5s" and "10s", index 1 sets
// the raw value "10".
bool applySoraArgAnswer(SoraGeneratorLogic& logic, const SoraArgCell& cell, std::optional<int> index) {
  if (!index || *index < 0 || *index >= cell.values.size()) return false;
  const QString v = cell.values.at(*index);
  switch (cell.kind) {
    case SoraArgCell::Kind::sound: logic.setSound(v); break;
    case SoraArgCell::Kind::duration: logic.setDuration(v); break;
    case SoraArgCell::Kind::ratio: logic.setAspectRatio(v); break;
    case SoraArgCell::Kind::resolution: logic.setResolution(v); break;
  }
  return true;
}

int soraArgCellsPerRow(bool wideLayout) { return wideLayout ? 4 : 2; }

double soraArgCellWidth(double area, bool wideLayout) {
  const int n = soraArgCellsPerRow(wideLayout);
  // There is one gap fewer than there are cells. With one pixel per unit and an area of 690, two
  // cells get (690 - 20) / 2 = 335 each, and four get (690 - 60) / 4 = 157.5.
  return (area - su(20) * (n - 1)) / n;
}

QAbstractButton* buildModelArgCell(const QString& name, const QString& value, std::function<void()> action,
                                   double width, QWidget* parent) {
  auto* cell = new SoraArgCellButton(name, value, parent);
  cell->setObjectName(QStringLiteral("sora_arg_cell"));
  // Rounding down keeps a row of cells within the area they share, and the minimum of 1 covers an
  // area too narrow for its gaps.
  cell->setFixedSize(std::max(1, int(std::floor(width))), suRounded(90));
  QObject::connect(cell, &QAbstractButton::clicked, cell, [action = std::move(action)] {
    if (action) action();
  });
  return cell;
}

QWidget* soraSpacer(double units, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setFixedHeight(suRounded(units));
  return w;
}

// ---- picture slot

SoraPictureBox::SoraPictureBox(SoraGeneratorState& state, QString description, std::function<void()> pick,
                                 std::function<void()> remove, QWidget* parent)
    : SoraPictureBox(state.pickedImage, state.imageDownloading, std::move(description), std::move(pick),
                     std::move(remove), parent) {}

// Watches two values owned elsewhere, which must outlive the box. The remove button and the
// loading mark are created before the first follow(), because follow() switches both of them.
SoraPictureBox::SoraPictureBox(Obs<PickedImage>& picture, Obs<bool>& downloading, QString description,
                               std::function<void()> pick, std::function<void()> remove, QWidget* parent)
    : QWidget(parent), picked_(picture), downloading_(downloading), description_(std::move(description)),
      pick_(std::move(pick)) {
  setFixedHeight(suRounded(432));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  remove_ = new SoraRemoveButton(this);
  QObject::connect(remove_, &QAbstractButton::clicked, this, [remove = std::move(remove)] {
    if (remove) remove();
  });
  auto* mark = new QLabel;
  const int s = suRounded(60);
  mark->setFixedSize(s, s);
  mark->setPixmap(builtinPicture(picture::slotLoading, QSize(s, s)));
  loading_ = new LoopingAnimation(mark, 2200, Curve::linear(), this);
  picked_.observe(this, [this] { follow(); });
  downloading_.observe(this, [this] { follow(); });
  follow();
}

// A picture path wins over a running download, so a picture that is already there stays on show
// while downloading is set.
SoraPictureBox::Look SoraPictureBox::look() const {
  if (!picked_.get().path.isEmpty()) return Look::picture;
  return downloading_.get() ? Look::loading : Look::empty;
}

QSize SoraPictureBox::sizeHint() const { return QSize(suRounded(660), suRounded(432)); }

// Brings the cached pixmap, the two child widgets and the cursor in line with the observed values.
// It runs on every change of either value.
void SoraPictureBox::follow() {
  const Look l = look();
  const QString path = picked_.get().path;
  // The file is read only when the path changes, not on each notification or paint. New content
  // written under the same path is therefore not picked up.
  if (path != shownPath_) {
    shownPath_ = path;
    picture_ = path.isEmpty() ? QPixmap() : QPixmap(path);
  }
  remove_->setVisible(l == Look::picture);
  loading_->setVisible(l == Look::loading);
  setCursor(l == Look::loading ? Qt::ArrowCursor : Qt::PointingHandCursor);
  update();
}

// The children are in no layout, so each resize places them by hand: the remove button 15 units
// from the top right corner, the loading mark in the middle.
void SoraPictureBox::resizeEvent(QResizeEvent*) {
  remove_->move(width() - suRounded(15) - remove_->width(), suRounded(15));
  const QSize s = loading_->sizeHint();
  loading_->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
}

void SoraPictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), su(16), su(16));
  p.setClipPath(clip);
  const Look l = look();
  if (l == Look::picture) {
    p.fillRect(rect(), Qt::black);
    // A file that could not be decoded leaves a null pixmap, and the slot then stays plain black
    // with its remove button.
    if (!picture_.isNull()) {
      // Fits the whole picture inside the box and leaves black bars. A 1920 x 1080 picture in a
      // 660 x 432 box becomes 660 x 371 and starts 30 pixels from the top.
      const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
      const QRect target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                         fitted.height());
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawPixmap(target, picture_);
    }
    return;
  }
  p.fillRect(rect(), pickThemeColor(kSoraFill));
  // The loading mark is a child widget that paints itself, so the background is enough here.
  if (l == Look::loading) return;
  const int icon = suRounded(64);
  const QFont f = pixelFont(sp(24));
  const int textH = QFontMetrics(f).height();
  // Picture, 16 unit gap and text line are centred as one block. With one pixel per unit and a 28
  // pixel line, the block starts at (432 - 64 - 16 - 28) / 2 = 162.
  const int top = (height() - icon - suRounded(16) - textH) / 2;
  p.drawPixmap((width() - icon) / 2, top, builtinPicture(picture::upload, QSize(icon, icon), pickThemeColor(kSoraGrey)));
  p.setFont(f);
  p.setPen(pickThemeColor(kSoraGrey));
  p.drawText(QRect(0, top + icon + suRounded(16), width(), textH), Qt::AlignHCenter | Qt::AlignTop, description_);
}

// The state at release decides: an empty slot starts picking, a filled one opens the preview, a
// loading one ignores the tap. Taps on the remove button do not arrive here, as that child handles
// its own mouse events.
void SoraPictureBox::mouseReleaseEvent(QMouseEvent*) {
  switch (look()) {
    case Look::empty:
      if (pick_) pick_();
      break;
    case Look::picture:
      haptic();
      showImagePreview(QStringList{picked_.get().path});
      break;
    case Look::loading:
      break;
  }
}

QWidget* buildPictureSlot(SoraGeneratorState& state, QString description, std::function<void()> pick,
                          std::function<void()> remove, SoraPictureBox** slot) {
  auto* section = new QWidget;
  auto* note = new QLabel(tr_("aivideo_image_ai_video_prompt_optional"));
  note->setFont(pixelFont(sp(26)));
  note->setStyleSheet(soraGreyStyle());
  QVBoxLayout* col = soraSectionColumn(section, buildSectionHeaderSimple(tr_("aivideo_image_ai_video_upload"), note));
  col->addWidget(soraSpacer(10));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(suRounded(45), 0, suRounded(45), 0);
  auto* s = new SoraPictureBox(state, std::move(description), std::move(pick), std::move(remove));
  row->addWidget(s);
  col->addLayout(row);
  col->addWidget(soraSpacer(40));
  // Optional out parameter for callers that need the box itself; it stays owned by the returned
  // section, which has no parent yet.
  if (slot) *slot = s;
  return section;
}

// ---- prompt section

SoraPromptSection::SoraPromptSection(SoraGeneratorLogic& logic, QString titleKey, QString aiWritingLog,
                                     SoraPromptHeading heading, QWidget* parent)
    : QWidget(parent), logic_(logic), state_(logic.form()), aiWritingLog_(std::move(aiWritingLog)), heading_(heading) {
  // Created for each heading, even those that do not show it, so render() can use aiWriting_
  // without a null check.
  auto* ai = new SoraTextButton(tr_("aivideo_create_by_ai") + QStringLiteral(" >"), 26);
  ai->setObjectName(QStringLiteral("sora_ai_writing"));
  ai->icon = QString::fromLatin1(picture::aiWriting);
  ai->gradient = true;
  aiWriting_ = ai;
  QObject::connect(aiWriting_, &QAbstractButton::clicked, this, [this] { tapAiWriting(); });
  QWidget* header = nullptr;
  if (heading_ == SoraPromptHeading::aiWriting) {
    header = buildSectionHeader(tr_(titleKey), nullptr, aiWriting_);
  } else {
    // No writing entry on this page: the title alone, or with its grey "optional".
    QLabel* note = nullptr;
    if (heading_ == SoraPromptHeading::optional) {
      note = new QLabel(tr_("aivideo_image_ai_video_prompt_optional"));
      note->setObjectName(QStringLiteral("sora_prompt_optional"));
      note->setFont(pixelFont(sp(26)));
      note->setStyleSheet(soraGreyStyle());
    }
    header = buildSectionHeaderSimple(tr_(titleKey), note);
    // In these headings no layout takes the button, so the section adopts it. Without a parent it
    // would leak, and showing it would open a separate window.
    aiWriting_->setParent(this);
    aiWriting_->hide();
  }
  QVBoxLayout* col = soraSectionColumn(this, header);
  col->addWidget(soraSpacer(10));

  auto* frameRow = new QHBoxLayout;
  frameRow->setContentsMargins(suRounded(30), 0, suRounded(30), 0);
  frame_ = new QWidget;
  frame_->setObjectName(QStringLiteral("sora_prompt_frame"));
  frame_->setAttribute(Qt::WA_StyledBackground);
  auto* inner = new QVBoxLayout(frame_);
  inner->setContentsMargins(suRounded(32), suRounded(30), suRounded(4), suRounded(4));
  inner->setSpacing(0);
  box_ = new QPlainTextEdit;
  box_->setFrameShape(QFrame::NoFrame);
  box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box_->setFont(pixelFont(sp(28)));
  // Tab moves on to the next control instead of entering a tab character in the prompt.
  box_->setTabChangesFocus(true);
  box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // This filter tracks focus and catches the Enter keys, while the one on the viewport notices
  // width changes. Both end up in eventFilter().
  box_->installEventFilter(this);
  // The lines a text takes follow the width it is laid out at.
  box_->viewport()->installEventFilter(this);
  installTextMagnifier(box_);
  inner->addWidget(box_);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  counter_ = new QLabel;
  counter_->setFont(pixelFont(sp(26)));
  bottom->addWidget(counter_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  bottom->addStretch(1);
  auto* random = new SoraTextButton(tr_("aivideo_text_ai_video_prompt_refresh"), 26);
  random->icon = QString::fromLatin1(picture::promptRefresh);
  random_button_ = random;
  bottom->addWidget(random_button_);
  auto* bar = new QWidget;
  bar->setFixedSize(suRounded(3), suRounded(24));
  bar->setObjectName(QStringLiteral("sora_prompt_bar"));
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setStyleSheet(QStringLiteral("#sora_prompt_bar{background:#CCCCCC;}"));
  bottom->addSpacing(suRounded(8));
  bottom->addWidget(bar, 0, Qt::AlignVCenter);
  bottom->addSpacing(suRounded(8));
  clear_ = new SoraTextButton(tr_("tool_detail_clear_btn"), 26);
  bottom->addWidget(clear_);
  auto* bottomHost = new QWidget;
  bottomHost->setLayout(bottom);
  bottomHost->setFixedHeight(suRounded(58));
  inner->addWidget(bottomHost);
  frameRow->addWidget(frame_);
  col->addLayout(frameRow);

  chipStrip_ = new QWidget(this);
  auto* chipCol = new QVBoxLayout(chipStrip_);
  chipCol->setContentsMargins(suRounded(40), suRounded(20), suRounded(40), 0);
  chipContent_ = new QWidget;
  auto* chipRow = new QHBoxLayout(chipContent_);
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setSpacing(suRounded(14));
  QScrollArea* strip = buildSidewaysStrip(chipContent_, suRounded(64), chipStrip_);
  chipCol->addWidget(strip);
  col->addWidget(chipStrip_);
  col->addWidget(soraSpacer(40));

  QObject::connect(box_, &QPlainTextEdit::textChanged, this, [this] { onTextEdited(); });
  QObject::connect(clear_, &QAbstractButton::clicked, this, [this] {
    logic_.setPrompt(QString());
    syncText();
  });
  QObject::connect(random_button_, &QAbstractButton::clicked, this, [this] { tapRandom(); });
  // Fires on changes of the length. A replacement prompt can have the same length as the old one,
  // which is why the handlers that set a prompt also call syncText() themselves.
  state_.promptLength.observe(this, [this] {
    syncText();
    renderCounter();
  });
  render();
}

bool SoraPromptSection::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_->viewport() && event->type() == QEvent::Resize &&
      static_cast<QResizeEvent*>(event)->oldSize().width() != box_->viewport()->width())
    fitBoxHeight();
  if (watched == box_) {
    if (event->type() == QEvent::FocusIn) state_.promptController.focused = true;
    if (event->type() == QEvent::FocusOut) state_.promptController.focused = false;
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // The keyboard's action is "done": the text is handed over and the box left.
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        logic_.onPromptChanged(box_->toPlainText());
        unfocus();
        // Returning true swallows the key press, so the edit box never turns it into a line break.
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void SoraPromptSection::unfocus() {
  // Set directly because clearFocus() sends a focus-out event only when the box has the focus; the
  // flag must be false in either case.
  state_.promptController.focused = false;
  if (box_->hasFocus()) box_->clearFocus();
}

// Handles edits made in the box itself. The text in the state is read before onPromptChanged()
// passes on the new one, because the comparison needs the text from before the edit to tell
// entered breaks from those already there.
void SoraPromptSection::onTextEdited() {
  if (applying_) return;
  const QString typed = box_->toPlainText();
  // No line break enters the text, typed or pasted; a text put in keeps its own.
  const QString text = withoutEnteredBreaks(state_.promptController.text, typed);
  if (text != typed) putText(text);
  fitBoxHeight();
  logic_.onPromptChanged(text);
}

void SoraPromptSection::putText(const QString& text) {
  // setPlainText() emits textChanged while it runs. The flag makes onTextEdited() ignore that
  // signal, so a text put in by code is neither filtered nor reported back as typing.
  applying_ = true;
  box_->setPlainText(text);
  // Replacing the whole text resets the cursor to the start, so it is moved to the end, where
  // typing continues.
  QTextCursor c = box_->textCursor();
  c.movePosition(QTextCursor::End);
  box_->setTextCursor(c);
  applying_ = false;
}

void SoraPromptSection::syncText() {
  const QString& text = state_.promptController.text;
  // Equal text is left alone, because putText() would move the cursor to the end and drop the undo
  // history. This matters while the user types, when each change of length leads back here.
  if (box_->toPlainText() == text) return;
  putText(text);
  fitBoxHeight();
  renderCounter();
}

void SoraPromptSection::fitBoxHeight() {
  // It grows with its text's laid-out lines (a text put in keeps its line breaks) up to six
  // lines, then scrolls.
  constexpr int kMostLines = 6;
  const QFontMetrics fm(box_->font());
  const int margin = int(std::ceil(box_->document()->documentMargin()));
  // The wrapping width is the viewport without the document margin on both sides. Before the first
  // layout this could be zero or negative, hence the minimum of 1.
  const int usable = std::max(1, box_->viewport()->width() - 2 * margin);
  const TextLinesFit fit = fitTextLines(box_->toPlainText(), box_->font(), usable, kMostLines);
  // Room for the lines and the document's own margins; a scroll bar only past six lines.
  const int margins = 2 * margin + box_->frameWidth() * 2 + 2;
  // An empty text still gets the height of one line. For example, a text height of 90 with a
  // document margin of 4 and no frame gives 90 + 8 + 0 + 2 = 100 pixels.
  const int h = std::max<int>(fm.lineSpacing(), int(std::ceil(fit.height))) + margins;
  // Switching the bar on can narrow the viewport; the resize then comes back through eventFilter()
  // and the lines are measured again at the new width.
  box_->setVerticalScrollBarPolicy(fit.lines > kMostLines ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  if (box_->height() != h) box_->setFixedHeight(h);
  box_->ensureCursorVisible();
}

void SoraPromptSection::renderCounter() {
  const LengthCount count{state_.promptLength.get(), state_.promptLimit.max};
  const int length = count.count;
  counter_->setText(count.text());
  soraSetStyle(counter_, QStringLiteral("color:%1;").arg(lengthInk(count, pickThemeColor(kSoraGrey)).name()));
  // The constructor stores a SoraTextButton in clear_, and this cast relies on that. Its ink is a
  // plain field, so the repaint has to be requested by hand.
  auto* clear = static_cast<SoraTextButton*>(clear_);
  clear->ink = length > 0 ? kPrimaryColor : pickThemeColor(kSoraGrey);
  clear->update();
}

// Applies everything that depends on the theme or the form state, and can be called repeatedly.
// The chips come last because the method returns early when they are unchanged; a step added below
// that return would usually be skipped.
void SoraPromptSection::render() {
  soraSetStyle(frame_, QStringLiteral("#sora_prompt_frame{background:%1;border-radius:%2px;}")
                           .arg(pickThemeColor(kSoraFill).name())
                           .arg(suRounded(16)));
  soraSetStyle(box_, QStringLiteral("QPlainTextEdit{background:transparent;color:%1;}").arg(soraInk().name()));
  if (box_->placeholderText() != state_.placeholder) box_->setPlaceholderText(state_.placeholder);
  aiWriting_->setVisible(heading_ == SoraPromptHeading::aiWriting && !state_.toolModules.isEmpty());
  syncText();
  fitBoxHeight();
  renderCounter();
  chipStrip_->setVisible(!state_.promptExamples.isEmpty());
  const QList<PromptExample> examples =
      state_.promptExamples.first(shownEntries(state_.promptExamples.size(), kMaxChips, "SoraPromptSection"));
  if (shownExamples_ == examples) return;
  shownExamples_ = examples;
  QLayout* row = chipContent_->layout();
  // This also removes the stretch from the previous pass, so one is added again after the new
  // chips.
  soraClearLayout(row);
  chips_.clear();
  for (int i = 0; i < shownExamples_.size(); ++i) {
    QAbstractButton* chip = buildTextChip(shownExamples_.at(i).title, 64, chipContent_);
    // The chip remembers its position, not its prompt. That works because chips and shownExamples_
    // are replaced together, and tapChip() checks the range.
    QObject::connect(chip, &QAbstractButton::clicked, this, [this, i] { tapChip(i); });
    row->addWidget(chip);
    chip->show();
    chips_.append(chip);
  }
  static_cast<QHBoxLayout*>(row)->addStretch(1);
}

void SoraPromptSection::tapChip(int index) {
  if (index < 0 || index >= shownExamples_.size()) return;
  // Copied now, since a render() during the delay may replace the list of examples.
  const QString prompt = shownExamples_.at(index).prompt;
  unfocus();
  // The keyboard goes first; the text follows a moment later. A second chip within the
  // delay schedules its own, later replacement.
  appClock().after(10, this, [this, prompt] {
    logic_.setPrompt(prompt);
    syncText();
  });
}

void SoraPromptSection::tapRandom() {
  haptic(HapticKind::medium);
  const int n = int(state_.promptExamples.size());
  if (n == 0) return;
  // random_ can replace the built-in choice, and the check below guards against an index it
  // returns outside the list. The built-in one yields 0 to n - 1. The draw covers all examples in
  // the state, including those beyond the limit on shown chips.
  const int i = random_ ? random_(n) : int(QRandomGenerator::global()->bounded(n));
  if (i < 0 || i >= n) return;
  logic_.setPrompt(state_.promptExamples.at(i).prompt);
  syncText();
}

void SoraPromptSection::tapAiWriting() {
  unfocus();
  haptic(HapticKind::medium);
  // The section goes along as a QPointer because the sheet can stay open longer than this widget
  // lives.
  soraAiWriting(QPointer<SoraPromptSection>(this), &logic_, state_.toolModules, aiWritingLog_);
}

// ---- model picker

SoraModelPicker::SoraModelPicker(SoraGeneratorLogic& logic, std::function<void()> unfocus, QWidget* parent)
    : QWidget(parent), logic_(logic), state_(logic.form()), unfocus_(std::move(unfocus)) {
  QVBoxLayout* col = soraSectionColumn(this, buildSectionHeaderSimple(tr_("paint_title_module")));
  col->addWidget(soraSpacer(10));
  column_ = new QVBoxLayout;
  column_->setContentsMargins(suRounded(30), 0, suRounded(30), 0);
  column_->setSpacing(suRounded(20));
  col->addLayout(column_);
  col->addWidget(soraSpacer(40));
  state_.selectedModel.observe(this, [this] { render(); });
  render();
}

// Rebuilds the rows only when the list of models has changed, then marks the selection in any
// case. A change of selection alone therefore keeps the existing buttons, including the one whose
// click is still being handled.
void SoraModelPicker::render() {
  setVisible(state_.hasModels);
  const QList<SoraModel> models = state_.models.first(shownEntries(state_.models.size(), kMaxRows, "SoraModelPicker"));
  if (models != shown_) {
    shown_ = models;
    soraClearLayout(column_);
    rows_.clear();
    for (const SoraModel& model : shown_) {
      auto* row = new SoraModelRow(model, nullptr);
      // The model is captured by copy, so the handler does not depend on shown_, which a later
      // render() replaces.
      QObject::connect(row, &QAbstractButton::clicked, this, [this, model] {
        if (unfocus_) unfocus_();
        haptic();
        logic_.selectModel(model);
      });
      column_->addWidget(row);
      // Comes after addWidget(), which gives the row its parent; shown before that, it would open
      // as a window of its own.
      row->show();
      rows_.append(row);
    }
  }
  const QString selected = state_.selectedModel.get().model_id;
  for (QAbstractButton* row : rows_) {
    // The cast holds because rows_ is filled only with SoraModelRow objects above. Rows are
    // matched by model_id, so an id that is not in the list leaves them all unchecked.
    row->setChecked(static_cast<SoraModelRow*>(row)->model().model_id == selected);
    row->update();
  }
}

// ---- argument panel

SoraArgsPanel::SoraArgsPanel(SoraGeneratorLogic& logic, std::function<void()> unfocus, QWidget* parent)
    : QWidget(parent), logic_(logic), state_(logic.form()), unfocus_(std::move(unfocus)) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  panel_ = new QWidget;
  QVBoxLayout* panelCol = soraSectionColumn(panel_, buildSectionHeaderSimple(tr_("aivideo_model_args")));
  panelCol->addWidget(soraSpacer(10));
  area_ = new QWidget;
  panelCol->addWidget(area_);
  panelCol->addWidget(soraSpacer(40));
  col->addWidget(panel_);
  gap_ = soraSpacer(kSoraArgsGapUnits);
  col->addWidget(gap_);
  // Nothing is laid out yet: the cell sizes need the width that the first render() brings.
  panel_->hide();
  gap_->hide();
}

// render() dereferences modelArgs only after this has returned true, so the has_value() test must
// stay part of it.
bool SoraArgsPanel::panelShown() const { return state_.hasModelArgs && state_.modelArgs.has_value(); }

void SoraArgsPanel::render(double width) {
  if (!panelShown()) {
    panel_->hide();
    // The gap takes the panel's place only if the panel has been shown before; until then the
    // hidden panel takes no room at all.
    gap_->setVisible(shownOnce_);
    cells_.clear();
    dropButtons();
    // Marks the panel as not laid out: resizeEvent() then does nothing, and the next render() with
    // arguments cannot match the old width.
    laidWidth_ = -1;
    return;
  }
  shownOnce_ = true;
  gap_->hide();
  panel_->show();
  const bool wide = AppLogic::ensureRegistered()->state.isWideLayout;
  const QList<SoraArgCell> cells = soraArgCells(*state_.postData, *state_.modelArgs);
  auto sameCells = [&] {
    if (cells.size() != cells_.size()) return false;
    for (int i = 0; i < cells.size(); ++i)
      if (cells[i].value != cells_[i].value || cells[i].labels != cells_[i].labels) return false;
    return true;
  };
  const double area = std::max(1.0, width - 2 * su(30));
  // Skips the rebuild when values, labels, width and layout mode are all as before. It also ends
  // the recursion when setting the height below causes a resize, since the new figures are stored
  // before any widget is touched.
  if (sameCells() && laidWidth_ == area && laidWide_ == wide) return;
  cells_ = cells;
  laidWidth_ = area;
  laidWide_ = wide;
  dropButtons();
  const int n = soraArgCellsPerRow(wide);
  const double cellW = soraArgCellWidth(area, wide);
  const double gap = su(20), cellH = su(90);
  for (int i = 0; i < cells_.size(); ++i) {
    const SoraArgCell& c = cells_.at(i);
    QAbstractButton* b = buildModelArgCell(c.name, c.value, [this, i] { tapCell(i); }, cellW, area_);
    // Column is i % n and row is i / n. With one pixel per unit, a panel width of 750 and two per
    // row, cells are 335 wide, so cell 3 lands at x = 30 + 355 = 385 and y = 110.
    b->move(int(std::lround(su(30) + (i % n) * (cellW + gap))), int(std::lround((i / n) * (cellH + gap))));
    b->show();
    buttons_.append(b);
  }
  // Rounds up, so a part-filled row counts: three cells at two per row need (3 + 1) / 2 = 2 rows,
  // which take 2 * 90 + 20 = 200 units.
  const int rows = (int(cells_.size()) + n - 1) / n;
  // At least room for two rows.
  area_->setFixedHeight(int(std::lround(std::max(su(200), rows * cellH + std::max(0, rows - 1) * gap))));
}

void SoraArgsPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The list's scroll bar coming or going narrows the panel without resizing the page.
  if (laidWidth_ > 0 && width() > 0) render(width());
}

void SoraArgsPanel::dropButtons() {
  // Later: a rebuild may come while a cell's own tap is on the stack.
  for (QAbstractButton* b : buttons_) {
    // Deletion happens later, so the old buttons are hidden at once and do not show among the new
    // ones.
    b->hide();
    b->deleteLater();
  }
  buttons_.clear();
}

void SoraArgsPanel::tapCell(int i) {
  if (i < 0 || i >= cells_.size()) return;
  if (unfocus_) unfocus_();
  haptic();
  // The coroutine receives its own copy of the cell, so a rebuild of cells_ while the sheet is
  // open does not affect it.
  soraOpenSheet(QPointer<SoraArgsPanel>(this), &logic_, cells_.at(i));
}
