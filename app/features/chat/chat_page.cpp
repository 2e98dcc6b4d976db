/*
 * Shows one chat and turns the controller's state into widgets: a top bar when it is not the main
 * chat, a list of sessions with the intro among them, and the input area with its tile. The
 * constructor puts ChatLogic under the bot's tag, builds the widgets, lends its handles to the
 * shared ChatState, subscribes and only then starts init. Controller updates reach scheduleRender,
 * which rebuilds the rows once per event loop turn, while text and picture changes need just
 * render, which picks the tile. Rows are built anew from the state each time, so widgets keep
 * references to messages and look them up again when used. Two pages can share a controller, so
 * handles are taken on show and given back on disposal.
 */
#include "app/features/chat/chat_page.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/backend/backend_hooks.h"
#include "app/core/haptic.h"
#include "app/core/hex_color.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/press_settle.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/chat/answer_body.h"
#include "app/features/chat/chat_heads.h"
#include "app/features/chat/chat_input_bar.h"
#include "app/features/chat/chat_list_widget.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/chat/chat_setting.h"
#include "app/features/chat/message_actions.h"
#include "app/features/chat/message_parts.h"
#include "app/media/permissions.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/state/chat_db.h"
#include "app/widgets/animation/sliding_panel.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/themed_picture_button.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

constexpr ColorPair kChatPageColor{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr ColorPair kInputBox{argb(0xFFF4F6FA), argb(0xFF2C2C2C)};
constexpr QColor kActionGrey = argb(0xFF999999);
// The "+" tile keeps its drawn grey in the light theme; the dark one needs a light mark.
constexpr ColorPair kMoreTileTint{argb(0xFF333333), colorBodyText.dark};
// These sizes are design units, turned into pixels by su, suPx or suRounded where they are used,
// so they must not be mixed with pixel values directly.
constexpr double kTileUnits = 64;
constexpr double kActionIcon = 44;
constexpr double kCardRadius = 24;
constexpr double kCardPad = 28;
constexpr double kAnswerCardGap = 20;
constexpr double kRowSide = 30;
constexpr double kTagRoom = 40;

// A route argument that should hold a bot: the record itself or its map form.
std::optional<ChatBot> botArgument(const RouteArgs& args, const QString& key) {
  const QVariant v = args.value(key);
  // An absent or null argument is an ordinary case and stays out of the log; the log lines below
  // are for a value of the wrong kind.
  if (!v.isValid() || v.isNull()) return std::nullopt;
  if (v.metaType() == QMetaType::fromType<ChatBot>()) return v.value<ChatBot>();
  try {
    // An exception from either conversion ends in the catch below, so a map that is no bot opens
    // the page without one instead of escaping from the page's constructor.
    if (v.metaType() == QMetaType::fromType<QJsonObject>()) return ChatBot::fromJson(v.toJsonObject());
    if (v.metaType() == QMetaType::fromType<QVariantMap>()) return ChatBot::fromJson(QJsonObject::fromVariantMap(v.toMap()));
  } catch (const std::exception& e) {
    log("ChatPage ", key, " is no bot: ", e.what());
    return std::nullopt;
  }
  log("ChatPage ", key, " is no bot: ", v.metaType().name());
  return std::nullopt;
}

// Gives nothing for a flag that cannot be read, so that the caller chooses the default; the
// constructor uses a different one for each route form.
std::optional<bool> flagArgument(const RouteArgs& args, const QString& key) {
  try {
    return routeArg<bool>(args, key);
  } catch (const std::exception& e) {
    log("ChatPage ", key, " is no flag: ", e.what());
    return std::nullopt;
  }
}

QString botForLog(const ChatBot& b) {
  const QStringList pairs = {
      QStringLiteral("bot_id: ") + b.bot_id,     QStringLiteral("icon: ") + b.icon,
      QStringLiteral("title: ") + b.title,       QStringLiteral("max_length: ") + b.max_length,
      QStringLiteral("placeholder: ") + b.placeholder, QStringLiteral("desc: ") + b.desc,
      QStringLiteral("show_prompt: ") + b.show_prompt, QStringLiteral("background_color: ") + b.background_color};
  return QLatin1Char('{') + pairs.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// The extra panel as the controller sees it.
class PanelHandle final : public ChatPanelHandle {
 public:
  // The handle is shared through ChatState and can outlive the panel widget. The QPointer turns
  // null when the panel is destroyed, and replay then does nothing.
  explicit PanelHandle(AnimatedPanel* panel) : panel_(panel) {}
  void replay() override {
    if (panel_) panel_->replay();
  }

 private:
  QPointer<AnimatedPanel> panel_;
};

// The circle of a bot's icon text, filled with its colour (no fill for a colour that does not
// read).
class BotBadge : public QWidget {
 public:
  BotBadge(const ChatBot& bot, QWidget* parent) : QWidget(parent), text_(bot.icon), fill_(tryHexToColor(bot.background_color)) {
    setFixedSize(suPx(56), suPx(56));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (fill_) {
      p.setPen(Qt::NoPen);
      p.setBrush(*fill_);
      p.drawEllipse(QRectF(rect()));
    }
    QFont f = font();
    // QFont takes only pixel sizes above zero, so a very small scale is held at 1.
    f.setPixelSize(std::max(1, suRounded(30)));
    p.setFont(f);
    // On the bot's own fill the ink follows the fill, not the theme: a light fill stays light
    // in the dark theme.
    p.setPen(fill_ ? (fill_->lightnessF() > 0.55 ? colorBodyText.light : colorBodyText.dark) : pickThemeColor(colorBodyText));
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
  std::optional<QColor> fill_;
};

// The card of one answer: all corners round but the bottom left.
class AnswerCardPanel : public QWidget {
 public:
  AnswerCardPanel(ChatMessageRef ref, std::function<void()> rebuild, QWidget* parent)
      : QWidget(parent), ref_(std::move(ref)), rebuild_(std::move(rebuild)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // The radius is capped at half the width and half the height, so a card still low or narrow
    // gets a valid rounded shape.
    const double rad = std::min({su(kCardRadius), r.width() / 2, r.height() / 2});
    QPainterPath path;
    path.addRoundedRect(r, rad, rad);
    QPainterPath corner;
    // A square of the radius' size covers the rounding at the bottom left. Both shapes are united
    // and filled once, so the overlap is not painted twice.
    corner.addRect(QRectF(r.left(), r.bottom() - rad, rad, rad));
    p.fillPath(path.united(corner), answerCardColor());
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // A resize before the card is shown is skipped, because showEvent queues the measurement
    // anyway.
    if (isVisible()) queueRecord();
  }
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    queueRecord();
  }

 private:
  // Once laid out: the content's own height at the card's width, not a stretched one.
  void queueRecord() {
    const ChatMessage* m = ref_.get();
    // One measurement waits at a time. Messages without a positive id are not measured, and a
    // msg_height other than 0 means the height is already known, which also ends the cycle of
    // measuring, rebuilding and measuring again.
    if (queued_ || !m || m->id <= 0 || m->msg_height != 0) return;
    queued_ = true;
    // The queued call lets the current layout pass finish first. With the panel as its context it
    // is dropped if the panel is destroyed meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this] {
          queued_ = false;
          ChatMessage* msg = ref_.get();
          // The message is looked up again because it may have gone between queueing and running.
          if (!msg || width() <= 0) return;
          QLayout* l = layout();
          // The layout is asked rather than the widget's height, since equalize may have stretched
          // this panel to match a taller neighbour.
          const int natural = l && l->hasHeightForWidth() ? l->totalHeightForWidth(width()) : sizeHint().height();
          // The height is at least 1, because a stored 0 would read as not measured yet.
          recordMessageHeight(*msg, QSizeF(width(), std::max(natural, 1)), rebuild_);
        },
        Qt::QueuedConnection);
  }

  ChatMessageRef ref_;
  std::function<void()> rebuild_;
  bool queued_ = false;
};

