/*
 * Builds the pieces of a form out of small self-painted Qt widgets and ties each input to one
 * observable string. Typing, pasting and clearing in the text field write that string directly,
 * while the chips and the drop-down hand a pick to a callback and leave the string to the owner.
 * Changes of the string come back through an observer that updates what is shown. To keep the two
 * directions from feeding each other, the inputs listen to signals that fire for user input alone,
 * or block the editor's signals while setting its text.
 */
#include "app/widgets/forms/tool_form_fields.h"

#include <QtGui/QClipboard>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/layout/flow_layout.h"
#include "app/widgets/text/typed_limit.h"

namespace {

// Design units.
constexpr double kFormLabelFont = 28;
constexpr double kFormFieldFont = 26;
constexpr double kFormLineHeight = 80;
constexpr double kFormBoxHeight = 300;
constexpr double kFormChipHeight = 90;
constexpr double kFormChipGap = 10;
constexpr double kFormChipFont = 26;
constexpr ColorPair kFormFieldFill{argb(0xFFF3F5F9), argb(0xFF1F1F1F)};
constexpr ColorPair kFormMuted{argb(0xFFBBBBBB), argb(0xFF666666)};
constexpr ColorPair kFormSeparator{argb(0xFFDDDDDD), argb(0xFF444444)};

// One line of bold label text, painted by hand so that it can be cut to the current width. The
// font is made anew in every paint, so a change of scale needs just a new height and a repaint.
class FormLabel : public QWidget {
 public:
  explicit FormLabel(QString text) : text_(std::move(text)) {
    setAccessibleName(text_);
    applyScale();
    Units::observe(this, [this] { applyScale(); });
  }

 protected:
  void applyScale() {
    setFixedHeight(suPx(kFormLabelFont * 1.8));
    update();
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QFont f = pixelFont(sp(kFormLabelFont), QFont::Bold);
    p.setFont(f);
    p.setPen(pickThemeColor(colorBodyText));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(f).elidedText(text_, Qt::ElideRight, width()));
  }

 private:
  QString text_;
};

// A text button of the field (clear, paste, try), with an optional built-in picture before
// its text: accent-coloured while active, grey otherwise; it acts in both cases.
class FormTextButton : public QAbstractButton {
 public:
  FormTextButton(const QString& text, QString picture) : picture_(std::move(picture)) {
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
  }
  void setActive(bool on) {
    active_ = on;
    update();
  }
  bool isActive() const { return active_; }
  // Adds up the same parts paintEvent lays out: a square picture as high as the text line, a
  // 4-unit gap and the text, plus 20 units of width and 10 of height as padding.
  QSize sizeHint() const override {
    const QFontMetricsF m(pixelFont(sp(kFormFieldFont)));
    const int icon = picture_.isEmpty() ? 0 : int(m.height()) + suPx(4);
    return QSize(int(m.horizontalAdvance(text())) + icon + suPx(20), int(m.height()) + suPx(10));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QFont f = pixelFont(sp(kFormFieldFont));
    p.setFont(f);
    QRect area = rect();
    if (!picture_.isEmpty()) {
      const int side = int(QFontMetricsF(f).height());
      const int textWidth = int(QFontMetricsF(f).horizontalAdvance(text()));
      // Centres picture, gap and text as one group. With a width of 120, a side of 30, a gap of 4
      // and text 60 wide, the picture starts at (120 - 30 - 4 - 60) / 2 = 13 and the text at 47.
      const int left = (width() - side - suPx(4) - textWidth) / 2;
      // The picture is drawn black: tinted as the body text, so it shows on a dark field too.
      p.drawPixmap(left, (height() - side) / 2, builtinPicture(picture_, QSize(side, side), pickThemeColor(colorBodyText)));
      area.setLeft(left + side + suPx(4));
      p.setPen(active_ ? kPrimaryColor : pickThemeColor(kFormMuted));
      p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text());
      return;
    }
    p.setPen(active_ ? kPrimaryColor : pickThemeColor(kFormMuted));
    p.drawText(area, Qt::AlignCenter, text());
  }

 private:
  QString picture_;
  bool active_ = false;
};

