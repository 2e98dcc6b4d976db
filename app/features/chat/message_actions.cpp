/*
 * Builds the popup with save or copy and share for one chat message and runs the steps behind its
 * buttons. MessageActionMenu::show() turns the press point into an anchor and hands a new
 * MessageActionMenuView to the overlay host; the view's click handlers close that overlay and
 * start copyAnswer(), saveAnswerImage() or shareMessage(). Sharing goes through the ChatLogic
 * state: selectForShare() fills shareSelection first, then the sharing flag stays set while the
 * poster is awaited. The coroutines take messages and sessions by value, so these last as long as
 * the coroutine does, whatever happens to the menu.
 */
#include "app/features/chat/message_actions.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <algorithm>

#include "app/core/log.h"
#include "app/core/markdown/markup_cleaner.h"
#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/chat/share_poster.h"
#include "app/media/save_flows.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"

namespace {

// Sizes in design units, not pixels; su(), suRounded() and suPx() scale them where they are used.
constexpr double kMenuRadius = 20;
constexpr double kItemIcon = 44;
constexpr double kItemLabel = 26;
constexpr QColor kMenuFill = argb(0xFF333333);

// An icon with its label centred below. The label is kept as the button's text(), which is where
// MessageActionMenuView::labels() reads it back.
class MenuItemButton : public QAbstractButton {
 public:
  MenuItemButton(const QString& icon, const QString& label, QWidget* parent) : QAbstractButton(parent), icon_(icon) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    // QFont accepts only pixel sizes above zero, and a small scale could round the size down to 0.
    f.setPixelSize(std::max(1, suRounded(kItemLabel)));
    setFont(f);
  }
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    const int side = suPx(kItemIcon);
    // Icon, a gap of 6 units and one line of text. paintEvent() places the label by the same sum,
    // so the two have to change together.
    return {std::max(side, fm.horizontalAdvance(text())), side + suRounded(6) + fm.height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int side = suPx(kItemIcon);
    p.drawPixmap((width() - side) / 2, 0, builtinPicture(icon_, QSize(side, side), Qt::white));
    p.setPen(Qt::white);
    p.drawText(QRect(0, side + suRounded(6), width(), height() - side - suRounded(6)), Qt::AlignHCenter | Qt::AlignTop, text());
  }

 private:
  QString icon_;
};

// Both an entry without messages and a first message without a model give an empty string. The
// isEmpty() test has to come first, since first() needs a non-empty list.
QString firstModelId(const ChatSession& session) {
  if (session.msg_List.isEmpty() || !session.msg_List.first().model_info) return QString();
  return session.msg_List.first().model_info->model_id;
}

}  // namespace

Task<> copyAnswer(ChatMessage message) {
  const QString text = MarkupCleaner::plainText(message.msg).trimmed();
  QGuiApplication::clipboard()->setText(text);
  showToast(tr_("global_action_success_copy"));
  co_return;
}

Task<bool> saveAnswerImage(ChatMessage message) { co_return co_await saveMedia(message.msg); }

void addShareItem(ChatLogic& logic, std::shared_ptr<ChatSession> session, std::optional<QString> modelId) {
  if (!session) return;
  // Read before the next line moves the session away. A given but empty modelId is kept as it is;
  // only nullopt falls back to the first message's model.
  const QString id = modelId ? *modelId : firstModelId(*session);
  logic.state.shareSelection.append(ShareItem{std::move(session), id});
  logic.update();
}

void selectForShare(ChatLogic& logic, std::shared_ptr<ChatSession> session, QString modelId) {
  // Cleared before the null check, so a null session leaves an empty selection rather than the
  // previous one.
  logic.state.shareSelection.clear();
  if (!session) return;
  addShareItem(logic, session, modelId);
  // Question and answer have neighbouring ids: a "user" entry with id 7 looks for 8, and an entry
  // of another type with id 8 looks for 7.
  const qint64 partnerId = session->type == QLatin1String("user") ? session->id + 1 : session->id - 1;
  const auto& sessions = logic.state.sessions;
  const auto partner = std::find_if(sessions.begin(), sessions.end(), [&](const std::shared_ptr<ChatSession>& s) {
    return s && s->id == partnerId;
  });
  // The partner is optional and goes last, so sharing from an answer lists the answer before its
  // question. No model id is passed, so the partner takes that of its first message.
  if (partner != sessions.end()) addShareItem(logic, *partner);
}

Task<> shareMessage(ChatAnswerPage page, QWidget* context, std::shared_ptr<ChatSession> session, QString modelId) {
  if (!page.logic) co_return;
  std::shared_ptr<ChatLogic> logic = page.logic;
  selectForShare(*logic, std::move(session), std::move(modelId));
  // Set once the selection is complete and before page.update(), so that this rebuild sees both.
  logic->state.sharing = true;
  page.update();
  if (page.openPoster)
    co_await page.openPoster(context, logic->state.shareSelection);
  else
    co_await openPosterSheet(page, context, logic->state.shareSelection);
  // Reached only when the poster's task has finished, whichever of the two ways opened it.
  logic->state.sharing = false;
  page.update();
}