// A bot session's cards side by side; the row scrolls sideways by wheel or drag.
class AnswerCardRow : public QWidget {
 public:
  explicit AnswerCardRow(QWidget* parent = nullptr) : QWidget(parent), inner_(new QWidget(this)) {
    line_ = new QHBoxLayout(inner_);
    line_->setContentsMargins(suRounded(kRowSide), 0, suRounded(kRowSide), 0);
    line_->setSpacing(suRounded(kAnswerCardGap));
  }
  // Takes two widgets: the whole card goes into the line, while its panel alone is remembered for
  // equalize, so headers and action bars keep their own heights.
  void addCard(QWidget* card, QWidget* panel) {
    line_->addWidget(card, 0, Qt::AlignTop);
    panels_ << panel;
  }
  // Called once after the last addCard: the stretch must follow the cards to keep them at the left
  // when they do not fill the row.
  void finish(double minHeight) {
    baseMin_ = minHeight;
    line_->addStretch(1);
    equalize();
  }
  bool hasHeightForWidth() const override { return true; }
  // The offered width is ignored: cards scroll sideways instead of wrapping, so a narrower row is
  // no taller.
  int heightForWidth(int) const override { return innerHeight(); }
  QSize sizeHint() const override { return {innerWidth(), innerHeight()}; }
  double scrollX() const { return x_; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    equalize();
    place();
  }
  bool event(QEvent* e) override {
    // A card grew (a streaming answer): the list measures the row again.
    if (e->type() == QEvent::LayoutRequest) {
      // The order matters: the panels get their common height first, so that updateGeometry makes
      // the parent ask for the new row height, and place then fits the inner widget.
      equalize();
      updateGeometry();
      place();
    }
    return QWidget::event(e);
  }
  void wheelEvent(QWheelEvent* e) override {
    // A sideways delta wins; a vertical one counts only with Shift held. A plain vertical wheel
    // gives 0 and is ignored below, so it passes on to the parent and can scroll the list.
    const int dx = e->angleDelta().x() != 0 ? e->angleDelta().x() : (e->modifiers() & Qt::ShiftModifier ? e->angleDelta().y() : 0);
    if (dx == 0 || innerWidth() <= width()) {
      e->ignore();
      return;
    }
    // Half the delta becomes pixels: a usual wheel notch of -120 moves the cards on by 60.
    scrollBy(-dx / 2.0);
    e->accept();
  }
  void mousePressEvent(QMouseEvent* e) override {
    dragFrom_ = e->position().x();
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton)) return;
    // Each move scrolls by the step since the last one, so going from 300 to 280 scrolls on by 20.
    // Because the start is reset even when the row is at its end, turning back takes effect at
    // once.
    scrollBy(dragFrom_ - e->position().x());
    dragFrom_ = e->position().x();
  }

 private:
  int innerWidth() const { return inner_->sizeHint().width(); }
  int innerHeight() const {
    // The height is worked out at the width the cards want, not the visible width of the row,
    // which may show just a part of them.
    const int w = innerWidth();
    return line_->hasHeightForWidth() ? line_->totalHeightForWidth(w) : line_->totalSizeHint().height();
  }
  // The cards of one question stand as tall as the tallest of them, measured or not.
  void equalize() {
    // Starts from the minimum given to finish, rounded up. With a minimum of 120.4 and panels
    // needing 180 and 240, both panels get 240; with panels needing less than 121, both get 121.
    int tallest = int(std::ceil(baseMin_));
    for (QWidget* p : panels_) {
      QLayout* l = p->layout();
      // The card's own width: the panel's may still be a first guess.
      const int w = p->parentWidget() ? p->parentWidget()->minimumWidth() : p->width();
      // The content is measured, not the minimum set by an earlier pass, so the common height can
      // also shrink again when the tallest answer gets shorter.
      tallest = std::max(tallest, l && l->hasHeightForWidth() ? l->totalHeightForWidth(w) : p->sizeHint().height());
    }
    // Only a changed minimum is set, so a pass that changes nothing asks for no new layout and the
    // chain through event ends.
    for (QWidget* p : panels_)
      if (p->minimumHeight() != tallest) p->setMinimumHeight(tallest);
  }
  void scrollBy(double dx) {
    // The offset stays between 0 and the hidden width. With 900 pixels of cards in a 600 pixel row
    // the limit is 300, so 280 plus 50 stops at 300; cards that fit leave it at 0.
    x_ = std::clamp(x_ + dx, 0.0, double(std::max(0, innerWidth() - width())));
    place();
  }
  void place() {
    // Clamped again because the row may have widened or the cards narrowed since the last scroll,
    // which would leave a gap at the right.
    x_ = std::clamp(x_, 0.0, double(std::max(0, innerWidth() - width())));
    inner_->setGeometry(-int(std::lround(x_)), 0, std::max(width(), innerWidth()), height());
  }

  QWidget* inner_;
  QHBoxLayout* line_;
  QList<QWidget*> panels_;
  double baseMin_ = 0;
  double x_ = 0;
  double dragFrom_ = 0;
};

