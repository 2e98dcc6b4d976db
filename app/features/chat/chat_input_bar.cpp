/*
 * Joins a plain text field, a hold-to-talk button and a picture preview to the chat's ChatLogic.
 * Enter, pastes and our menu items leave the field through callbacks and end in `insertAtCursor`
 * or `sendInput`, while ordinary typing arrives in `onTextChanged`. Both editing paths hold the
 * text to `maxLength` and then call `calcLines`; changes of the observed state run `render`, which
 * sets heights, the page shown and the preview. `settingText_` marks the bar's own writes, which
 * `onTextChanged` skips, so such a write does not recount the lines by itself.
 */
#include "app/features/chat/chat_input_bar.h"

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextBlockFormat>
#include <QtGui/QTextCursor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

#include "app/backend/backend_hooks.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/chat/chat_image_preview.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/chat/sounds_button.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/widgets/controls/themed_picture_button.h"
#include "app/widgets/text/markdown_view.h"
#include "app/widgets/text/text_magnifier.h"
#include "app/widgets/text/typed_limit.h"

namespace {

// The question bubble's size, so a question reads the same typed and sent; ChatLogic::calcLines
// measures with the field's font.
constexpr double kFieldFontUnits = ChatLogic::kInputFontUnits;
constexpr double kFieldLineHeight = ChatLogic::kInputLineHeight;
// The build fails if the field's text size and the bubble's drift apart.
static_assert(kFieldFontUnits == kChatTextUnits);
constexpr double kToggleUnits = 56;
constexpr ColorPair kFieldHint{argb(0xFF999999), argb(0xFF888888)};
constexpr double kVoiceButtonUnits = 80;
// The keypad modifier is left out on purpose of the test in `onInputKey`: Enter on the keypad
// carries it and still sends.
constexpr Qt::KeyboardModifiers kNewlineModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// A carriage return, alone or before a line feed, is one line feed.
QString withLineFeeds(QString text) {
  // The pair goes first; the other way round, one "\r\n" would become two line feeds.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// Puts line breaks on one log line as %0A and %0D; `onTextChanged` also looks for %0D in it. A
// typed percent sign becomes %25, so the typed characters "%0D" do not match.
QString encodedForLog(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// The field as ChatState sees it.
class InputFieldHandle : public ChatTextField, public ChatFocusNode {
 public:
  InputFieldHandle(ChatInputField* field, std::function<void(const QString&, int)> set)
      : field_(field), set_(std::move(set)) {}
  QString text() const override { return field_ ? field_->toPlainText() : QString(); }
  void setText(const QString& text) override {
    // Goes through the bar's `setFieldText` with the caret at the end, so `onTextChanged` does not
    // react and no line count starts from here.
    if (field_) set_(text, int(text.size()));
  }
  int caret() const override { return field_ ? field_->textCursor().position() : 0; }
  void setCaret(int position) override {
    if (!field_) return;
    QTextCursor c = field_->textCursor();
    // QTextCursor refuses a position beyond the text and would leave the caret where it was, so
    // the position is brought into range first.
    c.setPosition(std::clamp(position, 0, int(field_->toPlainText().size())));
    field_->setTextCursor(c);
  }
  QFont font() const override { return field_ ? field_->font() : QFont(); }
  bool hasFocus() const override { return field_ && field_->hasFocus(); }
  // A field out of sight (voice mode, another tab) takes none from what the user looks at.
  void requestFocus() override {
    if (field_ && field_->isVisible()) field_->setFocus();
  }
  void unfocus() override {
    if (field_) field_->clearFocus();
  }

 private:
  QPointer<ChatInputField> field_;
  std::function<void(const QString&, int)> set_;
};

QWidget* holdToTalkFace(QWidget* parent, SoundsButtonStatus status) {
  // Every status other than idle counts as held and gets the other text and the fainter colour,
  // alpha 0.8, which is 204 of 255 in the style sheet.
  const bool held = status != SoundsButtonStatus::idle;
  auto* face = new QLabel(tr_(held ? "chat_press_voice_hold" : "chat_press_voice"), parent);
  face->setAlignment(Qt::AlignCenter);
  QColor accent = kPrimaryColor;
  if (held) accent.setAlphaF(0.8);
  QFont f = face->font();
  f.setPixelSize(std::max(1, int(std::lround(sp(28)))));
  f.setWeight(QFont::DemiBold);
  face->setFont(f);
  face->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, %4); color: white; border-radius: %5px;")
                          .arg(accent.red())
                          .arg(accent.green())
                          .arg(accent.blue())
                          .arg(accent.alpha())
                          .arg(suPx(20)));
  return face;
}

SoundsButtonStyle chatVoiceStyle() {
  SoundsButtonStyle s;
  s.label.setPixelSize(14);
  s.label.setWeight(QFont::Bold);
  return s;
}

}  // namespace

