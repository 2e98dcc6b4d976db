/*
 * Sizes and builds what the chat list shows around and inside its messages. Bubble and card widths
 * come from messageBubbleMaxWidth(), which reads the window and AppLogic afresh on each call,
 * while a widget keeps the width it was built with. UserMessageColumn fills its bubbles through
 * buildQuestionBody(), which hands pictures on to buildMessageBody(); on both routes a press ends
 * in MessageActionMenu::show(). Measured card heights are stored in the messages by
 * recordMessageHeight() and read back by answerCardMinHeight().
 */
#include "app/features/chat/message_parts.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/haptic.h"
#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/chat/message_actions.h"
#include "app/features/chat/model_sheet.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/external_link.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/image_preview.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/text/markdown_view.h"
#include "app/widgets/text/message_body.h"

namespace {

// Lengths in design units. The two card widths are used as shares of Units::kDesignWidth, not as
// fixed widths, and kNarrowCard counts only outside the wide layout.
constexpr double kWideCard = 607;
constexpr double kNarrowCard = 536;
constexpr double kWideSideRoom = 800;
constexpr double kPageSideMargin = 30;
constexpr double kCardGap = 40;
constexpr double kBubbleMinHeight = 90;
constexpr double kBubbleRowMargin = 25;
constexpr double kBubbleRightMargin = 30;
constexpr double kBubbleRadius = 24;
constexpr double kBubblePadX = 30;
constexpr double kBubblePadY = 20;
constexpr double kHeaderGap = 8;
constexpr double kHeaderNameSize = 26;
constexpr double kDividerHeight = 34;
constexpr double kDividerMargin = 50;
constexpr double kDividerTextSize = 24;
constexpr double kDividerTextSpace = 40;
constexpr double kSpinnerSide = 35;
constexpr ColorPair kCardColor{argb(0xFFF4F6FA), argb(0xFF2C2C2C)};
constexpr QColor kPartsGrey = argb(0xFF999999);

// What the width rule needs to know about the window, in real pixels and not design units. The
// defaults stand where there is no overlay host or no AppLogic: a wide window of 1200 without an
// inset.
struct WindowFacts {
  double width = 1200;
  double inset = 0;
  bool wide = true;
};

WindowFacts windowFacts() {
  WindowFacts f;
  if (OverlayHost* host = overlayHost(); host && host->window()) f.width = host->window()->width();
  if (const auto app = registry().find<AppLogic>()) {
    f.inset = app->state.contentLeftInset;
    f.wide = app->state.isWideLayout;
  }
  return f;
}

// A bubble with three round corners and a square top right.
class QuestionBubble : public QWidget {
 public:
  QuestionBubble(bool filled, QWidget* parent) : QWidget(parent), filled_(filled) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    // A picture's bubble is not filled; it only lays out the picture.
    if (!filled_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // Capped at half of each side, so that a small bubble does not get corners larger than itself.
    const double rad = std::min({su(kBubbleRadius), r.width() / 2, r.height() / 2});
    QPainterPath path;
    path.addRoundedRect(r, rad, rad);
    QPainterPath corner;
    // Squares off the top right corner. QRectF::right() is the true edge, left plus width, so the
    // patch ends flush with the bubble.
    corner.addRect(QRectF(r.right() - rad, r.top(), rad, rad));
    // United into one path and filled once, so that no seam shows where the two shapes overlap.
    p.fillPath(path.united(corner), argb(UserMessageColumn::kBubbleArgb));
  }

 private:
  bool filled_;
};

// A question's text as typed. Selection stays with the label; a left press held still for
// the long-press time, or a right click, opens the message menu.
class QuestionText : public QLabel {
 public:
  QuestionText(const QString& text, const QColor& color, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("chat_question_text"));
    QFont f = font();
    f.setFamilies(chatTextFamilies());
    f.setPixelSize(std::max(1, int(std::lround(sp(kChatTextUnits)))));
    setFont(f);
    setWordWrap(true);
    // Rich text is what makes the line height and the white-space rule below possible, so the
    // typed text has to be escaped.
    setTextFormat(Qt::RichText);
    // pre-wrap keeps the typed line breaks and runs of blanks and still wraps long lines.
    setText(QStringLiteral("<p style=\"margin:0;line-height:%1%;white-space:pre-wrap;color:%2\">")
                .arg(kLineHeightPercent)
                .arg(color.name()) +
            text.toHtmlEscaped() + QStringLiteral("</p>"));
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Keeps the label's own copy menu away; with this policy Qt delivers right clicks to
    // mousePressEvent().
    setContextMenuPolicy(Qt::PreventContextMenu);
  }