// An icon of the action bar, tinted grey unless given a colour, with an optional label.
QAbstractButton* answerActionButton(const QString& purpose, std::function<void()> action, QWidget* parent,
                              std::optional<QColor> colour = std::nullopt) {
  // A given colour is used for both themes, so such a button does not change with the theme. The
  // purpose also becomes the object name, by which the button can be found.
  auto* b = new ThemedPictureButton(purpose, colour ? ColorPair{*colour, *colour} : chatMarkGrey, parent);
  b->setFixedSize(suPx(kActionIcon), suPx(kActionIcon));
  b->setObjectName(purpose);
  QObject::connect(b, &QAbstractButton::clicked, b, [action = std::move(action)] { action(); });
  return b;
}

QWidget* tipLabel(QWidget* parent) {
  auto* tip = new ThemedText(tr_("chat_generate_by_ai_tips"), ColorPair{kActionGrey, kActionGrey}, sp(22), QFont::Normal, parent);
  tip->setAlignment(Qt::AlignHCenter);
  tip->setObjectName(QStringLiteral("chat_ai_tips"));
  return tip;
}

}  // namespace

// Maps a list row to what it shows. The intro takes one row at demoPosition and pushes later
// sessions down by one: with demoPosition 2 and three sessions, rows 0 and 1 are sessions 0 and 1,
// row 2 is the intro and row 3, the last, is session 2. The intro itself can be the last row.
ChatListItem chatListItem(const ChatState& state, int index) {
  ChatListItem item;
  const int sessions = int(state.sessions.size());
  item.last = index == sessions;
  if (index == state.demoPosition) {
    item.intro = true;
    // The intro gets a divider once at least two sessions stand before it; with none or one it has
    // nothing above to be parted from.
    item.dividerAbove = state.demoPosition >= 2;
    return item;
  }
  const int s = index > state.demoPosition ? index - 1 : index;
  // A row out of range is returned with no session set, and buildItem then makes a row without a
  // message.
  if (s < 0 || s >= sessions) return item;
  item.session = s;
  // A dividerSession of 0 or less means no divider; an empty session pointer is passed over before
  // its id is read.
  item.dividerAbove = state.dividerSession > 0 && state.sessions[s] && state.sessions[s]->id == state.dividerSession;
  return item;
}

// The intro always takes one row, so an empty conversation still has a single row, both intro and
// last.
int chatListItemCount(const ChatState& state) { return int(state.sessions.size()) + 1; }

// Stop wins over everything while an answer runs. Otherwise text sends unless the picture failed,
// and a picture alone sends once it is uploaded. So "Hi" with a failed picture shows "+", and so
// does an empty field with a picture still on its way.
ChatPage::Tile ChatPage::tileFor(bool answering, const QString& text, ChatImageStatus picture) {
  if (answering) return Tile::stop;
  if (!text.isEmpty() && picture != ChatImageStatus::failed) return Tile::send;
  if (text.isEmpty() && picture == ChatImageStatus::uploaded) return Tile::send;
  return Tile::more;
}