// ---- The field

ChatInputField::ChatInputField(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // With no margin of the document's own, the side padding from `setSidePadding` is the one inset
  // that narrows the text.
  document()->setDocumentMargin(0);
  // The grey pill around the field shows through.
  setAutoFillBackground(false);
  // The viewport is a widget of its own and would paint over the pill, even with the field's own
  // filling off.
  viewport()->setAutoFillBackground(false);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  setPalette(pal);
}

void ChatInputField::keyPressEvent(QKeyEvent* event) {
  // A true result means the key is used up; passing Enter on as well would let QTextEdit add a
  // line break of its own.
  if (onKey && onKey(event)) return;
  QTextEdit::keyPressEvent(event);
}

void ChatInputField::inputMethodEvent(QInputMethodEvent* event) {
  // Set before the base call, which may change the text and set off handlers. The event that
  // commits the text normally carries no preedit, which ends the composing state.
  composing_ = !event->preeditString().isEmpty();
  QTextEdit::inputMethodEvent(event);
}

void ChatInputField::insertFromMimeData(const QMimeData* source) {
  // Pastes from the keyboard and dropped text both arrive here. Data without text, such as a bare
  // image, is ignored.
  if (!source || !source->hasText()) return;
  if (onPaste) onPaste(source->text());
  else QTextEdit::insertFromMimeData(source);
}

void ChatInputField::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = buildMenu ? buildMenu() : createStandardContextMenu();
  // `popup` returns at once, so the menu has to free itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// ---- The bar

