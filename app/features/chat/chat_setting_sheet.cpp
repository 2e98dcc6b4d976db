/*
 * Builds the bottom sheet on which a user changes a bot's chat settings, and handles its opening
 * and closing. The sheet draws from the state of a ChatSetting controller: rebuild() makes a whole
 * new body, and the controller's update() calls it again. Controls reach the controller through
 * weak pointers, and where their look depends on the result it comes back as another rebuild.
 * openChatSettingSheet() waits for the router to return the sheet's result, removes the controller
 * and passes the result to afterClose, where "clear" makes the chat clear its dialogue.
 */
#include "app/features/chat/chat_setting_sheet.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QScrollArea>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/core/haptic.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/chat/chat_heads.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/chat/chat_page.h"
#include "app/features/chat/chat_setting.h"
#include "app/features/chat/model_sheet.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/widgets/controls/confirm_switch.h"
#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/dialogs/confirm_dialog.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/net_image_view.h"

namespace {

// The painted widgets below resolve these pairs with pickThemeColor on each paint, not when they
// are built, so a repaint is enough to take up another theme.
constexpr ColorPair kSettingPanelColor{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
constexpr ColorPair kSettingGripColor{argb(0xFFDDDDDD), argb(0xFF555555)};
constexpr ColorPair kSettingCardColor{argb(0xFFF7F8FA), argb(0xFF2A2A2A)};
constexpr ColorPair kSettingGreyColor{argb(0xFF999999), argb(0xFF999999)};
constexpr ColorPair kSettingPlaceholderColor{argb(0xFFD8D8D8), argb(0xFF4A4A4A)};
constexpr QColor kClearRed = argb(0xFFE34F47);
// Alpha 0x1A is 26 of 255, about 10 %, so what lies behind a chosen card still shows through the
// tint.
constexpr QColor kChosenTint = argb(0x1A1973F9);
constexpr double kSettingWideMargin = 256;
constexpr quint32 kSettingBarrierArgb = 0xC4000000;      // black at 196/255
constexpr quint32 kSettingWideBarrierArgb = 0x50000000;  // black at 80/255

// Without an AppLogic the layout counts as narrow. The sheet asks once, in its constructor, so its
// margin stays fixed while it is open.
bool settingIsWide() {
  auto app = AppLogic::ensureRegistered();
  return app && app->state.isWideLayout;
}

QFont settingFont(double px, QFont::Weight weight) {
  QFont f;
  // QFont accepts only pixel sizes above zero, so a small scaled size such as 0.4, which rounds to
  // 0, becomes 1.
  f.setPixelSize(std::max(1, int(std::lround(px))));
  f.setWeight(weight);
  return f;
}

class SettingGrip final : public QWidget {
 public:
  explicit SettingGrip(QWidget* parent) : QWidget(parent) { setFixedSize(suPx(80), suPx(14)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kSettingGripColor));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  }
};

// A painted button: `paint` draws it whole.
class SettingButton final : public QAbstractButton {
 public:
  // `paint` gets an antialiasing painter and the full widget rect. It runs after the code that
  // made it has returned, so it must capture what it draws by value.
  SettingButton(std::function<void(QPainter&, const QRect&)> paint, QWidget* parent)
      : QAbstractButton(parent), paint_(std::move(paint)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint_(p, rect());
  }