 void setPressHandler(std::function<void(QPoint)> onPress) { onPress_ = std::move(onPress); }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint global = e->globalPosition().toPoint();
    if (e->button() == Qt::RightButton) {
      // Drops a long press still being waited for, so that the menu does not open a second time.
      pressWait_.reset();
      if (onPress_) onPress_(global);
      return;
    }
    if (e->button() == Qt::LeftButton) {
      pressPoint_ = global;
      // The pending long press lives as long as this object. Resetting it, as a move, a release or
      // a right click does, cancels the call, and a new press replaces the old wait.
      pressWait_ = std::make_unique<Lifetime>();
      appClock().after(MessageBody::kLongPressMs, *pressWait_, [this, global] {
        pressWait_.reset();
        if (onPress_) onPress_(global);
      });
    }
    QLabel::mousePressEvent(e);
  }
  // The distance is the sum of both axes: 5 across and 3 down make 8, which still counts as held,
  // while 9 cancels the wait.
  void mouseMoveEvent(QMouseEvent* e) override {
    // Moving on is a selection, not a long press.
    if (pressWait_ && (e->globalPosition().toPoint() - pressPoint_).manhattanLength() > kPressSlop) pressWait_.reset();
    QLabel::mouseMoveEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release before the time is up is a plain click and opens nothing.
    pressWait_.reset();
    QLabel::mouseReleaseEvent(e);
  }

 private:
  static constexpr int kLineHeightPercent = 160;
  static constexpr int kPressSlop = 8;
  std::function<void(QPoint)> onPress_;
  std::unique_ptr<Lifetime> pressWait_;
  QPoint pressPoint_;
};

}  // namespace

void ChatAnswerPage::update() const {
  // The page's own rebuild takes precedence over ChatLogic::update(); with neither set this does
  // nothing.
  if (rebuild) rebuild();
  else if (logic) logic->update();
}

double messageBubbleMaxWidth(bool narrowCards) {
  const WindowFacts f = windowFacts();
  const double a = su(narrowCards ? kNarrowCard : kWideCard);
  if (f.wide) {
    // Two cards share the content width. With one pixel per unit, a window of 1200 and an inset of
    // 200, each gets (1200 - 200 - 60 - 40) / 2 = 450.
    if (narrowCards) return (f.width - f.inset - 2 * su(kPageSideMargin) - su(kCardGap)) / 2;
    // The card's share of the design width, applied to what is left after the side room: at one
    // pixel per unit, a window of 1200 leaves 400 to take the share of.
    return a / su(Units::kDesignWidth) * (f.width - su(kWideSideRoom));
  }
  return a / su(Units::kDesignWidth) * f.width;
}

bool answerCardsNarrow(const ChatSession& entry) { return entry.msg_List.size() >= 2; }

QColor answerCardColor() { return pickThemeColor(kCardColor); }

void openChatImage(const QString& url) {
  haptic();
  showImagePreview(QStringList{url}, true);
}

QWidget* newChatPictureLoading() { return newPictureLoadingMark(kSpinnerSide); }

QWidget* newChatPictureError() { return newBrokenPictureMark(); }