ChatInputBar::ChatInputBar(std::shared_ptr<ChatLogic> logic, QWidget* parent)
    : QWidget(parent), logic_(std::move(logic)) {
  std::weak_ptr<ChatLogic> weak = logic_;
  // The callback holds the logic weakly, so a copy of it does not keep the chat alive; once the
  // logic is gone the text is dropped.
  send_ = [weak](const QString& text) {
    if (auto l = weak.lock()) l->submit(text);
  };
  ChatState& s = logic_->state;

  field_ = new ChatInputField;
  QFont font = field_->font();
  font.setFamilies(chatTextFamilies());
  font.setWeight(QFont::Normal);
  font.setPixelSize(std::max(1, int(std::lround(sp(kFieldFontUnits)))));
  field_->setFont(font);
  const int pad = suRounded(s.inputPadding);
  field_->setSidePadding(pad);
  // The bot's own hint wins over the general one. It is chosen once here; `render` renews its
  // colour, not its words.
  const QString hint = s.bot && !s.bot->placeholder.isEmpty() ? s.bot->placeholder : tr_("chat_action_input_placeholder");
  field_->setPlaceholderText(hint);
  field_->onKey = [this](QKeyEvent* e) { return onInputKey(e); };
  field_->onPaste = [this](const QString& text) { insertAtCursor(text); };
  field_->buildMenu = [this] { return buildInputMenu(); };
  // Brings the field's resizes to `eventFilter`, where the lines are counted again for the new
  // width.
  field_->installEventFilter(this);
  installTextMagnifier(field_);
  QObject::connect(field_, &QTextEdit::textChanged, this, [this] { onTextChanged(); });
  auto handle = std::make_shared<InputFieldHandle>(field_, [this](const QString& t, int caret) { setFieldText(t, caret); });
  // One object serves as both text and focus handle, so the two see the field go at the same
  // moment.
  s.inputController = handle;
  s.inputFocus = handle;

  // Tinted when it paints: an icon made once keeps the theme it was made in.
  auto* toggle = new ThemedPictureButton(QString(), colorBodyText);
  toggle->setFixedSize(suPx(kToggleUnits), suPx(kToggleUnits));
  QObject::connect(toggle, &QAbstractButton::clicked, this, [this] { toggleVoiceMode(); });
  toggle_ = toggle;

  voiceButton_ = new SoundsButton(holdToTalkFace, [this](const QString& text) { onSendSounds(text); }, chatVoiceStyle());
  voiceButton_->setFixedHeight(suPx(kVoiceButtonUnits));

  stack_ = new QStackedWidget;
  // The order matters: `render` picks page 0 for the field and page 1 for the voice button.
  stack_->addWidget(field_);
  stack_->addWidget(voiceButton_);

  preview_ = new ChatImagePreview;
  preview_->onRemove([weak] {
    if (auto l = weak.lock()) l->clearChatImage();
  });

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(toggle_, 0, Qt::AlignBottom);
  row->addWidget(stack_, 1, Qt::AlignBottom);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(preview_, 0, Qt::AlignLeft);
  column->addLayout(row);

  logic_->onUpdate(this, [this] { render(); });
  s.inputText.observe(this, [this] { render(); });
  s.inputLines.observe(this, [this] { render(); });
  s.pickedImage.observe(this, [this] { render(); });
  s.uploadProgress.observe(this, [this] { render(); });
  s.answering.observe(this, [this] { render(); });
  // Gives the empty document its fixed line height, which needs the font set above; paragraphs
  // typed later take it over from the one they split. The first `render` follows by hand, so the
  // bar is right before any state changes.
  setFieldText(QString(), 0);
  render();
}

// The state's field handles may outlive the field; they see it gone through their QPointer.
ChatInputBar::~ChatInputBar() = default;

int ChatInputBar::maxLength() const {
  const ChatState& s = logic_->state;
  bool ok = false;
  // The limit comes as text: "500" gives 500, while "abc", "0" or a negative number falls back to
  // the default, as does a chat without a bot.
  const int n = s.bot ? s.bot->max_length.toInt(&ok) : 0;
  return ok && n > 0 ? n : kDefaultMaxLength;
}

double ChatInputBar::lineHeight() const { return field_->font().pixelSize() * kFieldLineHeight; }

int ChatInputBar::fieldHeightFor(int lines) const {
  // From one to six lines, rounded up so the last line is not clipped. With a line height of 21.5,
  // three lines give 64.5 and so 65 pixels, and nine lines count as six, 129 pixels.
  return int(std::ceil(std::clamp(lines, 1, 6) * lineHeight()));
}

void ChatInputBar::setFieldText(const QString& text, int caret) {
  // Both the new text and its formatting can emit `textChanged`; the flag keeps `onTextChanged`
  // from starting again on them.
  settingText_ = true;
  field_->setPlainText(text);
  // Every line one line height, as the line count assumes.
  QTextCursor all(field_->document());
  // `setPlainText` starts from the default block format and drops the undo history, so the line
  // height has to be put on the whole document after each such write.
  all.select(QTextCursor::Document);
  QTextBlockFormat format;
  format.setLineHeight(lineHeight(), QTextBlockFormat::FixedHeight);
  all.mergeBlockFormat(format);
  QTextCursor c = field_->textCursor();
  c.setPosition(std::clamp(caret, 0, int(text.size())));
  field_->setTextCursor(c);
  settingText_ = false;
}