 private:
  std::function<void(QPainter&, const QRect&)> paint_;
};

// The handle a model row is dragged by: three bars; the drag reports how far it went.
class ModelDragHandle final : public QWidget {
 public:
  // onStart runs on press; onDrop gets the signed pixel distance on release, positive downwards.
  // Nothing moves in between: the row takes its new place in the rebuild that follows the drop.
  ModelDragHandle(bool enabled, std::function<void()> onStart, std::function<void(int dy)> onDrop,
                  QWidget* parent)
      : QWidget(parent), onStart_(std::move(onStart)), onDrop_(std::move(onDrop)) {
    setObjectName(QStringLiteral("model_drag_handle"));
    // Qt delivers no mouse events to a disabled widget, so with a single model no drag can start.
    setEnabled(enabled);
    setFixedSize(suPx(48), suPx(170));
    if (enabled) setCursor(Qt::SizeVerCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor c = pickThemeColor(kSettingGreyColor);
    if (!isEnabled()) c.setAlphaF(0.35);
    p.setBrush(c);
    // In design units the bars are 4 high with centres at -9, 0 and +9 from the middle, which
    // leaves gaps of 5 between them.
    const double w = su(28), h = su(4), gap = su(9);
    for (int i = -1; i <= 1; ++i)
      p.drawRoundedRect(QRectF((width() - w) / 2.0, height() / 2.0 + i * gap - h / 2, w, h), h / 2, h / 2);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Global coordinates keep the distance right even if the widget shifts under the pointer.
    pressY_ = e->globalPosition().y();
    onStart_();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // onDrop_ can lead to a rebuild that replaces this handle. Resetting pressY_ afterwards still
    // works because rebuild() leaves the old body to deleteLater().
    if (pressY_) onDrop_(int(std::lround(e->globalPosition().y() - *pressY_)));
    pressY_.reset();
  }

 private:
  std::function<void()> onStart_;
  std::function<void(int)> onDrop_;
  std::optional<double> pressY_;
};

// The grey disc shown in place of a model's icon: used directly when the model has none, and given
// to NetImageView as its placeholder and error view.
class SettingIconPlaceholder final : public QWidget {
 public:
  explicit SettingIconPlaceholder(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kSettingPlaceholderColor));
    p.drawEllipse(QRectF(rect()));
  }
};

class SettingCard final : public QWidget {
 public:
  explicit SettingCard(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kSettingCardColor));
    p.drawRoundedRect(QRectF(rect()), su(20), su(20));
  }
};

// Puts the title over the description on the left, where they take the spare width, and the
// control at its own size on the right. `control` comes without a parent and belongs to the row
// from here on; `name` is the object name that row() looks up.
QWidget* settingTextRow(const QString& name, const QString& title, const QString& desc, QWidget* control,
                        QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(name);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, suRounded(12), 0, suRounded(12));
  h->setSpacing(suRounded(20));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(suRounded(6));
  auto* t = new ThemedText(title, colorBodyText, sp(30), QFont::DemiBold, row);
  t->setAlignment(Qt::AlignLeft);
  texts->addWidget(t);
  auto* d = new ThemedText(desc, kSettingGreyColor, sp(24), QFont::Normal, row);
  d->setAlignment(Qt::AlignLeft);
  texts->addWidget(d);
  h->addLayout(texts, 1);
  control->setParent(row);
  h->addWidget(control, 0, Qt::AlignVCenter);
  return row;
}

ThemedText* settingHeading(const QString& text, QWidget* parent) {
  auto* t = new ThemedText(text, colorBodyText, sp(30), QFont::DemiBold, parent);
  t->setAlignment(Qt::AlignLeft);
  return t;
}

}  // namespace

ChatSettingSheet::ChatSettingSheet(const QString& botId, QWidget* parent)
    : QWidget(parent), margin_(settingIsWide() ? suRounded(kSettingWideMargin) : 0) {
  setObjectName(QStringLiteral("chat_setting_sheet"));
  // An existing controller stays; the opener removes it after the close.
  setting_ = registry().put(std::make_shared<ChatSetting>());
  // init() reads the id from the state, so it has to be set before that call; a controller that
  // was already registered gets the new id too.
  setting_->state.botId = botId;
  panel_ = new RoundedPanel(kSettingPanelColor, su(30), true, this);
  panel_->setObjectName(QStringLiteral("chat_setting_panel"));
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(0, suRounded(16), 0, 0);
  column->setSpacing(suRounded(16));
  column->addWidget(new SettingGrip(panel_), 0, Qt::AlignHCenter);
  scroll_ = new QScrollArea(panel_);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  // The scroll area and its viewport would each fill their own background and hide the panel's
  // colour, so both are made transparent.
  for (QWidget* w : {static_cast<QWidget*>(scroll_), scroll_->viewport()}) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::transparent);
    w->setPalette(pal);
    w->setAutoFillBackground(false);
  }
  column->addWidget(scroll_, 1);
  // The listener is set before init() so that its update() is not missed. The first rebuild()
  // gives the sheet a body from the defaults meanwhile, as init() is not awaited and may have to
  // wait for the network.
  setting_->onUpdate(this, [this] { rebuild(); });
  rebuild();
  setting_->init();
}

