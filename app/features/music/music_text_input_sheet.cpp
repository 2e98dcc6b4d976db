/*
 * Lets the user type a limited line of text and confirm it. Each edit passes through onEdited(),
 * which trims the input and stores it in text_. The observer of text_ then sets enabled_, which
 * the button follows, and redraws the counter. confirm() hands the stored text to the callback
 * together with a function that closes the sheet.
 */
#include "app/features/music/music_text_input_sheet.h"

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/music/music_form_parts.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/state/credits_config.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "app/widgets/text/text_magnifier.h"
#include "app/widgets/text/typed_limit.h"

MusicTextInputSheet::MusicTextInputSheet(int maxLength, QString buttonTitle, Confirm confirm, QWidget* parent)
    : QWidget(parent), maxLength_(maxLength), confirm_(std::move(confirm)) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, suRounded(20), 0, suRounded(20));
  col->setSpacing(suRounded(40));
  box_ = new QWidget;
  // The style sheet in render() selects the box by this name, so its border and background do not
  // spread to the field and counter inside it.
  box_->setObjectName(QStringLiteral("music_sheet_box"));
  // A plain QWidget needs this attribute to have its style sheet background drawn.
  box_->setAttribute(Qt::WA_StyledBackground);
  box_->setFixedHeight(suRounded(96));
  auto* row = new QHBoxLayout(box_);
  row->setContentsMargins(suRounded(28), 0, suRounded(28), 0);
  row->setSpacing(suRounded(16));
  edit_ = new QLineEdit;
  edit_->setFrame(false);
  edit_->setFont(pixelFont(sp(28)));
  edit_->setPlaceholderText(tr_("aimusic_create_sheet_placeholder"));
  row->addWidget(edit_, 1, Qt::AlignVCenter);
  counter_ = new QLabel;
  counter_->setFont(pixelFont(sp(26)));
  row->addWidget(counter_, 0, Qt::AlignVCenter);
  col->addWidget(box_);
  installTextMagnifier(edit_);

  CreateButtonOptions options;
  // The button watches this member through its address, so setting enabled_ is enough to switch
  // it.
  options.enabled = &enabled_;
  options.showTips = false;
  options.paddingLeft = 0;
  options.paddingRight = 0;
  // A zero cost shows no cost label.
  button_ = buildCreateButton(this, CreditsConfig{}, buttonTitle, [this] { this->confirm(); }, options);
  col->addWidget(button_);
  col->addStretch(1);

  edit_->setText(QString());
  edit_->setCursorPosition(0);
  // textEdited fires for user edits but not for setText(), so the correction in onEdited() does
  // not call itself again.
  QObject::connect(edit_, &QLineEdit::textEdited, this, [this](const QString& t) { onEdited(t); });
  // Done removes the focus; the sheet stays.
  QObject::connect(edit_, &QLineEdit::returnPressed, this, [this] { edit_->clearFocus(); });
  // The signal covers the whole application, so changes that do not involve this field are
  // filtered out. The log shows true when the field gains the focus and false when it loses it.
  QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (old == edit_ || now == edit_) log("SheetInput focus ", now == edit_);
  });
  // An unchanged text is not expected to need this path at the start, so the constructor calls
  // render() itself below.
  text_.observe(this, [this] {
    enabled_.set(!text_.get().isEmpty());
    render();
  });
  render();
}

MusicTextInputSheet::~MusicTextInputSheet() = default;

QSize MusicTextInputSheet::sizeHint() const {
  QSize hint = QWidget::sizeHint();
  // The height is capped at kMaxHeightUnits, converted to pixels; a smaller hint stays as it is.
  hint.setHeight(std::min(hint.height(), suRounded(kMaxHeightUnits)));
  return hint;
}

void MusicTextInputSheet::onEdited(const QString& typed) {
  // The rule compares the last accepted text with what the field now holds and returns what may
  // stay.
  const QString text = musicFieldInput(text_.get(), typed, maxLength_, true);
  if (text != typed) {
    const int grown = int(typed.size() - text.size());
    // The cursor is read before setText(), which moves it to the end. If 12 characters are cut to
    // 10 with the cursor at 6, it goes back to 4; the clamp keeps it inside the text.
    const int cursor = edit_->cursorPosition();
    edit_->setText(text);
    edit_->setCursorPosition(std::clamp(cursor - grown, 0, int(text.size())));
  }
  text_.set(text);
}

void MusicTextInputSheet::confirm() {
  // The check is repeated here because confirm() is public and can be called without the button.
  if (!enabled_.get()) return;
  edit_->clearFocus();
  // The callback may call close much later, for example after a request. The QPointer turns that
  // call into nothing if the sheet has been destroyed by then.
  QPointer<MusicTextInputSheet> self(this);
  if (confirm_) confirm_(text_.get(), [self] {
    if (self) MiSheet::close(self);
  });
}

void MusicTextInputSheet::render() {
  const QString style = QStringLiteral("#music_sheet_box{background:%1;border:%2px solid %3;border-radius:%4px;}")
                            .arg(pickThemeColor(kMusicFieldFill).name())
                            .arg(std::max(1, suRounded(2)))
                            .arg(pickThemeColor(kMusicFieldBorder).name())
                            .arg(suRounded(16));
  // Setting a style sheet makes Qt restyle the widget, so an unchanged one is skipped; render()
  // runs on every change of the text.
  if (box_->styleSheet() != style) box_->setStyleSheet(style);
  const QString editStyle = QStringLiteral("QLineEdit{background:transparent;border:none;color:%1;}")
                                .arg(pickThemeColor(colorBodyText).name());
  if (edit_->styleSheet() != editStyle) edit_->setStyleSheet(editStyle);
  // size() counts UTF-16 units, so an emoji outside the basic plane counts as two.
  counter_->setText(LengthCount{int(text_.get().size()), maxLength_}.text());
  counter_->setStyleSheet(QStringLiteral("color:%1;").arg(pickThemeColor(kMusicGreyText).name()));
}