MessageBody* buildMessageBody(const ChatAnswerPage& page, ChatMessageRef message, const QColor& textColor,
                              QWidget* parent) {
  const ChatMessage* m = message.get();
  MessageBodyContent content;
  // A null message still gives a body, with empty content and all hooks in place.
  if (m) {
    content.text = m->msg;
    content.picture = m->msg_type == QLatin1String("image");
    // Only a text message with status 1 gets displayText as its live text, next to the full msg; a
    // picture never does.
    if (m->status == 1 && !content.picture) content.liveText = m->displayText;
  }
  content.color = textColor;
  // The menu is anchored to the pressed body, which exists only once the hooks are made.
  auto pressed = std::make_shared<QPointer<MessageBody>>();
  MessageBodyHooks hooks;
  // The hooks outlive this call, so page and message are captured by value. The shared QPointer
  // reads null once the body is destroyed.
  hooks.onPress = [page, message, pressed](QPoint global) {
    haptic();
    MessageActionMenu::show(page, *pressed, message, global);
  };
  // The capture copies the text here, before content is moved into the body below; made after the
  // move it could be empty.
  hooks.onPictureTap = [url = content.text] { openChatImage(url); };
  hooks.onLink = [](const QString& url) {
    openExternalLink(url, QStringLiteral("ChatPage link"), LinkScope::webOrMail);
  };
  hooks.pictureLoading = newChatPictureLoading;
  hooks.pictureError = newChatPictureError;
  auto* body = new MessageBody(std::move(content), std::move(hooks), parent);
  *pressed = body;
  return body;
}

QWidget* buildQuestionBody(const ChatAnswerPage& page, ChatMessageRef message, const QColor& textColor,
                           QWidget* parent) {
  const ChatMessage* m = message.get();
  // A null message takes this way too, since buildMessageBody() copes with it.
  if (!m || m->msg_type == QLatin1String("image")) return buildMessageBody(page, message, textColor, parent);
  auto* text = new QuestionText(m->msg, textColor, parent);
  // A weak pointer, because the handler is stored in the very widget it points to.
  QPointer<QWidget> pressed = text;
  auto onPress = [page, message, pressed](QPoint global) {
    if (!pressed) return;
    haptic();
    MessageActionMenu::show(page, pressed, message, global);
  };
  text->setPressHandler(std::move(onPress));
  return text;
}

UserMessageColumn::UserMessageColumn(ChatAnswerPage page, std::shared_ptr<ChatSession> entry, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // A null entry gives an empty column, and bubbles() is then empty.
  if (!entry) return;
  for (int i = 0; i < entry->msg_List.size(); ++i) {
    const bool picture = entry->msg_List[i].msg_type == QLatin1String("image");
    auto* row = new QWidget(this);
    auto* rowBox = new QHBoxLayout(row);
    rowBox->setContentsMargins(0, suRounded(kBubbleRowMargin), suRounded(kBubbleRightMargin), suRounded(kBubbleRowMargin));
    // The stretch takes the free width and so pushes the bubble to the right.
    rowBox->addStretch(1);
    auto* bubble = new QuestionBubble(!picture, row);
    auto* bubbleBox = new QVBoxLayout(bubble);
    if (picture) bubbleBox->setContentsMargins(0, 0, 0, 0);
    else bubbleBox->setContentsMargins(suRounded(kBubblePadX), suRounded(kBubblePadY), suRounded(kBubblePadX), suRounded(kBubblePadY));
    // The message is referred to by its entry and index, so the menu looks it up when pressed
    // instead of holding a pointer into the list.
    bubbleBox->addWidget(buildQuestionBody(page, ChatMessageRef{entry, i}, Qt::white, bubble));
    bubble->setMinimumHeight(suRounded(kBubbleMinHeight));
    // Fixed at build time from the window's width at that moment; a changed window needs a new
    // column.
    bubble->setMaximumWidth(int(messageBubbleMaxWidth()));
    rowBox->addWidget(bubble);
    column->addWidget(row);
    // One bubble per message in the order of msg_List, so the index in bubbles_ is the message's
    // index.
    bubbles_ << bubble;
  }
}