MessageActionMenuView::MessageActionMenuView(const ChatAnswerPage& page, QWidget* context, ChatMessageRef message,
                                             QWidget* parent)
    : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setMaximumSize(suRounded(MessageActionMenu::kMaxWidth), suRounded(MessageActionMenu::kMaxHeight));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(suRounded(36), suRounded(14), suRounded(36), suRounded(20));
  row->setSpacing(suRounded(24));
  const ChatMessage* m = message.get();
  // Without a message the panel stays empty: labels() returns an empty list and item() nullptr.
  if (!m) return;
  // The click handlers run later, so they work on a copy taken now and not on the pointer.
  const ChatMessage copy = *m;
  const bool picture = copy.msg_type == QLatin1String("image");
  auto* first = new MenuItemButton(picture ? QStringLiteral("chat_action_save") : QStringLiteral("chat_action_copy"),
                                   tr_(picture ? "global_action_btn_save" : "global_action_btn_copy"), this);
  auto* share = new MenuItemButton(QStringLiteral("chat_action_share"), tr_("global_action_btn_share"), this);
  row->addWidget(first);
  row->addStretch(1);
  row->addWidget(share);
  items_ = {first, share};
  if (picture) {
    connect(first, &QAbstractButton::clicked, this, [this, copy] {
      // The menu stays open while the picture is saved, and a tap on the mask can close it
      // meanwhile. The QPointer then reads null and the callback does nothing.
      QPointer<MessageActionMenuView> self(this);
      saveAnswerImage(copy).then([self] {
        if (self) OverlayHost::closeOverlayOf(self);
      });
    });
  } else {
    connect(first, &QAbstractButton::clicked, this, [this, copy] {
      OverlayHost::closeOverlayOf(this);
      copyAnswer(copy);
    });
  }
  // The pressed widget may be destroyed while the menu is open; shareMessage() then gets a null
  // context instead of a dangling pointer.
  QPointer<QWidget> anchor(context);
  connect(share, &QAbstractButton::clicked, this, [this, page, anchor, message, copy] {
    OverlayHost::closeOverlayOf(this);
    shareMessage(page, anchor, message.session, copy.model_info ? copy.model_info->model_id : QString());
  });
}

QStringList MessageActionMenuView::labels() const {
  QStringList out;
  for (QAbstractButton* b : items_) out << b->text();
  return out;
}

// QList::value() gives nullptr for an index out of range, where operator[] would not be allowed.
QAbstractButton* MessageActionMenuView::item(int index) const { return items_.value(index); }

void MessageActionMenuView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double rad = su(kMenuRadius);
  // A soft shadow: a few widening, fading outlines under the panel.
  for (int i = 3; i >= 1; --i) {
    // For i = 3 this is the whole widget plus a pixel at the bottom, for i = 1 it is inset by 2
    // pixels at the top and sides. The three faint fills overlap, so the shade deepens towards the
    // panel.
    QPainterPath halo;
    halo.addRoundedRect(QRectF(rect()).adjusted(-i + 3, -i + 3, i - 3, i - 3 + 1), rad, rad);
    p.fillPath(halo, QColor(0, 0, 0, 18));
  }
  QPainterPath panel;
  // The inset of 3 pixels leaves the rings of the halo visible around the panel.
  panel.addRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), rad, rad);
  p.fillPath(panel, kMenuFill);
}

Overlay MessageActionMenu::show(const ChatAnswerPage& page, QWidget* context, ChatMessageRef message, QPoint globalPoint) {
  OverlayHost* host = overlayHost();
  // An empty Overlay is returned when there is nothing to open the menu in or no message to act
  // on.
  if (!host || !host->window() || !message.get()) return {};
  double inset = 0;
  if (const auto app = registry().find<AppLogic>()) inset = app->state.contentLeftInset;
  QPoint at = host->window()->mapFromGlobal(globalPoint);
  // The anchor counts from the content's left edge: with an inset of 200, a press at window x 650
  // becomes 450.
  at.rx() -= int(std::lround(inset));
  OverlayOptions options;
  options.layer = OverlayLayer::Dialog;
  options.closeOnMaskTap = true;
  // The mask is fully transparent, so the page is not dimmed, yet a tap on it still closes the
  // menu.
  options.maskColor = QColor(0, 0, 0, 0);
  options.anchor = at;
  options.anchorSpacing = QPoint(suRounded(kSpacingX), suRounded(kSpacingY));
  options.fadeInMs = 150;
  options.fadeOutMs = 150;
  return host->open(new MessageActionMenuView(page, context, message), options);
}