// Reads the limit from the bot's text field. Empty and "0" mean the default and are not logged;
// "abc" or "-5" also give the default but are logged; "500" gives 500.
int ChatPage::maxInputLengthOf(const ChatBot& bot) {
  if (bot.max_length.isEmpty() || bot.max_length == QLatin1String("0")) return kDefaultMaxInputLength;
  bool ok = false;
  const int n = bot.max_length.toInt(&ok);
  if (!ok || n <= 0) {
    log("ChatPage max_length is no positive whole number: ", bot.max_length);
    return kDefaultMaxInputLength;
  }
  return n;
}

ChatPage::ChatPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  const RouteArgs& a = routeArgs();
  std::optional<ChatBot> bot = botArgument(a, QStringLiteral("bot"));
  // The two route forms differ in their default: a bot under "bot" is the main chat unless isMain
  // says otherwise, one under "bot_info" is not. The second key is tried only when the first gave
  // no bot.
  if (bot) {
    main_ = flagArgument(a, QStringLiteral("isMain")).value_or(true);
  } else if (!a.isEmpty()) {
    bot = botArgument(a, QStringLiteral("bot_info"));
    main_ = flagArgument(a, QStringLiteral("isMain")).value_or(false);
  }
  if (bot) tag_ = chatHeroTag(bot->bot_id);
  else log("ChatPage opened without a bot");

  // The flags go in before the controller starts: its start hook subscribes by them.
  auto fresh = std::make_shared<ChatLogic>();
  fresh->state.bot = bot;
  fresh->state.isMain = main_;
  // The registry may hand back a controller already registered under this tag. Then logic_ differs
  // from fresh, ownsLogic_ is false and the state prepared above is dropped with fresh.
  logic_ = putLogic<ChatLogic>(fresh, tag_.isEmpty() ? chatHeroTag(QString()) : tag_, LogicRemoval::ifRegistered);
  ownsLogic_ = logic_ == fresh;
  fresh.reset();
  if (bot) maxInputLength_ = maxInputLengthOf(*bot);
  log("ChatLogic initState ", bot ? botForLog(*bot) : QStringLiteral("null"));

  ChatState& s = logic_->state;
  // Saved before buildUi and attachHandles can put this page's own handles in these slots;
  // onDispose gives them back.
  previousList_ = s.listController;
  previousPanel_ = s.panelKey;
  previousField_ = s.inputController;
  previousFocus_ = s.inputFocus;

  answerPage_.logic = logic_;
  answerPage_.rebuild = [this] { scheduleRender(); };
  answerPage_.openSettings = [this] { openSettings(); };
  buildUi();
  attachHandles();

  // The subscriptions differ in cost. An update or a change of answering alters rows, such as the
  // tip under the last one, and rebuilds the list; typing and the picture affect the tile alone,
  // so they call render at once.
  logic_->onUpdate(this, [this] { scheduleRender(); });
  s.answering.observe(this, [this] { scheduleRender(); });
  s.inputText.observe(this, [this] { render(); });
  s.pickedImage.observe(this, [this] { render(); });
  render();
  // Started last, when the handles and subscriptions that init's changes rely on are in place. The
  // constructor does not wait; isOpened tells when the task is done.
  opening_ = logic_->init(QStringLiteral("page"));
}

bool ChatPage::isOpened() const { return opening_ && opening_->isDone(); }

// Disposal runs here while the page's members still exist; a virtual call from the base's
// destructor would no longer reach this class's overrides.
ChatPage::~ChatPage() { dispose(); }

void ChatPage::buildUi() {
  setAutoFillBackground(false);
  pageFocus_ = new QWidget(this);
  pageFocus_->setFocusPolicy(Qt::ClickFocus);
  pageFocus_->setFixedSize(0, 0);
  if (!main_) bar_ = static_cast<AppBar*>(buildTopBar());

  listArea_ = new QWidget(this);
  list_ = new ChatListWidget(listArea_);
  list_->setBuilder([this](int index) { return buildItem(index); });
  scrollButton_ = new ScrollToEndButton(logic_, listArea_);
  AppLogic* app = AppLogic::ensureRegistered().get();
  banner_ = new ActivityBannerBar(app->state, listArea_);
  scrollButton_->restAbove(banner_);
  // The list area has no layout of its own. Its resize events come to eventFilter, which has
  // layoutBody place the list, the banner and the scroll button.
  listArea_->installEventFilter(this);

  inputArea_ = new QWidget(this);
  auto* column = new QVBoxLayout(inputArea_);
  column->setContentsMargins(suRounded(30), suRounded(10), suRounded(30), suRounded(20));
  column->setSpacing(suRounded(10));
  auto* box = new RoundedPanel(kInputBox, su(36), false, inputArea_);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(suRounded(10), suRounded(10), suRounded(16), suRounded(10));
  row->setSpacing(suRounded(10));
  input_ = new ChatInputBar(logic_, box);
  input_->field()->installEventFilter(this);
  row->addWidget(input_, 1, Qt::AlignBottom);
  auto* tile = new ThemedPictureButton(QStringLiteral("chat_more"), kMoreTileTint, box);
  tile->setFixedSize(suPx(kTileUnits), suPx(kTileUnits));
  tile->setObjectName(QStringLiteral("chat_tile"));
  connect(tile, &QAbstractButton::clicked, this, [this] { tapTile(); });
  tileButton_ = tile;
  row->addWidget(tile, 0, Qt::AlignBottom);
  column->addWidget(box);

  auto* actions = new QWidget;
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(suRounded(10), suRounded(10), 0, suRounded(10));
  auto* pictureTile = new QWidget(actions);
  auto* tileColumn = new QVBoxLayout(pictureTile);
  tileColumn->setContentsMargins(0, 0, 0, 0);
  tileColumn->setSpacing(suRounded(8));
  auto* picture = new ThemedPictureButton(QStringLiteral("chat_more_image"), colorBodyText, pictureTile);
  picture->setFixedSize(suPx(96), suPx(96));
  picture->setObjectName(QStringLiteral("chat_pick_picture"));
  connect(picture, &QAbstractButton::clicked, this, [this] { pickPicture(); });
  tileColumn->addWidget(picture, 0, Qt::AlignHCenter);
  auto* label = new ThemedText(tr_("chat_more_action_image"), colorBodyText, sp(24), QFont::Normal, pictureTile);
  tileColumn->addWidget(label, 0, Qt::AlignHCenter);
  actionRow->addWidget(pictureTile);
  actionRow->addStretch(1);
  panel_ = new AnimatedPanel(actions, inputArea_);
  column->addWidget(panel_);

  auto* padded = new QVBoxLayout(this);
  column_ = padded;
  padded->setContentsMargins(0, 0, 0, 0);
  padded->setSpacing(0);
  if (bar_) padded->addWidget(bar_);
  padded->addWidget(listArea_, 1);
  padded->addWidget(inputArea_);
  // The bottom inset strip: the desktop has no inset, so it takes no room.

  ChatState& s = logic_->state;
  // The page keeps its own copies of the four handles, so attachHandles can set them again and
  // onDispose can tell whether a slot is still this page's. Field and focus are read from the
  // state here, after the input bar was built.
  listHandle_ = list_->handle();
  panelHandle_ = std::make_shared<PanelHandle>(panel_);
  fieldHandle_ = s.inputController;
  focusHandle_ = s.inputFocus;
  cardWidth_ = messageBubbleMaxWidth();
  Units::observe(this, [this] { followCardWidth(); });
}

