/*
 * Builds the controls of a form: a captioned wrapper, a text field with a clear button, a group of
 * choice chips and a drop-down. The last three share a string observable with their owner and
 * follow it through observe, so a value set elsewhere shows up in them. The text field stores
 * edits in the observable itself, while the chips and the drop-down pass the pick to a callback
 * and leave the storing to it. Updates made by code are kept from looking like user input.
 */
#include "app/widgets/tool_form_fields.h"

#include <QtGui/QFontMetricsF>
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

#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/widgets/colors.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/pixel_font.h"
#include "app/widgets/themed_parts.h"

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
constexpr ColorPair kFormChipBorder{argb(0xFFDDDDDD), argb(0xFF444444)};

class FormLabel : public QWidget {
 public:
  explicit FormLabel(QString text) : text_(std::move(text)) {
    // Painting may shorten the text with an ellipsis, so the full text is kept as the accessible
    // name.
    setAccessibleName(text_);
    setFixedHeight(suPx(kFormLabelFont * 1.8));
  }

 protected:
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

// The clear button: blue while the field has text, grey when empty; it acts in both cases.
class FormClearButton : public QAbstractButton {
 public:
  FormClearButton() {
    setText(tr_("tool_detail_clear_btn"));
    setObjectName(QStringLiteral("tool_detail_clear_btn"));
    setCursor(Qt::PointingHandCursor);
  }
  void setActive(bool on) {
    active_ = on;
    update();
  }
  bool isActive() const { return active_; }
  // Painting is done by hand, so the size is measured with the same font that paintEvent uses,
  // plus some slack.
  QSize sizeHint() const override {
    const QFontMetricsF m(pixelFont(sp(kFormFieldFont)));
    return QSize(int(m.horizontalAdvance(text())) + suPx(20), int(m.height()) + suPx(10));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(pixelFont(sp(kFormFieldFont)));
    p.setPen(active_ ? kPrimaryColor : pickThemeColor(kFormMuted));
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  bool active_ = false;
};

// A checkable button drawn as a rounded box: filled when checked, outlined otherwise. Its size is
// fixed, so a long label is elided.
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
    // The half-pixel inset keeps the one-pixel outline inside the widget: at a width of 100 the
    // path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, su(16), su(16));
    if (isChecked()) {
      p.fillPath(path, kPrimaryColor);
      p.setPen(Qt::white);
    } else {
      p.setPen(QPen(pickThemeColor(kFormChipBorder), 1));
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
      // The key does not reach QLineEdit, so returnPressed is not emitted.
      focusNextChild();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }
};

}  // namespace

// The returned widget has no parent, so the caller must place or delete it; `field` becomes its
// child through the layout.
QWidget* buildLabelledField(const QString& label, QWidget* field) {
  auto* box = new QWidget();
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, suRounded(20), 0, suRounded(10));
  column->setSpacing(suRounded(14));
  column->addWidget(new FormLabel(label));
  column->addWidget(field);
  return box;
}

ToolTextField::ToolTextField(std::shared_ptr<Obs<QString>> value, ToolTextFieldOptions options, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), options_(std::move(options)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(suRounded(20), suRounded(10), suRounded(20), suRounded(10));
  column->setSpacing(0);
  const QFont font = pixelFont(sp(kFormFieldFont));
  auto* clear = new FormClearButton();
  clear_ = clear;
  // Exactly one of line_ and box_ is created here and the other stays null; the other methods
  // choose their branch by that.
  if (options_.lines <= 1) {
    line_ = new FormLineEdit();
    line_->setFrame(false);
    line_->setFont(font);
    line_->setMaxLength(options_.maxLength);
    line_->setPlaceholderText(options_.placeholder);
    // The 20 units taken off match the column's top and bottom margins of 10 each, so the whole
    // field comes to about 80.
    line_->setFixedHeight(suPx(kFormLineHeight) - suPx(20));
    auto* row = new QHBoxLayout();
    row->addWidget(line_, 1);
    row->addWidget(clear_, 0, Qt::AlignBottom);
    column->addLayout(row);
    // textEdited reports user edits only, so setText in setShown does not come back through
    // edited().
    connect(line_, &QLineEdit::textEdited, this, [this](const QString& t) { edited(t); });
  } else {
    box_ = new QPlainTextEdit();
    box_->setFrameShape(QFrame::NoFrame);
    box_->setFont(font);
    box_->setPlaceholderText(options_.placeholder);
    box_->setFixedHeight(suPx(kFormBoxHeight));
    // Tab moves on to the next control instead of inserting a tab character.
    box_->setTabChangesFocus(true);
    column->addWidget(box_);
    column->addWidget(clear_, 0, Qt::AlignRight);
    connect(box_, &QPlainTextEdit::textChanged, this, [this] {
      // textChanged fires for changes made by code as well; text that already equals the stored
      // value needs no handling.
      if (box_->toPlainText() != value_->get()) edited(box_->toPlainText());
    });
  }
  setShown(value_->get());
  clear->setActive(!value_->get().isEmpty());
  connect(clear_, &QAbstractButton::clicked, this, [this] {
    value_->set(QString());
    // Neither this nor the observer leads to edited(), so clearing calls onClear but not
    // onChanged.
    setShown(QString());
    static_cast<FormClearButton*>(clear_)->setActive(false);
    if (options_.onClear) options_.onClear();
  });
  value_->observe(this, [this] {
    // While the user types, edited() stores what the field already shows. Without the comparison
    // the text would be set again and the cursor would jump.
    if (text() != value_->get()) setShown(value_->get());
    static_cast<FormClearButton*>(clear_)->setActive(!value_->get().isEmpty());
  });
}