AnswerModelHeader::AnswerModelHeader(std::optional<ChatModel> model, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  setFixedHeight(suRounded(kHeight));
  // Without a model the row keeps its height and icon_ stays nullptr.
  if (!model) return;
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const int side = suRounded(kIconSide);
  if (model->icon.isEmpty()) {
    // An empty box of the icon's size keeps the name at the same place as in rows with an icon.
    icon_ = new QWidget(this);
  } else {
    icon_ = new NetImageView(model->icon, {.fit = BoxFit::cover, .radius = side / 2.0}, this);
  }
  icon_->setFixedSize(side, side);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addSpacing(suRounded(kHeaderGap));
  auto* name = new QLabel(model->name, this);
  QFont font = name->font();
  font.setPixelSize(std::max(1, suRounded(kHeaderNameSize)));
  font.setWeight(QFont::Medium);
  name->setFont(font);
  QPalette pal = name->palette();
  pal.setColor(QPalette::WindowText, kPartsGrey);
  name->setPalette(pal);
  row->addWidget(name, 0, Qt::AlignVCenter);
  row->addSpacing(suRounded(kHeaderGap));
  row->addWidget(buildModelCategoryTag(model->category_label, model->category_id, this), 0, Qt::AlignVCenter);
  row->addStretch(1);
}

// Counts as a tap only when the left button is released inside the row, so dragging off cancels
// it.
void AnswerModelHeader::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  QWidget::mouseReleaseEvent(event);
}

bool recordMessageHeight(ChatMessage& message, QSizeF size, const std::function<void()>& rebuild) {
  // A height of 0 means not measured yet. The value is stored before the rebuild, so a card
  // measured again during it is turned away here once its height is other than 0.
  if (message.id <= 0 || message.msg_height != 0) return false;
  message.msg_height = size.height();
  if (rebuild) rebuild();
  return true;
}

double answerCardMinHeight(const ChatSession& entry) {
  // Unmeasured cards count as 0 and so never win: heights of 0, 340 and 210 give 340, and three
  // unmeasured cards give the minimum.
  double tallest = su(kBubbleMinHeight);
  for (const ChatMessage& m : entry.msg_List) tallest = std::max(tallest, m.msg_height);
  return tallest;
}

NewChatDivider::NewChatDivider(QWidget* parent) : QWidget(parent) {
  // The margins are part of the widget: 34 + 2 * 50 = 134 units, with the lines and the text
  // centred in them.
  setFixedHeight(suRounded(kDividerHeight) + 2 * suRounded(kDividerMargin));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NewChatDivider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont font = this->font();
  font.setPixelSize(std::max(1, suRounded(kDividerTextSize)));
  p.setFont(font);
  const QString text = tr_("chat_newchat");
  const int textWidth = QFontMetrics(font).horizontalAdvance(text);
  const int space = suRounded(kDividerTextSpace);
  // With a width of 700, text of 96 and a space of 40, each line gets (700 - 96 - 80) / 2 = 262:
  // the text starts at 302 and the right line at 438. A widget too narrow for the lines gets 0,
  // not a negative width.
  const double lineWidth = std::max(0.0, (width() - textWidth - 2.0 * space) / 2);
  const double mid = height() / 2.0;
  const double thick = std::max(1.0, su(2));
  QColor clear = kPartsGrey;
  clear.setAlpha(0);
  // The line is invisible over its outer 30 percent and reaches full grey at the end next to the
  // text; the right line mirrors this, hence 0.7 below.
  QLinearGradient left(0, 0, lineWidth, 0);
  left.setColorAt(0.3, clear);
  left.setColorAt(1.0, kPartsGrey);
  p.fillRect(QRectF(0, mid - thick / 2, lineWidth, thick), left);
  QLinearGradient right(width() - lineWidth, 0, width(), 0);
  right.setColorAt(0.0, kPartsGrey);
  right.setColorAt(0.7, clear);
  p.fillRect(QRectF(width() - lineWidth, mid - thick / 2, lineWidth, thick), right);
  p.setPen(kPartsGrey);
  p.drawText(QRectF(lineWidth + space, 0, textWidth, height()), Qt::AlignCenter, text);
}

ChatListBottomSpacer::ChatListBottomSpacer(Obs<double>& height, QWidget* parent) : QWidget(parent) {
  setFixedHeight(int(std::lround(height.get())));
  // The callback keeps a reference to height, which therefore has to outlive this widget. The line
  // above sets the starting height, this one follows later changes.
  height.observe(this, [this, &height] { setFixedHeight(int(std::lround(height.get()))); });
}