// Cards get their width when they are built, so a new bubble width needs a rebuild. Changes under
// half a pixel are ignored: 560.0 to 560.3 does nothing, 560 to 561 rebuilds.
void ChatPage::followCardWidth() {
  const double w = messageBubbleMaxWidth();
  if (std::abs(w - cardWidth_) < 0.5 || isDisposed()) return;
  cardWidth_ = w;
  scheduleRender();
}

QWidget* ChatPage::buildTopBar() {
  const ChatState& s = logic_->state;
  auto* title = new QWidget;
  auto* line = new QHBoxLayout(title);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(suRounded(16));
  if (s.bot && !s.bot->icon.isEmpty()) {
    auto* badge = new BotBadge(*s.bot, title);
    badge->setObjectName(QStringLiteral("chat_bot_badge"));
    line->addWidget(badge, 0, Qt::AlignVCenter);
  }
  auto* name = new ThemedText(s.bot ? s.bot->title : QString(), colorBodyText, sp(32), QFont::DemiBold, title);
  name->setAlignment(Qt::AlignLeft);
  name->setMaxLines(2);
  name->setObjectName(QStringLiteral("chat_title"));
  line->addWidget(name, 1, Qt::AlignVCenter);
  auto* settings = new ThemedPictureButton(QStringLiteral("chat_setting"), colorBodyText);
  settings->setFixedSize(suPx(48), suPx(48));
  settings->setObjectName(QStringLiteral("chat_settings"));
  connect(settings, &QAbstractButton::clicked, this, [this] { openSettings(); });
  // Clear of the window's right edge, as the home's settings button stands.
  auto* action = new QWidget;
  auto* actionBox = new QHBoxLayout(action);
  actionBox->setContentsMargins(suRounded(20), 0, suRounded(24), 0);
  actionBox->addWidget(settings, 0, Qt::AlignVCenter);
  AppBarOptions o;
  o.titleView = title;
  o.actions = {action};
  return buildAppBar(o);
}

// Points the shared state at this page's views. It runs at construction and on each show, so of
// two pages with one controller the one shown last is driven.
void ChatPage::attachHandles() {
  ChatState& s = logic_->state;
  s.listController = listHandle_;
  s.panelKey = panelHandle_;
  s.inputController = fieldHandle_;
  s.inputFocus = focusHandle_;
}

void ChatPage::showEvent(QShowEvent* event) {
  Page::showEvent(event);
  // The page shown drives the shared state's views.
  if (logic_ && !isDisposed()) attachHandles();
}

void ChatPage::onDispose() {
  if (!logic_) return;
  ChatState& s = logic_->state;
  // Another page of this bot gets its views back.
  if (s.listController == listHandle_) s.listController = previousList_;
  // Each slot is given back only if it still holds this page's handle; otherwise a page shown
  // later has taken it, and restoring here would cut that page off.
  if (s.panelKey == panelHandle_) s.panelKey = previousPanel_;
  if (s.inputController == fieldHandle_) s.inputController = previousField_;
  if (s.inputFocus == focusHandle_) s.inputFocus = previousFocus_;
  // The filter comes off so that late focus events of the field no longer call into a page being
  // torn down.
  if (QWidget* f = input_ ? input_->field() : nullptr) f->removeEventFilter(this);
}

// Gathers updates: ten calls before the event loop runs again cause one rebuild. This matters
// while answers stream in.
void ChatPage::scheduleRender() {
  if (renderQueued_) return;
  renderQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the work, so an update raised during the rebuild queues another pass
        // instead of being lost.
        renderQueued_ = false;
        if (isDisposed()) return;
        list_->setItemCount(chatListItemCount(logic_->state));
        list_->rebuild();
        render();
      },
      Qt::QueuedConnection);
}