class FormClearButton : public FormTextButton {
 public:
  FormClearButton() : FormTextButton(tr_("tool_detail_clear_btn"), QString()) {
    setObjectName(QStringLiteral("tool_detail_clear_btn"));
  }
};

// A thin upright line between the paste and the clear button.
class FormSeparator : public QWidget {
 public:
  FormSeparator() { setFixedSize(suPx(2), suPx(kFormFieldFont)); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), pickThemeColor(kFormSeparator)); }
};

// An option box whose look follows the checked state: filled with white text when checked,
// outlined otherwise. Being checkable, it toggles itself on a click before clicked is emitted,
// which ToolChoiceChips undoes.
class FormChip : public QAbstractButton {
 public:
  FormChip(const QString& label, int width) {
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(width, suPx(kFormChipHeight));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, su(16), su(16));
    if (isChecked()) {
      p.fillPath(path, kPrimaryColor);
      p.setPen(Qt::white);
    } else {
      p.setPen(QPen(pickThemeColor(colorChipOutline), 1));
      p.drawPath(path);
      p.setPen(pickThemeColor(colorBodyText));
    }
    const QFont f = pixelFont(sp(kFormChipFont));
    p.setFont(f);
    const QRectF inner = box.adjusted(su(10), 0, -su(10), 0);
    p.drawText(inner, Qt::AlignCenter, QFontMetricsF(f).elidedText(text(), Qt::ElideRight, inner.width()));
  }
};

// Enter in a one-line field moves the focus on to the next field.
class FormLineEdit : public QLineEdit {
 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      // Returning without the base class means QLineEdit does not emit returnPressed for these
      // keys.
      focusNextChild();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }
};

}  // namespace

// Returns a box without a parent, which the caller has to place in a layout or give a parent. The
// layout makes `field` and `trailing` children of the box, so they are deleted with it.
QWidget* buildLabelledField(const QString& label, QWidget* field, QWidget* trailing) {
  auto* box = new QWidget();
  auto* column = new QVBoxLayout(box);
  auto applyScale = [column] {
    column->setContentsMargins(0, suRounded(20), 0, suRounded(10));
    column->setSpacing(suRounded(14));
  };
  Units::follow(box, applyScale);
  if (trailing) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new FormLabel(label), 1);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
    column->addLayout(row);
  } else {
    column->addWidget(new FormLabel(label));
  }
  column->addWidget(field);
  return box;
}

QAbstractButton* buildFormTryButton() {
  auto* b = new FormTextButton(tr_("tool_detail_try_btn"), QString());
  b->setObjectName(QStringLiteral("tool_detail_try_btn"));
  b->setActive(true);
  return b;
}