ChatSettingSheet::~ChatSettingSheet() = default;

QWidget* ChatSettingSheet::panel() const { return panel_; }

// Searches the current body, so a pointer obtained here goes stale with the next rebuild(). A row
// that the configuration hides gives null.
QWidget* ChatSettingSheet::row(const QString& name) const {
  return body_ ? body_->findChild<QWidget*>(name) : nullptr;
}

// `block` is an object name given in rebuild(), such as "setting_style"; the list is empty when
// that block is not shown.
QList<QAbstractButton*> ChatSettingSheet::optionCards(const QString& block) const {
  QWidget* b = row(block);
  return b ? b->findChildren<QAbstractButton*>(QStringLiteral("setting_option_card")) : QList<QAbstractButton*>();
}

QAbstractButton* ChatSettingSheet::clearRow() const {
  return body_ ? body_->findChild<QAbstractButton*>(QStringLiteral("setting_clear")) : nullptr;
}

// Null once two models are listed, since buildModels() then leaves the card out.
QAbstractButton* ChatSettingSheet::addCard() const {
  return body_ ? body_->findChild<QAbstractButton*>(QStringLiteral("setting_add_model")) : nullptr;
}

// Builds a complete new body from the controller's state and swaps it in at the end. Nothing is
// carried over from the old widgets, so whatever must survive a rebuild has to be in the state.
void ChatSettingSheet::rebuild() {
  auto* body = new QWidget();
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(suRounded(32), 0, suRounded(32), suRounded(40));
  column->setSpacing(suRounded(20));
  auto* title = new ThemedText(tr_("chat_setting_title"), colorBodyText, sp(36), QFont::Bold, body);
  title->setAlignment(Qt::AlignLeft);
  column->addWidget(title);

  column->addWidget(settingHeading(tr_("chat_setting_model"), body));
  buildModels(column);

  ChatSettingState& s = setting_->state;
  // The handlers hold the controller weakly: they do not keep it alive, and do nothing once it is
  // gone.
  std::weak_ptr<ChatSetting> weak = setting_;
  if (s.showVoiceRow) {
    auto* sw = new OnOffSwitch(s.voiceEnabled.get(), [weak](int on) -> Task<bool> {
      if (auto c = weak.lock()) c->setVoiceEnabled(on != 0);
      co_return true;
    });
    column->addWidget(settingTextRow(QStringLiteral("setting_voice"), tr_("chat_setting_voice"),
                                     tr_("chat_setting_voice_desc"), sw, body));
  }
  auto app = AppLogic::ensureRegistered();
  // The voice gender row needs both a non-zero config.speech and "azure" as the speech platform;
  // without an AppLogic it stays hidden.
  const bool azure = app && app->state.speechConfig.text_to_speech_platform == QLatin1String("azure");
  if (s.config.speech != 0 && azure) {
    QList<SwitchOption> options;
    for (const QVariantMap& o : s.voiceGenderOptions)
      options << SwitchOption{o.value(QStringLiteral("value")).toInt(), o.value(QStringLiteral("lable")).toString()};
    // The two options have the values 0 and 1, equal to their positions, so the stored value can
    // serve as the initial index.
    const int initial = int(s.voiceGender.get());
    auto* toggle = new ToggleSwitch(initial, [weak](int index) {
      if (auto c = weak.lock()) c->setVoiceGender(index);
    }, options);
    column->addWidget(settingTextRow(QStringLiteral("setting_voice_gender"), tr_("chat_setting_voice_gender"),
                                     tr_("chat_setting_voice_gender_desc"), toggle, body));
  }
  if (s.config.issues != 0) {
    auto* sw = new OnOffSwitch(s.qaEnabled.get(), [weak](int on) -> Task<bool> {
      if (auto c = weak.lock()) c->setQaEnabled(on != 0);
      co_return true;
    });
    column->addWidget(settingTextRow(QStringLiteral("setting_qa"), tr_("chat_setting_qa"),
                                     tr_("chat_setting_qa_desc"), sw, body));
  }
  // Adds one titled strip of cards to `column`. Capturing by reference works only because the
  // lambda is called within this rebuild(); the card's own handlers, which outlive it, copy what
  // they need.
  auto cards = [&](const QString& name, const QString& heading, const QList<QVariantMap>& options, qint64 chosen,
                   std::function<void(int)> choose) {
    auto* block = new QWidget(body);
    block->setObjectName(name);
    auto* v = new QVBoxLayout(block);
    v->setContentsMargins(0, suRounded(12), 0, suRounded(12));
    v->setSpacing(suRounded(16));
    v->addWidget(settingHeading(heading, block));
    auto* strip = new QScrollArea(block);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setWidgetResizable(true);
    // 200 units for the cards and 16 more as room for the horizontal scroll bar.
    strip->setFixedHeight(suRounded(200) + suRounded(16));
    auto* holder = new QWidget();
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(suRounded(20));
    for (const QVariantMap& o : options) {
      const int value = o.value(QStringLiteral("value")).toInt();
      const QString icon = o.value(QStringLiteral("icon")).toString();
      const QString label = o.value(QStringLiteral("lable")).toString();
      // A stored value that matches none of the options leaves every card unmarked.
      const bool on = value == chosen;
      auto* card = new SettingButton([icon, label, on](QPainter& p, const QRect& r) {
        // The border is 2 units wide and centred on its path, so an inset of 1 keeps its outer
        // half inside the widget.
        const QRectF box = QRectF(r).adjusted(su(1), su(1), -su(1), -su(1));
        p.setPen(on ? QPen(kPrimaryColor, su(2)) : Qt::NoPen);
        p.setBrush(on ? kChosenTint : pickThemeColor(kSettingCardColor));
        p.drawRoundedRect(box, su(20), su(20));
        p.setPen(pickThemeColor(colorBodyText));
        p.setFont(settingFont(sp(64), QFont::Normal));
        p.drawText(QRectF(r.x(), r.y() + su(24), r.width(), su(100)), Qt::AlignCenter, icon);
        p.setPen(on ? kPrimaryColor : pickThemeColor(colorBodyText));
        p.setFont(settingFont(sp(26), QFont::Medium));
        p.drawText(QRectF(r.x(), r.y() + su(128), r.width(), su(50)), Qt::AlignCenter, label);
      }, holder);
      card->setObjectName(QStringLiteral("setting_option_card"));
      card->setProperty("value", value);
      card->setProperty("chosen", on);
      card->setFixedSize(suPx(210), suPx(200));
      QObject::connect(card, &QAbstractButton::clicked, card, [choose, value] { choose(value); });
      h->addWidget(card);
    }
    h->addStretch(1);
    strip->setWidget(holder);
    // This has to come after setWidget(), which turns the holder's fill on.
    for (QWidget* w : {static_cast<QWidget*>(strip), strip->viewport(), holder}) w->setAutoFillBackground(false);
    v->addWidget(strip);
    column->addWidget(block);
  };
  if (s.config.reply_character != 0)
    cards(QStringLiteral("setting_disposition"), tr_("chat_setting_disposition"), s.dispositionOptions,
          s.disposition.get(), [weak](int v) {
            if (auto c = weak.lock()) {
              c->setDisposition(v);
              c->update();
            }
          });
  if (s.config.reply_style != 0)
    cards(QStringLiteral("setting_style"), tr_("chat_setting_style"), s.styleOptions, s.style.get(), [weak](int v) {
      if (auto c = weak.lock()) {
        c->setStyle(v);
        c->update();
      }
    });

  const QString clearText = tr_("chat_setting_clear");
  auto* clear = new SettingButton([clearText](QPainter& p, const QRect& r) {
    p.setPen(kClearRed);
    p.setFont(settingFont(sp(30), QFont::Medium));
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, clearText);
    // The chevron.
    QPen pen(kClearRed, su(3));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The tip sits 16 units from the right edge; with d at 10 the arms begin 10 to its left, 14
    // above and 14 below.
    const double x = r.right() - su(16), y = r.center().y(), d = su(10);
    p.drawPolyline(QList<QPointF>{{x - d, y - d * 1.4}, {x, y}, {x - d, y + d * 1.4}});
  }, body);
  clear->setObjectName(QStringLiteral("setting_clear"));
  clear->setFixedHeight(suPx(100));
  QObject::connect(clear, &QAbstractButton::clicked, this, [this] { askClear(); });
  column->addWidget(clear);
  column->addStretch(1);

  // QScrollArea::setWidget() deletes the widget it holds at once. A rebuild can run inside a click
  // handler of a button in that old body, so the body is taken out first and left to
  // deleteLater().
  QWidget* old = scroll_->takeWidget();
  scroll_->setWidget(body);
  // setWidget switched the fill on; what lies behind shows through.
  body->setAutoFillBackground(false);
  body_ = body;
  if (old) old->deleteLater();
}

