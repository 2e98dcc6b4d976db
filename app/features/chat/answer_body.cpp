/*
 * Builds the widgets for one chat answer: a waiting row while there is no message or its status is
 * -1, otherwise a column with the message body, the search references and, if the message asks for
 * it, a button for upgrading the model. References and button are fixed when built and keep copies
 * of what they need. A tap on the button leads through the model picker to
 * ChatPage::changeModel(), which gets a callback that updates the page. Sizes are in design units
 * and turned into pixels during building.
 */
#include "app/features/chat/answer_body.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/chat/chat_page.h"
#include "app/features/chat/message_parts.h"
#include "app/features/chat/model_sheet.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/external_link.h"
#include "app/widgets/animation/looping_animations.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/text/message_body.h"

namespace {

constexpr double kTypingMark = 36;
constexpr int kTypingPeriodMs = 2000;
constexpr double kTypingText = 26;
constexpr double kReferenceText = 24;
constexpr double kReferenceIcon = 28;
constexpr double kReplyText = 26;
constexpr double kBadge = 40;
constexpr double kSwayLeft = 20;
constexpr double kSwayRight = 30;
constexpr double kTagText = 20;
constexpr QColor kAnswerGrey = argb(0xFF999999);
constexpr ColorPair kReferenceSeparator{argb(0xFFE5E6EB), argb(0xFF3A3A3A)};
// The entry in a message's button value that makes buildAnswerBody() add the upgrade button.
constexpr const char* kUpgradeButton = "upgrade_model";
// A shade under the accent, so that its white label reads as text (4.8:1; the accent gives 4.3:1).
constexpr QColor kReplyActionFill = argb(0xFF176CEB);

// The grey is the same in both themes, so it is set once in the palette. The font size is held at
// 1 pixel or more, as QFont does not accept 0.
QLabel* answerGreyLabel(const QString& text, double size, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(std::max(1, suRounded(size)));
  label->setFont(f);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, kAnswerGrey);
  label->setPalette(pal);
  return label;
}

// One search result with its number and title, opened by a click anywhere on the row. It copies
// the address, so it does not depend on the message after it is built.
class ReferenceLine : public QWidget {
 public:
  ReferenceLine(const SearchLink& link, QWidget* parent) : QWidget(parent), url_(link.url) {
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, suRounded(6), 0, suRounded(6));
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("referenceTitle"));
    QFont f = title->font();
    f.setPixelSize(std::max(1, suRounded(kReferenceText)));
    title->setFont(f);
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, kPrimaryColor);
    title->setPalette(pal);
    title->setWordWrap(true);
    const QFontMetrics fm(f);
    // Holds a long title to two lines: at a line spacing of 14 pixels the label is 28 high at
    // most.
    title->setMaximumHeight(2 * fm.lineSpacing());
    title->setText(QString::number(link.index) + QLatin1String(". ") + link.title);
    // Keeps markup that a title may contain from being interpreted; it is shown as typed.
    title->setTextFormat(Qt::PlainText);
    row->addWidget(title, 1);
    auto* icon = new QLabel(this);
    const int side = suPx(kReferenceIcon);
    icon->setPixmap(builtinPicture(QStringLiteral("chat_reference_link"), QSize(side, side), kPrimaryColor));
    row->addWidget(icon, 0, Qt::AlignVCenter);
  }
  // Finds the label by the object name given in the constructor, so the two names must stay equal:
  // findChild() returns null for an unknown one.
  QString text() const { return findChild<QLabel*>(QStringLiteral("referenceTitle"))->text(); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Acts on the release and checks the position, so pressing and then dragging off the row
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      openExternalLink(url_, QStringLiteral("ChatPage reference"));
    }
  }

 private:
  QString url_;
};

// A translucent white disc with an arrow to the right, drawn in fractions of its width so that it
// scales with the units.
class ArrowBadge : public QWidget {
 public:
  explicit ArrowBadge(QWidget* parent = nullptr) : QWidget(parent) {
    setFixedSize(suPx(kBadge), suPx(kBadge));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255, 70));
    p.setPen(Qt::NoPen);
    p.drawEllipse(rect());
    const double w = width();
    QPen pen(Qt::white, std::max(1.5, w / 12));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The shaft and both strokes of the head end in the same tip at 0.72 and 0.5 of the width: at
    // 40 pixels that is (28.8, 20).
    p.drawLine(QPointF(w * 0.28, w * 0.5), QPointF(w * 0.72, w * 0.5));
    p.drawLine(QPointF(w * 0.52, w * 0.3), QPointF(w * 0.72, w * 0.5));
    p.drawLine(QPointF(w * 0.52, w * 0.7), QPointF(w * 0.72, w * 0.5));
  }
};