void ChatInputBar::onTextChanged() {
  if (settingText_) return;
  QString text = field_->toPlainText();
  log("change ", text, encodedForLog(text), " end");
  if (text.size() > maxLength()) {
    const int caret = std::min(field_->textCursor().position(), maxLength());
    // What is cut is the end of the text, even when the typing was in the middle; `insertAtCursor`
    // instead shortens the inserted part and keeps both sides. With a limit of 10, a text of 12
    // and the caret at 12, the caret goes to 10, and `setFieldText` lowers it further if the cut
    // fell earlier.
    text.truncate(wholeCharacterEnd(text, maxLength()));
    showToast(cutToLimitText(maxLength()));
    setFieldText(text, caret);
  }
  // Inserting nothing is enough here: `insertAtCursor` reads the field again and writes it back
  // with line feeds.
  if (encodedForLog(text).contains(QLatin1String("%0D"))) text = insertAtCursor(QString());
  logic_->calcLines(text);
}

QString ChatInputBar::insertAtCursor(const QString& text) {
  const QString raw = field_->toPlainText();
  const QTextCursor c = field_->textCursor();
  // The plain text counts a paragraph break as one character, so cursor positions serve directly
  // as indexes. Without a selection, start and end are the same and nothing is replaced.
  const QString before = withLineFeeds(raw.left(c.selectionStart()));
  const QString after = withLineFeeds(raw.mid(c.selectionEnd()));
  log("stext ", before);
  log("etext ", after);
  QString inserted = withLineFeeds(text);
  // The selection is not counted, since the insertion replaces it. With a limit of 10, 4
  // characters before and 3 after, 3 of 5 pasted characters go in; a field already over the limit
  // leaves no room.
  const int room = std::max(0, maxLength() - int(before.size() + after.size()));
  if (inserted.size() > room) {
    inserted.truncate(wholeCharacterEnd(inserted, room));
    showToast(cutToLimitText(maxLength()));
  }
  const QString next = before + inserted + after;
  // With a carriage return in the field, `before` and `after` differ from what it holds, so the
  // whole text is rewritten and the caret is counted in the converted text.
  if (raw.contains(QLatin1Char('\r'))) {
    setFieldText(next, int(before.size() + inserted.size()));
  } else {
    // An edit in place keeps the field's undo history.
    settingText_ = true;
    QTextCursor edit = field_->textCursor();
    edit.insertText(inserted);
    field_->setTextCursor(edit);
    settingText_ = false;
  }
  // The edit above was hidden from `onTextChanged`, so the lines are counted here.
  logic_->calcLines(next);
  log("line ", logic_->state.inputLines.get());
  return next;
}

void ChatInputBar::insertNewline() { insertAtCursor(QStringLiteral("\n")); }

void ChatInputBar::pasteAtCursor() {
  const QString text = QGuiApplication::clipboard()->text();
  if (!text.isEmpty()) insertAtCursor(text);
}

QMenu* ChatInputBar::buildInputMenu() {
  QMenu* menu = field_->createStandardContextMenu();
  QAction* paste = nullptr;
  for (QAction* a : menu->actions()) {
    log("menu ", a->objectName(), " ", a->text());
    // Qt names its standard paste item this way, so the search does not depend on the translated
    // label.
    if (a->objectName() == QLatin1String("edit-paste")) paste = a;
  }
  if (paste) {
    const QString label = paste->text();
    menu->removeAction(paste);
    QAction* ours = menu->addAction(label);
    ours->setObjectName(QStringLiteral("chat-paste"));
    // Looked up when the menu is built; `pasteAtCursor` checks the clipboard again, as it may have
    // changed by the click.
    ours->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    QObject::connect(ours, &QAction::triggered, this, [this] { pasteAtCursor(); });
  }
  if (!field_->toPlainText().isEmpty()) {
    auto* newline = new QAction(tr_("chat_input_menu_newline"), menu);
    newline->setObjectName(QStringLiteral("chat-newline"));
    QObject::connect(newline, &QAction::triggered, this, [this] { insertNewline(); });
    // With no first action to stand before, a null position appends the item.
    menu->insertAction(menu->actions().isEmpty() ? nullptr : menu->actions().first(), newline);
  }
  return menu;
}