// Adds one row per model and, below two models, the card for adding one. The handlers keep an
// index or a copy of the model as of this build, and the next rebuild renews them.
void ChatSettingSheet::buildModels(QBoxLayout* column) {
  const QList<ChatModel> models = setting_->state.models;
  const bool several = models.size() > 1;
  std::weak_ptr<ChatSetting> weak = setting_;
  const int itemHeight = suPx(170);
  for (int i = 0; i < models.size(); ++i) {
    const ChatModel& m = models[i];
    auto* item = new QWidget();
    item->setObjectName(QStringLiteral("setting_model_") + m.model_id);
    item->setFixedHeight(itemHeight);
    auto* h = new QHBoxLayout(item);
    h->setContentsMargins(0, suRounded(8), 0, suRounded(8));
    h->setSpacing(suRounded(12));
    h->addWidget(new ModelDragHandle(
        several, [i] {
          log("onReorderStart ", i);
          haptic();
        },
        [weak, i, itemHeight, count = int(models.size())](int dy) {
          // With an itemHeight of 170, a drag of 100 down is 0.59 rows and rounds to one, while 80
          // is 0.47 and rounds to none. From row 0 the first gives target 1, passed on as 2, which
          // reorderModels() brings back to 1.
          const int target = std::clamp(i + int(std::lround(double(dy) / itemHeight)), 0, count - 1);
          log("onReorderEnd ", target);
          if (target == i) return;
          // The drop position counts the moved row as still in place.
          if (auto c = weak.lock()) c->reorderModels(i, target > i ? target + 1 : target);
        },
        item));
    auto* card = new SettingCard(item);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(suRounded(24), suRounded(16), suRounded(24), suRounded(16));
    row->setSpacing(suRounded(20));
    const int side = suPx(65);
    QWidget* icon = nullptr;
    if (m.icon.isEmpty()) {
      icon = new SettingIconPlaceholder(card);
    } else {
      PictureViewOptions o;
      o.fit = BoxFit::cover;
      // Half the side as radius turns the square picture into a circle, like the placeholder.
      o.radius = side / 2.0;
      o.placeholder = [] { return new SettingIconPlaceholder(nullptr); };
      o.errorView = [] { return new SettingIconPlaceholder(nullptr); };
      icon = new NetImageView(m.icon, o, card);
    }
    icon->setFixedSize(side, side);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(suRounded(6));
    auto* head = new QHBoxLayout();
    head->setSpacing(suRounded(12));
    auto* name = new ThemedText(m.name, colorBodyText, sp(30), QFont::DemiBold, card);
    name->setAlignment(Qt::AlignLeft);
    name->setMaxLines(1);
    head->addWidget(name);
    if (!m.category_label.isEmpty()) head->addWidget(buildModelCategoryTag(m.category_label, m.category_id, card));
    head->addStretch(1);
    texts->addLayout(head);
    if (!m.desc.isEmpty()) {
      auto* desc = new ThemedText(m.desc, kSettingGreyColor, sp(24), QFont::Normal, card);
      desc->setAlignment(Qt::AlignLeft);
      desc->setMaxLines(2);
      texts->addWidget(desc);
    }
    row->addLayout(texts, 1);
    const QString changeText = tr_("chat_setting_model_change_btn");
    auto* change = new SettingButton([changeText](QPainter& p, const QRect& r) {
      p.setPen(Qt::NoPen);
      p.setBrush(kPrimaryColor);
      p.drawRoundedRect(QRectF(r), r.height() / 2.0, r.height() / 2.0);
      p.setPen(Qt::white);
      p.setFont(settingFont(sp(26), QFont::Medium));
      p.drawText(r, Qt::AlignCenter, changeText);
    }, card);
    change->setObjectName(QStringLiteral("setting_model_change"));
    change->setFixedSize(suPx(110), suPx(56));
    QObject::connect(change, &QAbstractButton::clicked, this, [this, i] { pickModel(i); });
    row->addWidget(change, 0, Qt::AlignVCenter);
    h->addWidget(card, 1);
    // removeModel() refuses to take the last model, so a lone one gets no button.
    if (several) {
      auto* remove = new SettingButton([](QPainter& p, const QRect& r) {
        p.setPen(Qt::NoPen);
        // The chat's grey for marks: the disc stands 3:1 on the sheet, the cross on the disc.
        p.setBrush(pickThemeColor(chatMarkGrey));
        p.drawEllipse(QRectF(r));
        QPen pen(Qt::white, su(3));
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // An inset of 32 % on each side leaves 36 % for the cross, about 13 of the disc's 36
        // units.
        const QRectF c = QRectF(r).adjusted(r.width() * 0.32, r.height() * 0.32, -r.width() * 0.32, -r.height() * 0.32);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
      }, item);
      remove->setObjectName(QStringLiteral("setting_model_remove"));
      remove->setFixedSize(suPx(36), suPx(36));
      QObject::connect(remove, &QAbstractButton::clicked, this, [weak, m] {
        if (auto c = weak.lock()) c->removeModel(m);
      });
      // Beside the card's top right corner.
      h->addWidget(remove, 0, Qt::AlignTop);
    }
    column->addWidget(item);
  }
  // The same limit as in addModel(), which ignores a third model.
  if (models.size() < 2) {
    auto* add = new SettingButton([](QPainter& p, const QRect& r) {
      p.setPen(Qt::NoPen);
      p.setBrush(pickThemeColor(kSettingCardColor));
      p.drawRoundedRect(QRectF(r), su(20), su(20));
      // Our picture of an add: a plus in a dashed circle.
      QPen pen(pickThemeColor(kSettingGreyColor), su(3));
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      const QPointF c = QRectF(r).center();
      const double d = su(22);
      p.drawLine(c + QPointF(-d, 0), c + QPointF(d, 0));
      p.drawLine(c + QPointF(0, -d), c + QPointF(0, d));
      pen.setStyle(Qt::DashLine);
      p.setPen(pen);
      // The brush still has the card's colour; without this the circle would be filled and cover
      // the plus drawn before it.
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(c, d * 1.8, d * 1.8);
    }, nullptr);
    add->setObjectName(QStringLiteral("setting_add_model"));
    add->setFixedHeight(suPx(140));
    QObject::connect(add, &QAbstractButton::clicked, this, [this] { pickModel(-1); });
    column->addWidget(add);
  }
}