QString ToolTextField::text() const { return line_ ? line_->text() : box_->toPlainText(); }

void ToolTextField::setShown(const QString& text) {
  if (line_) {
    line_->setText(text);
  } else {
    // setPlainText emits textChanged, which would otherwise treat this text as an edit.
    const QSignalBlocker quiet(box_);
    box_->setPlainText(text);
  }
}

void ToolTextField::edited(QString text) {
  // QLineEdit keeps to its own maxLength, so only the box gets in here and box_ can be used
  // without a check.
  if (text.size() > options_.maxLength) {
    // The six-line box has no limit of its own: cut what was pasted or typed past it.
    text.truncate(options_.maxLength);
    const QSignalBlocker quiet(box_);
    box_->setPlainText(text);
    // setPlainText moved the cursor to the start; typing should go on at the end.
    box_->moveCursor(QTextCursor::End);
  }
  // Stored before the callback runs, so onChanged can already read the new text from the
  // observable.
  value_->set(text);
  if (options_.onChanged) options_.onChanged(text);
}

void ToolTextField::unfocus() {
  if (line_) line_->clearFocus();
  if (box_) box_->clearFocus();
}

// The checked chip always mirrors the observable. A click reports the pick through onPick, and the
// selection moves only when the value is changed, normally by that callback.
ToolChoiceChips::ToolChoiceChips(std::shared_ptr<Obs<QString>> value, QList<QPair<QString, QString>> options,
                                 int chipWidth, std::function<void(const QString&, const QString&)> onPick,
                                 QWidget* parent)
    : QWidget(parent), value_(std::move(value)), chipWidth_(chipWidth) {
  auto* flow = new FlowLayout(suRounded(kFormChipGap), suRounded(kFormChipGap), this);
  flow->setContentsMargins(0, 0, 0, 0);
  QList<FormChip*> made;
  for (const auto& [label, v] : options) {
    auto* chip = new FormChip(label, chipWidth);
    // Kept on the chip so that the observer can compare it with the new value.
    chip->setProperty("optionValue", v);
    chip->setChecked(value_->get() == v);
    flow->addWidget(chip);
    made.append(chip);
    connect(chip, &QAbstractButton::clicked, this, [this, chip, label = label, v = v, onPick] {
      // Qt has already toggled the chip by now, so this undoes it. With "a" stored, a click on "b"
      // unchecks "b" again; once onPick stores "b", the observer checks it and unchecks "a". A
      // click on the selected chip leaves it checked.
      chip->setChecked(value_->get() == v);
      if (onPick) onPick(label, v);
    });
  }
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
  // findData gives -1 for a value that is not among the options, and the box then shows no
  // selection.
  combo_->setCurrentIndex(combo_->findData(value->get()));
  column->addWidget(combo_);
  // activated is emitted for user picks only, also when the same item is picked again, so
  // setCurrentIndex below does not call onPick.
  connect(combo_, &QComboBox::activated, this, [this, onPick](int index) {
    if (onPick) onPick(combo_->itemData(index).toString());
  });
  value->observe(this, [this, value] {
    const int i = combo_->findData(value->get());
    // A pick already moved the box to its item, so storing that value in onPick changes nothing
    // here.
    if (i != combo_->currentIndex()) combo_->setCurrentIndex(i);
  });
}