// Finds the row by the session's identity and rebuilds it alone. Going through chatListItem
// accounts for the row the intro takes. An empty session, or one no longer in the list, is
// ignored.
void ChatPage::rebuildSession(const std::shared_ptr<ChatSession>& session) {
  if (!session || isDisposed()) return;
  const ChatState& s = logic_->state;
  for (int i = 0; i < chatListItemCount(s); ++i) {
    const ChatListItem item = chatListItem(s, i);
    if (item.session >= 0 && s.sessions[item.session] == session) {
      list_->rebuildItem(i);
      return;
    }
  }
}

// The cheap pass, fit for each keystroke: it matches the row count and picks the tile, but does
// not rebuild existing rows.
void ChatPage::render() {
  const ChatState& s = logic_->state;
  if (list_->itemCount() != chatListItemCount(s)) list_->setItemCount(chatListItemCount(s));
  const Tile before = tile_;
  tile_ = tileFor(s.answering.get(), s.inputText.get(), s.imageStatus);
  // The double of a press on send is no press on stop, nor on "+" (the picture panel).
  if (tile_ != before) markPressesStale(tileButton_);
  auto* tile = static_cast<ThemedPictureButton*>(tileButton_);
  if (tile_ == Tile::more) tile->setPurpose(QStringLiteral("chat_more"), kMoreTileTint);
  else tile->setPurpose(tile_ == Tile::stop ? QStringLiteral("chat_stop") : QStringLiteral("chat_send"), ColorPair{});
}

// Puts a strip right above the input area, or removes the present one when given null. The old
// strip is deleted later, so the caller must not keep using it; passing the same strip again
// returns early, as it would otherwise be deleted while in use.
void ChatPage::setAboveInput(QWidget* strip) {
  if (aboveInput_ == strip) return;
  if (aboveInput_) {
    column_->removeWidget(aboveInput_);
    aboveInput_->deleteLater();
  }
  aboveInput_ = strip;
  if (strip) column_->insertWidget(column_->indexOf(inputArea_), strip);
}

void ChatPage::unfocus() {
  if (logic_ && logic_->state.inputFocus) logic_->state.inputFocus->unfocus();
  if (input_) input_->field()->clearFocus();
  if (pageFocus_) pageFocus_->clearFocus();
}

void ChatPage::tapTile() {
  ChatState& s = logic_->state;
  // A change of answering only queues a render, so the tile may be out of date at the moment of
  // the tap. Rendering first makes the switch act on the present state.
  render();
  switch (tile_) {
    case Tile::stop:
      unfocus();
      logic_->stopAnswers();
      break;
    case Tile::send:
      // The field keeps the keyboard: the next question is typed at once.
      logic_->submit(s.inputText.get());
      break;
    case Tile::more:
      unfocus();
      if (!s.panelOpen) {
        panel_->start();
        s.panelOpen = true;
      } else {
        logic_->closeExtraPanel();
      }
      // Voice mode ends whether the panel was opened or closed.
      logic_->setVoiceMode(false);
      break;
  }
}

// The page may be closed while the picker or the upload runs. After the first wait the coroutine
// therefore uses its own shared pointer to the controller, and reaches the page only through the
// QPointer.
Task<> ChatPage::pickPicture() {
  std::shared_ptr<ChatLogic> logic = logic_;
  if (logic->state.generating.get()) {
    hooks::showToast(tr_("chat_toast_chating"));
    co_return;
  }
  QPointer<ChatPage> self(this);
  unfocus();
  const std::optional<LocalFile> file = co_await pickImage(ImageSource::gallery);
  // Comes before the check for a file, so the indicator also goes away when no picture was picked.
  hooks::dismissBusyIndicator();
  if (!file) co_return;
  log("图片: ", file->path());
  co_await logic->uploadChatImage(file->path());
  // The keyboard goes back to the field only after a successful upload, so that the question about
  // the picture can be typed.
  if (logic->state.imageStatus == ChatImageStatus::uploaded && logic->state.inputFocus)
    logic->state.inputFocus->requestFocus();
  if (self) self->render();
}

void ChatPage::openSettings() { openChatSetting(logic_); }

// Builds a row from top to bottom: divider, then intro or session, then the closing parts if it is
// the last. Nothing is kept from an earlier build, so whatever must survive a rebuild belongs in
// the state.
QWidget* ChatPage::buildItem(int index) {
  const ChatState& s = logic_->state;
  const ChatListItem item = chatListItem(s, index);
  auto* w = new QWidget;
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (item.dividerAbove) {
    auto* divider = new NewChatDivider(w);
    divider->setObjectName(QStringLiteral("chat_divider"));
    column->addWidget(divider);
  }
  if (item.intro) {
    column->addWidget(buildIntro());
  } else if (item.session >= 0) {
    const std::shared_ptr<ChatSession>& session = s.sessions[item.session];
    // Sessions of type "system" are drawn like the user's own; any other type becomes a row of
    // answer cards.
    const bool user = session->type == QLatin1String("user") || session->type == QLatin1String("system");
    QWidget* row = user ? static_cast<QWidget*>(new UserMessageColumn(answerPage_, session, w)) : buildAnswerRow(session);
    row->setObjectName(QStringLiteral("chat_session_%1").arg(session->id));
    column->addWidget(row);
  }
  if (item.last) {
    column->addSpacing(suRounded(40));
    // The tip is left out while answers run; the observer on answering rebuilds the list at the
    // end, which brings it back.
    if (!s.answering.get()) column->addWidget(tipLabel(w));
    column->addWidget(new ChatListBottomSpacer(offset_, w));
    column->addSpacing(suRounded(20));
    // The last item is at least the list floor tall, so the newest question can be scrolled
    // up to the top of the list while its answer is still short.
    column->addStretch(1);
    // In a low window the measured floor can be negative, so it is held at 0 before it becomes a
    // minimum height.
    w->setMinimumHeight(int(std::ceil(std::max(0.0, s.listFloor))));
  }
  return w;
}