// A negative replaceIndex adds a model, otherwise it is the row to change. The sheet may be gone
// when the picker closes, so after the wait only locals are used and not `this`.
Task<> ChatSettingSheet::pickModel(int replaceIndex) {
  QPointer<ChatSettingSheet> self(this);
  std::weak_ptr<ChatSetting> weak = setting_;
  const std::optional<ChatModel> chosen = co_await MiSheetSelectModel::show(
      replaceIndex < 0 ? std::nullopt : std::optional<QColor>(QColor(Qt::transparent)));
  log("MiSheetSelectModel close ", chosen ? json::compactText(chosen->toJson()) : QStringLiteral("null"));
  auto c = weak.lock();
  if (!chosen || !c) co_return;
  if (replaceIndex < 0) {
    c->addModel(*chosen);
  } else if (replaceIndex < c->state.models.size()) {
    // The index is compared with the list again after the wait, because the list may have been
    // replaced while the picker was open, for instance at the end of sendModels().
    c->changeModel(c->state.models[replaceIndex], *chosen);
  }
}

void ChatSettingSheet::askClear() {
  haptic();
  QPointer<ChatSettingSheet> self(this);
  std::weak_ptr<ChatSetting> weak = setting_;
  ConfirmDialogOptions o;
  o.title = tr_("chat_action_clear");
  o.type = QStringLiteral("confirm");
  // The answer may come after the sheet is gone, so the sheet and the controller are both held
  // weakly and checked here.
  o.onConfirm = [self, weak] {
    auto c = weak.lock();
    if (!c) return;
    c->clearChat(c->state.botId);  // runs on after the sheet has closed
    Router* r = installedRouter();
    // back() acts on the top of the router's stack, so it is called only while this sheet is
    // there. "clear" becomes the result that openChatSettingSheet() hands on.
    if (self && r && r->top().widget == self.data()) r->back(QStringLiteral("clear"));
  };
  showConfirmDialog(tr_("chat_action_clear_confirm"), o);
}