// The pill-shaped button under an answer: label and arrow are child widgets in a row, and the
// button itself paints just the rounded fill behind them.
class ReplyActionButton : public QAbstractButton {
 public:
  ReplyActionButton(const QString& label, bool sharing, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(suRounded(24), suRounded(10), suRounded(10), suRounded(10));
    // Painted in white in both themes: a label's own palette gives way to the theme's text.
    auto* text = new ThemedText(label, colorWhite, suRounded(kReplyText), QFont::Normal, this);
    text->setObjectName(QStringLiteral("replyLabel"));
    text->setMaxLines(1);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text);
    const QMarginsF rest(su(kSwayLeft), 0, su(kSwayRight), 0);
    QWidget* arrow = nullptr;
    // While sharing, the badge stands still with 20 units free on its left and 30 on its right.
    // Otherwise it sways through the same 50 units, from all the free room on the right to all of
    // it on the left.
    if (sharing) {
      arrow = new QWidget(this);
      auto* box = new QHBoxLayout(arrow);
      box->setContentsMargins(rest.toMargins());
      box->addWidget(new ArrowBadge(arrow));
    } else {
      arrow = new SwayingView(new ArrowBadge, QMarginsF(0, 0, rest.left() + rest.right(), 0),
                              QMarginsF(rest.left() + rest.right(), 0, 0, 0), this);
    }
    arrow->setObjectName(QStringLiteral("replyArrow"));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Badge plus free room, 40 + 50 = 90 units in both cases, so neither the swaying nor the
    // choice of arrow changes the button's width.
    arrow->setFixedSize(suPx(kBadge) + int(std::lround(rest.left() + rest.right())), suPx(kBadge));
    row->addWidget(arrow);
  }
  QSize sizeHint() const override { return layout()->sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kReplyActionFill);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  }
};

// The waiting row: a turning mark and "正在思考中...".
QWidget* typingRow(QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("typingRow"));
  auto* box = new QHBoxLayout(row);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(new SpinningView(newPictureLoadingMark(kTypingMark), kTypingPeriodMs, Curve::linear(), row));
  box->addWidget(answerGreyLabel(tr_("chat_bot_chating"), kTypingText, row));
  // Takes up the spare width, so the mark and the text stay together on the left.
  box->addStretch(1);
  return row;
}

}  // namespace

QLabel* buildAiTag(QWidget* parent) { return answerGreyLabel(tr_("chat_generate_by_ai_tag"), kTagText, parent); }

QWidget* buildReplyAction(const QString& label, std::function<void()> onTap, bool sharing, QWidget* parent) {
  auto* button = new ReplyActionButton(label, sharing, parent);
  // An empty callback is allowed and makes the tap do nothing. The button is the connection's
  // context, so the handler goes away with it.
  QObject::connect(button, &QAbstractButton::clicked, button, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
  return button;
}

QWidget* buildReferences(const ChatMessage& message, QWidget* parent) {
  auto* block = new QWidget(parent);
  block->setObjectName(QStringLiteral("references"));
  auto* box = new QVBoxLayout(block);
  box->setContentsMargins(0, suRounded(12), 0, 0);
  box->setSpacing(0);
  auto* line = new QWidget(block);
  line->setFixedHeight(1);
  // Without this the widget would not paint its Window colour, and the separator would not show.
  line->setAutoFillBackground(true);
  followThemeColour(line, QPalette::Window, kReferenceSeparator);
  box->addWidget(line);
  box->addSpacing(suRounded(12));
  box->addWidget(answerGreyLabel(tr_("chat_references_title"), kReferenceText, block));
  for (const SearchLink& link : message.search) box->addWidget(new ReferenceLine(link, block));
  return block;
}

// Page and message are taken by value: the coroutine waits for the user's choice, and its own
// copies stay valid however long that takes.
Task<bool> upgradeAnswerModel(ChatAnswerPage page, ChatMessage message) {
  std::optional<ChatModel> chosen;
  // A picker set on the page takes the place of the model sheet; both get the same argument.
  if (page.pickModel) chosen = co_await page.pickModel(QStringLiteral("2"));
  else chosen = co_await MiSheetSelectModel::show(std::nullopt, QStringLiteral("2"));
  std::function<void()> rebuild = [page] { page.update(); };
  // A message without model information is passed as a default ChatModel. An empty choice is
  // handed on as well, so changeModel() is called in either case, and its result becomes this
  // task's.
  const bool changed = co_await ChatPage::changeModel(std::move(rebuild), message.model_info.value_or(ChatModel()),
                                                      std::move(chosen));
  co_return changed;
}

QWidget* buildAnswerBody(const ChatAnswerPage& page, ChatMessageRef message, QWidget* parent) {
  const ChatMessage* m = message.get();
  if (!m || m->status == -1) return typingRow(parent);
  auto* column = new QWidget(parent);
  auto* box = new QVBoxLayout(column);
  box->setContentsMargins(0, 0, 0, 0);
  // Top only: a left-aligned box would give the text its label's preferred width, narrower
  // than the room it has, and cut a wrapped last line.
  box->setAlignment(Qt::AlignTop);
  box->addWidget(buildMessageBody(page, message, pickThemeColor(colorBodyText), column));
  if (!m->search.isEmpty()) box->addWidget(buildReferences(*m, column));
  if (m->button.contains(QLatin1String(kUpgradeButton))) {
    // A page without a controller counts as not sharing, so its arrow sways.
    const bool sharing = page.logic && page.logic->state.sharing;
    // The tap comes long after this function has returned, when the message may have changed or
    // gone, so the handler holds a copy and not m.
    const ChatMessage copy = *m;
    // Aligned left, so the button keeps its own width instead of filling the column.
    box->addWidget(buildReplyAction(tr_("chat_upgrade_model"), [page, copy] { upgradeAnswerModel(page, copy); },
                                    sharing, column),
                   0, Qt::AlignLeft);
  }
  return column;
}