bool ChatInputBar::onInputKey(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
  if (field_->composing()) return false;  // the input method's own Enter
  if (event->modifiers() & kNewlineModifiers) {
    insertNewline();
  } else {
    sendInput();
  }
  event->accept();
  return true;
}

void ChatInputBar::sendInput() {
  const QString text = field_->toPlainText();
  log("submit ", text);
  // This asks for the uploaded address, not the local path: a picture whose upload is running or
  // has failed cannot be sent without text.
  if (text.isEmpty() && logic_->state.pickedImage.get().image.isEmpty()) return;
  if (send_) send_(text);
}

void ChatInputBar::toggleVoiceMode() {
  ChatState& s = logic_->state;
  if (!s.voiceInputMode) {
    field_->clearFocus();
    logic_->closeExtraPanel();
  } else {
    field_->setFocus();
  }
  // The mode flips last, so the branches above still see the mode being left.
  logic_->setVoiceMode(!s.voiceInputMode);
}

void ChatInputBar::onSendSounds(const QString& text) {
  log("onSendSounds ", text);
  // Spoken text goes straight to the sender without touching the field, so the length limit is not
  // applied here.
  if (text.isEmpty()) {
    hooks::showToast(tr_("chat_voice_toast_empty"));
    return;
  }
  if (send_) send_(text);
}

bool ChatInputBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::Resize) {
    // The width has to be stored before `calcLines` runs, as wrapping depends on it. Height
    // changes made by `render` come through here too; Qt sends no resize for an unchanged size, so
    // the round ends once the height settles.
    logic_->state.inputWidth = field_->width();
    logic_->calcLines(field_->toPlainText());
  }
  return QWidget::eventFilter(watched, event);
}

void ChatInputBar::render() {
  const ChatState& s = logic_->state;
  // The cast holds because the constructor puts a ThemedPictureButton there. The picture shows the
  // mode a click leads to, not the current one.
  static_cast<ThemedPictureButton*>(toggle_)->setPurpose(
      QLatin1String(s.voiceInputMode ? "chat_keyboard_mode" : "chat_voice_mode"));
  toggle_->setVisible(s.inputText.get().isEmpty());
  // The text in the theme's colours over the pill (it shows through the field).
  QPalette pal = field_->palette();
  const QColor text = pickThemeColor(colorBodyText);
  const QColor hint = pickThemeColor(kFieldHint);
  // The palette is set only on a real difference, since `render` runs on each observed change and
  // a new palette makes the field update itself.
  if (pal.color(QPalette::Text) != text || pal.color(QPalette::PlaceholderText) != hint) {
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::PlaceholderText, hint);
    field_->setPalette(pal);
  }
  stack_->setCurrentIndex(s.voiceInputMode ? 1 : 0);
  field_->setFixedHeight(fieldHeightFor(s.inputLines.get()));
  field_->setVerticalScrollBarPolicy(s.inputLines.get() >= 6 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // A stacked widget asks for the room of its largest page, so without this height a tall text
  // would keep its space in voice mode.
  stack_->setFixedHeight(s.voiceInputMode ? voiceButton_->height() : field_->height());
  const PickedImage& picture = s.pickedImage.get();
  const bool attached = !picture.image.isEmpty() || !picture.path.isEmpty();
  // A local path alone is enough to show the preview, so it appears before the upload is done.
  // While an answer runs it is hidden but still kept current by `present`.
  preview_->setVisible(attached && !s.answering.get());
  preview_->present(picture, s.imageStatus, s.uploadProgress.get());
}