// Asks for the parent's full width and 80 % of the window's height, so a window 1000 high gives
// 800. Without a parent the fixed numbers stand in, which gives 750 by 640.
QSize ChatSettingSheet::sizeHint() const {
  const QWidget* area = parentWidget();
  const int width = area ? area->width() : 750;
  const int windowHeight = area ? area->window()->height() : 800;
  return {width, std::max(1, int(std::lround(windowHeight * 0.8)))};
}

void ChatSettingSheet::resizeEvent(QResizeEvent*) {
  // The panel is in no layout and is placed here by hand. A width of 1200 with a margin of 256
  // leaves it 688; on the narrow layout the margin is 0 and it fills the sheet.
  panel_->setGeometry(margin_, 0, std::max(1, width() - 2 * margin_), height());
}

void ChatSettingSheet::mousePressEvent(QMouseEvent* e) {
  // Accepting the press keeps Qt from passing it on to the parent widget.
  e->accept();
  // Beside the panel (the wide layout's margins) is outside the sheet.
  if (!panel_->geometry().contains(e->position().toPoint()))
    if (Router* r = installedRouter()) r->back();
}

// Finishes only after the sheet has closed and afterClose has run, and returns the sheet's result:
// "clear" after a confirmed clearing, empty when back() was called without one.
Task<QString> openChatSettingSheet(QString botId, std::function<Task<>(QString)> afterClose) {
  Router* router = installedRouter();
  if (!router) {
    // With no router nothing is shown, and afterClose is not called either.
    log("openChatSetting error no router");
    co_return QString();
  }
  ModalOptions options;
  options.maskArgb = settingIsWide() ? kSettingWideBarrierArgb : kSettingBarrierArgb;
  options.placement = ModalOptions::Placement::bottom;
  std::function<QWidget*()> build = [botId] { return new ChatSettingSheet(botId); };
  const QVariant value = co_await router->pushModal(build, options);
  const QString result = value.toString();
  // Removed only now, so the controller is there as long as the sheet is, and before afterClose,
  // so that the next opening starts with a new one.
  registry().remove<ChatSetting>();
  if (afterClose) co_await afterClose(result);
  co_return result;
}

Task<> ChatPage::openChatSetting(std::shared_ptr<ChatLogic> chat) {
  if (!chat) co_return;
  // This lambda is a coroutine, and its captured `chat` lives in the closure, not in the
  // coroutine's frame. openChatSettingSheet() takes the function by value and awaits it, which
  // keeps the closure alive across the waits inside.
  std::function<Task<>(QString)> afterClose = [chat](QString result) -> Task<> {
    if (result == QLatin1String("clear")) chat->clearDialogue();
    // The sheet stores choices as they are made, so these two calls follow every close and not
    // just one with "clear".
    co_await chat->initSetting();
    co_await chat->initTts(true);
  };
  co_await openChatSettingSheet(chat->botId(), std::move(afterClose));
}