// One editor is made, line_ for up to one line and box_ for more, and the other pointer stays
// null; the remaining methods choose by that. The observer is registered last, after the editor
// has been filled from the value.
ToolTextField::ToolTextField(std::shared_ptr<Obs<QString>> value, ToolTextFieldOptions options, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), options_(std::move(options)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(suRounded(20), suRounded(10), suRounded(20), suRounded(10));
  column->setSpacing(0);
  const QFont font = pixelFont(sp(kFormFieldFont));
  auto* clear = new FormClearButton();
  clear_ = clear;
  // Paste, a thin line and clear, at the field's lower right.
  QWidget* tools = clear_;
  if (options_.pasteButton) {
    auto* paste = new FormTextButton(tr_("tool_detail_paste_btn"), QStringLiteral("chat_action_copy"));
    paste->setObjectName(QStringLiteral("tool_detail_paste_btn"));
    paste->setActive(true);
    paste_ = paste;
    tools = new QWidget();
    auto* toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(0, 0, 0, 0);
    toolRow->setSpacing(0);
    toolRow->addWidget(paste_);
    toolRow->addWidget(new FormSeparator(), 0, Qt::AlignVCenter);
    toolRow->addWidget(clear_);
    // Shows the text before setting the value, so the observer finds both equal and leaves the
    // editor alone. A paste by this button does not call onChanged; onPaste is the owner's signal
    // for it.
    connect(paste_, &QAbstractButton::clicked, this, [this] {
      const QClipboard* clipboard = QGuiApplication::clipboard();
      const QString pasted = clipboard ? clipboard->text() : QString();
      if (!pasted.isEmpty()) {
        const QString text = pasted.left(options_.maxLength);
        if (text.size() < pasted.size()) showToast(cutToLimitText(options_.maxLength));
        setShown(text);
        value_->set(text);
      }
      if (options_.onPaste) options_.onPaste();
    });
  }
  if (options_.lines <= 1) {
    line_ = new FormLineEdit();
    line_->setFrame(false);
    line_->setFont(font);
    line_->setMaxLength(options_.maxLength);
    // The line cuts typing and pasting at its max itself: say so.
    connect(line_, &QLineEdit::inputRejected, this, [this] { showToast(cutToLimitText(options_.maxLength)); });
    line_->setPlaceholderText(options_.placeholder);
    // The 20 units taken off are the column's top and bottom margins of 10 each, so the whole
    // field comes out about 80 units high.
    line_->setFixedHeight(suPx(kFormLineHeight) - suPx(20));
    auto* row = new QHBoxLayout();
    row->addWidget(line_, 1);
    row->addWidget(tools, 0, Qt::AlignBottom);
    column->addLayout(row);
    // textEdited fires for the user's edits and not for setText, so setShown cannot come back
    // here.
    connect(line_, &QLineEdit::textEdited, this, [this](const QString& t) { edited(t); });
  } else {
    box_ = new QPlainTextEdit();
    box_->setFrameShape(QFrame::NoFrame);
    box_->setFont(font);
    box_->setPlaceholderText(options_.placeholder);
    // kFormBoxHeight holds six lines.
    box_->setFixedHeight(suPx(kFormBoxHeight * options_.lines / 6.0));
    box_->setTabChangesFocus(true);
    column->addWidget(box_);
    column->addWidget(tools, 0, Qt::AlignRight);
    // textChanged also fires for text set by code, so the comparison drops changes that already
    // match the value.
    connect(box_, &QPlainTextEdit::textChanged, this, [this] {
      if (box_->toPlainText() != value_->get()) edited(box_->toPlainText());
    });
  }
  // The field's own fill shows through the editor.
  QWidget* editor = line_ ? static_cast<QWidget*>(line_) : box_->viewport();
  QPalette pal = editor->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  editor->setPalette(pal);
  if (box_) box_->setPalette(pal);
  setShown(value_->get());
  clear->setActive(!value_->get().isEmpty());
  // Empties value and editor before onClear, so the owner sees the cleared state. onChanged is not
  // called here.
  connect(clear_, &QAbstractButton::clicked, this, [this] {
    value_->set(QString());
    setShown(QString());
    static_cast<FormClearButton*>(clear_)->setActive(false);
    if (options_.onClear) options_.onClear();
  });
  // An edit made here comes back with equal text and is skipped: setting it again would move the
  // caret and drop the undo history. A value set from elsewhere is shown.
  value_->observe(this, [this] {
    if (text() != value_->get()) setShown(value_->get());
    static_cast<FormClearButton*>(clear_)->setActive(!value_->get().isEmpty());
  });
}

void ToolTextField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), su(16), su(16));
  p.fillPath(path, pickThemeColor(kFormFieldFill));
}

QString ToolTextField::text() const { return line_ ? line_->text() : box_->toPlainText(); }