QWidget* ChatPage::buildIntro() {
  auto unfocusFn = [self = QPointer<ChatPage>(this)] {
    if (self) self->unfocus();
  };
  // Either flag is enough for the grouped form: the controller may be shared, so its isMain need
  // not match this page's own.
  QWidget* head = main_ || logic_->state.isMain
                      ? static_cast<QWidget*>(new ExampleQuestionGroups(logic_, unfocusFn))
                      : static_cast<QWidget*>(new ExampleQuestionList(logic_, unfocusFn));
  head->setObjectName(QStringLiteral("chat_intro"));
  return head;
}

QWidget* ChatPage::buildAnswerRow(std::shared_ptr<ChatSession> session) {
  auto* row = new AnswerCardRow;
  const bool narrow = answerCardsNarrow(*session);
  const int width = int(messageBubbleMaxWidth(narrow));
  const double minHeight = answerCardMinHeight(*session);
  for (int i = 0; i < session->msg_List.size(); ++i) {
    const ChatMessage& m = session->msg_List[i];
    // Handlers below keep this reference, not m: it names the message by session and index, is
    // looked up on use and may then give null. m itself is valid only during this build.
    const ChatMessageRef ref{session, i};
    auto* card = new QWidget(row);
    card->setObjectName(QStringLiteral("chat_card"));
    // The fixed width is also the card's minimum width, which equalize reads to measure the panel
    // before it has been laid out.
    card->setFixedWidth(width);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, suRounded(10), 0, suRounded(10));
    column->setSpacing(suRounded(8));
    column->addWidget(new AnswerModelHeader(m.model_info, [this] { openSettings(); }, card));
    // A measured card rebuilds its own row only.
    auto* panel = new AnswerCardPanel(ref, [this, weakSession = std::weak_ptr<ChatSession>(session)] {
      // The callback holds the session weakly, so a panel does not keep it alive. Once the session
      // is gone, lock gives null and rebuildSession returns.
      rebuildSession(weakSession.lock());
    }, card);
    panel->setObjectName(QStringLiteral("chat_card_panel"));
    panel->setMinimumHeight(int(std::ceil(minHeight)));
    auto* inside = new QVBoxLayout(panel);
    const bool final = m.status == 0;
    // A status of 0 counts as final. Such a card gets 40 units more at the bottom for its AI tag,
    // 68 with the padding, because the tag is outside the layout and would otherwise cover the
    // text.
    inside->setContentsMargins(suRounded(kCardPad), suRounded(kCardPad), suRounded(kCardPad),
                               suRounded(kCardPad) + (final ? suRounded(kTagRoom) : 0));
    inside->addWidget(buildAnswerBody(answerPage_, ref, panel));
    inside->addStretch(1);
    column->addWidget(panel);
    if (final) {
      QLabel* tag = buildAiTag(panel);
      tag->setObjectName(QStringLiteral("chat_ai_tag"));
      tag->adjustSize();
      // The tag is placed by eventFilter on each resize of the panel, since no layout moves it.
      panel->installEventFilter(this);
      tag->setProperty("chatTag", true);
    }
    // The action bar needs both a final answer and a positive id; a final answer without one shows
    // its tag but no buttons.
    if (final && m.id > 0) {
      auto* bar = new QWidget(card);
      bar->setObjectName(QStringLiteral("chat_actions"));
      auto* line = new QHBoxLayout(bar);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(suRounded(30));
      const bool picture = m.msg_type == QLatin1String("image");
      if (picture)
        line->addWidget(answerActionButton(QStringLiteral("chat_action_save"), [ref] {
          if (const ChatMessage* mm = ref.get()) saveAnswerImage(*mm);
        }, bar));
      else
        line->addWidget(answerActionButton(QStringLiteral("chat_action_copy"), [ref] {
          if (const ChatMessage* mm = ref.get()) copyAnswer(*mm);
        }, bar));
      // The bar may be deleted by a rebuild, so it is held weakly and the page stands in as
      // context when it is gone.
      QPointer<QWidget> context(bar);
      line->addWidget(answerActionButton(QStringLiteral("chat_action_share"), [this, ref, context] {
        const ChatMessage* mm = ref.get();
        if (!mm) return;
        shareMessage(answerPage_, context ? context.data() : this, ref.session,
                     mm->model_info ? mm->model_info->model_id : QString());
      }, bar));
      if (!picture) {
        // The button's look is fixed when the row is built, so starting or stopping the reading
        // shows with the next rebuild. Picture answers have no read button.
        const bool reading = m.speek == 1;
        line->addWidget(answerActionButton(reading ? QStringLiteral("chat_action_reading") : QStringLiteral("chat_action_read"),
                                     [logic = logic_, ref] { logic->toggleReading(ref); }, bar,
                                     reading ? std::optional<QColor>(kPrimaryColor) : std::nullopt));
      }
      line->addStretch(1);
      column->addWidget(bar);
    }
    row->addCard(card, panel);
  }
  row->finish(minHeight);
  return row;
}