// Replaces the editor's text without it counting as an edit, so neither edited() nor onChanged
// runs.
void ToolTextField::setShown(const QString& text) {
  if (line_) {
    line_->setText(text);
  } else {
    const QSignalBlocker quiet(box_);
    box_->setPlainText(text);
  }
}

// Takes a user edit to the value. `text` is a copy because it may be cut: at a limit of 510, 512
// characters in the box become 510, in the box and in the value alike.
void ToolTextField::edited(QString text) {
  if (text.size() > options_.maxLength) {
    // The six-line box has no limit of its own: cut what was pasted or typed past it, and say so.
    text.truncate(options_.maxLength);
    showToast(cutToLimitText(options_.maxLength));
    // value_ still holds the old text here, so an unblocked textChanged could run edited() a
    // second time, inside this call.
    const QSignalBlocker quiet(box_);
    box_->setPlainText(text);
    // setPlainText puts the caret at the start; typing goes on from the end.
    box_->moveCursor(QTextCursor::End);
  }
  value_->set(text);
  if (options_.onChanged) options_.onChanged(text);
}

void ToolTextField::unfocus() {
  if (line_) line_->clearFocus();
  if (box_) box_->clearFocus();
}

// A pick does not change the value here: onPick tells the owner, and the chips follow once the
// value changes.
ToolChoiceChips::ToolChoiceChips(std::shared_ptr<Obs<QString>> value, QList<QPair<QString, QString>> options,
                                 int chipWidth, std::function<void(const QString&, const QString&)> onPick,
                                 QWidget* parent, int gap)
    : QWidget(parent), value_(std::move(value)), chipWidth_(chipWidth), gap_(gap < 0 ? suRounded(kFormChipGap) : gap) {
  auto* flow = new FlowLayout(gap_, gap_, this);
  flow->setContentsMargins(0, 0, 0, 0);
  QList<FormChip*> made;
  for (const auto& [label, v] : options) {
    auto* chip = new FormChip(label, chipWidth);
    chip->setProperty("optionValue", v);
    chip->setChecked(value_->get() == v);
    flow->addWidget(chip);
    made.append(chip);
    connect(chip, &QAbstractButton::clicked, this, [this, chip, label = label, v = v, onPick] {
      // Undoes the toggle Qt has just made. With the value "a" a tap on "b" leaves "b" unchecked
      // until the owner sets the value; a tap on the chosen chip keeps it checked.
      chip->setChecked(value_->get() == v);
      if (onPick) onPick(label, v);
    });
  }
  // Compares every chip with the value, so the old choice is unchecked as the new one is checked.
  // A value matching no option leaves all chips unchecked, and options sharing a value are checked
  // together.
  value_->observe(this, [this, made] {
    for (FormChip* c : made) c->setChecked(value_->get() == c->property("optionValue").toString());
  });
}

QList<QAbstractButton*> ToolChoiceChips::chips() const { return findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly); }

ToolSelectField::ToolSelectField(std::shared_ptr<Obs<QString>> value, QList<QPair<QString, QString>> options,
                                 std::function<void(const QString&)> onPick, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  combo_ = new QComboBox();
  combo_->setFont(pixelFont(sp(kFormFieldFont)));
  combo_->setMinimumHeight(suPx(kFormLineHeight));
  for (const auto& [label, v] : options) combo_->addItem(label, v);
  // findData gives -1 for a value that is no option's, and index -1 leaves the box with nothing
  // selected.
  combo_->setCurrentIndex(combo_->findData(value->get()));
  column->addWidget(combo_);
  // activated fires for a choice by the user, even of the current entry, and not for
  // setCurrentIndex, so the observer below does not call onPick.
  connect(combo_, &QComboBox::activated, this, [this, onPick](int index) {
    if (onPick) onPick(combo_->itemData(index).toString());
  });
  value->observe(this, [this, value] {
    const int i = combo_->findData(value->get());
    if (i != combo_->currentIndex()) combo_->setCurrentIndex(i);
  });
}