// Serves three kinds of watched widgets: the input field, the list area and the answer panels. It
// reacts to their events but does not consume them; the base class decides the result.
bool ChatPage::eventFilter(QObject* watched, QEvent* event) {
  if (input_ && watched == input_->field() && event->type() == QEvent::FocusIn) {
    // Typing leaves voice mode and closes the extra panel.
    ChatState& s = logic_->state;
    if (s.voiceInputMode) logic_->setVoiceMode(false);
    if (s.panelOpen) logic_->closeExtraPanel();
  } else if (watched == listArea_ && event->type() == QEvent::Resize) {
    layoutBody();
  } else if (event->type() == QEvent::Resize && watched->isWidgetType()) {
    // An answer card: its AI tag sits at the lower edge.
    auto* panel = static_cast<QWidget*>(watched);
    // The tag is looked for among direct children, so any other watched widget that resizes and
    // has none is left as it is.
    for (QLabel* tag : panel->findChildren<QLabel*>(QStringLiteral("chat_ai_tag"), Qt::FindDirectChildrenOnly)) {
      // At one pixel per unit, a 400 pixel panel with a 30 pixel tag puts its top at 400 - 28 - 15
      // - 10 = 347, inside the 68 pixels kept free at the bottom.
      tag->move(suRounded(kCardPad), panel->height() - suRounded(kCardPad) - tag->height() / 2 - suRounded(10));
      tag->raise();
    }
  }
  return Page::eventFilter(watched, event);
}

// The banner lies over the list's lower edge and is raised to stay on top. The scroll button comes
// after it because it rests above the banner, whose place must be known first.
void ChatPage::layoutBody() {
  const QRect r = listArea_->rect();
  list_->setGeometry(r);
  const int bannerHeight = suPx(ActivityBannerBar::kHeight);
  banner_->setGeometry(0, r.height() - bannerHeight, r.width(), bannerHeight);
  banner_->raise();
  scrollButton_->place();
  followCardWidth();
}

void ChatPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
  // A chat of its own follows the window's changes.
  if (!main_ && isReady()) measureDialogueArea();
}

void ChatPage::onReady() { measureDialogueArea(); }

// Works out how much height is left for the dialogue. For a main chat with the banner in an 800
// pixel window at one pixel per unit, the bottom takes 80 + 70 + 136 + 20 + 56 = 362, and the
// floor is 800 - 88 - 362 = 350. The amounts are fixed, so a change in the bars' heights must be
// repeated here.
void ChatPage::measureDialogueArea() {
  AppLogic* app = AppLogic::ensureRegistered().get();
  const bool banner = app->state.bannerVisible.get();
  bottomArea_ = (banner ? su(80) : 0) + su(70) + su(136) + su(20) + (main_ ? su(56) : 0);
  const double screen = window() ? window()->height() : height();
  const double floor = screen - su(88) - bottomArea_;
  const bool changed = std::abs(floor - logic_->state.listFloor) > 0.5;
  logic_->state.listFloor = floor;
  log("初始化: maxScroll, 对话的可用区域: ", logic_->state.listFloor);
  // The last row alone uses the floor, and takes it when built, so only that row is rebuilt, and
  // only if the floor moved by more than half a pixel.
  if (changed && list_->itemCount() > 0) list_->rebuildItem(list_->itemCount() - 1);
}

void ChatPage::mousePressEvent(QMouseEvent* event) {
  unfocus();
  Page::mousePressEvent(event);
}

void ChatPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kChatPageColor));
}

// Swaps the model behind one answer for the chosen one. The result is true only after the new list
// has been handed to ChatSetting::useModel; closing the sheet without a choice, or an answer whose
// model is no longer in the list, gives false and changes nothing.
Task<bool> ChatPage::changeModel(std::function<void()> rebuild, ChatModel answerModel,
                                 std::optional<ChatModel> chosen) {
  log("MiSheetSelectModel close ", chosen ? json::compactText(chosen->toJson()) : QStringLiteral("null"));
  if (!chosen) co_return false;
  QList<ChatModel> models = ChatDb::getModels();
  int position = -1;
  for (int i = 0; i < models.size(); ++i) {
    // The entry is matched by sort, not by model_id, and the first match is taken.
    if (models[i].sort == answerModel.sort) {
      position = i;
      break;
    }
  }
  log("changeModel ", position);
  if (position < 0) co_return false;
  models[position] = *chosen;
  const QString first = models.first().model_id;
  // The second id is "0" when there is a single model. With models a and b, choosing c for b's
  // answer passes a and c; choosing it for a's passes c and b.
  const QString second = models.size() < 2 ? QStringLiteral("0") : models.last().model_id;
  // Awaited before rebuild, so that the rebuilt view comes after the change has been carried out.
  co_await ChatSetting::useModel(first, second, models);
  if (rebuild) rebuild();
  co_return true;
}

void installChatPage() {
  setRoutePage(QStringLiteral("/chat"), [](const RouteArgs& args) -> Page* { return new ChatPage(args); });
}

namespace {

// The shell cannot name the chat page, so it gives its route when the library loads.
const bool kChatPageInstalled = [] {
  installChatPage();
  return true;
}();

}  // namespace
