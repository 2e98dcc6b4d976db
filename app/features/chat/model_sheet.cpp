/*
 * Lets the user pick an answer model from a bottom sheet and returns the pick through the router.
 * MiSheetSelectModel keeps the state in static members, shared by every opening: show() prepares
 * it, starts the request and pushes a ModelSheetView, then fetchModels() fills allModels, from
 * which buildTabs() and selectTab() derive the tabs and the shown models. The view observes that
 * state and rebuilds its chips and cards when it changes. A chip tap goes back into selectTab(); a
 * take button removes the sheet's route with the model as JSON, which ends the wait in show().
 */
#include "app/features/chat/model_sheet.h"

#include <QtCore/QJsonArray>
#include <QtGui/QMouseEvent>
#include <QtGui/QPalette>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/state/chat_db.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/net_image_view.h"

namespace {

// The widgets painted here resolve these pairs with pickThemeColor() inside paintEvent(), so a
// repaint is enough to follow a change of theme.
constexpr ColorPair kSheetPanelColor{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
constexpr ColorPair kHandleColor{argb(0xFFDDDDDD), argb(0xFF555555)};
constexpr ColorPair kChipColor{argb(0xFFF3F4F6), argb(0xFF2C2C2C)};
constexpr ColorPair kModelCardColor{argb(0xFFF7F8FA), argb(0xFF2A2A2A)};
constexpr ColorPair kDescColor{argb(0xFF999999), argb(0xFF999999)};
constexpr ColorPair kIconPlaceholderColor{argb(0xFFD8D8D8), argb(0xFF4A4A4A)};
constexpr ColorPair kPrimaryPair{argb(0xFF1973F9), argb(0xFF1973F9)};

struct TagStyle {
  ColorPair background;
  ColorPair border;
  ColorPair text;
};

// Picks the tag colours by the category id, compared as text: "2" is blue, "3" orange, and
// anything else, an empty id included, grey. For "2" and "3" the border equals the background, so
// no outline shows.
TagStyle tagStyleOf(const QString& type) {
  if (type == QLatin1String("2"))
    return {{argb(0xFFEBF1FF), argb(0xFF252935)}, {argb(0xFFEBF1FF), argb(0xFF252935)}, kPrimaryPair};
  if (type == QLatin1String("3"))
    return {{argb(0xFFFFF3E4), argb(0xFF37322E)}, {argb(0xFFFFF3E4), argb(0xFF37322E)},
            {argb(0xFFFF9B22), argb(0xFFFF9B22)}};
  return {{argb(0xFFF0F0F0), argb(0xFF555555)}, {argb(0xFFE5E5E5), argb(0xFF555555)},
          {argb(0xFF969696), argb(0xFFEEEEEE)}};
}

// Used for measuring in sizeHint() and for drawing in paintEvent() alike; both have to ask for the
// same size and weight or the text no longer fits. The size is at least 1, as QFont needs.
QFont sheetFont(double pixelSize, QFont::Weight weight) {
  QFont f;
  f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  f.setWeight(weight);
  return f;
}

// The small rounded label with a model's category. The colours are chosen once from the type, but
// kept as pairs so that the theme is looked up at each paint.
class ModelCategoryTag final : public QWidget {
 public:
  ModelCategoryTag(QString label, const QString& type, QWidget* parent)
      : QWidget(parent), label_(std::move(label)), style_(tagStyleOf(type)) {
    setObjectName(QStringLiteral("model_category_tag"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const QFontMetrics m(sheetFont(sp(20), QFont::Normal));
    // The text is drawn centred, so this leaves 8 units on each side and 3 above and below.
    return {m.horizontalAdvance(label_) + suRounded(16), m.height() + suRounded(6)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline; half a pixel of inset keeps a one-pixel border inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(pickThemeColor(style_.border), std::max(1.0, su(1))));
    p.setBrush(pickThemeColor(style_.background));
    p.drawRoundedRect(box, su(8), su(8));
    p.setPen(pickThemeColor(style_.text));
    p.setFont(sheetFont(sp(20), QFont::Normal));
    p.drawText(rect(), Qt::AlignCenter, label_);
  }

 private:
  QString label_;
  TagStyle style_;
};

// A tab chip: blue with white text while selected, else on the surface colour.
class ModelTabChip final : public QAbstractButton {
 public:
  ModelTabChip(const QString& label, bool selected, QWidget* parent) : QAbstractButton(parent), selected_(selected) {
    setText(label);
    setObjectName(QStringLiteral("model_tab_chip"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // Fixed at construction: when the selection moves, rebuildChips() makes new chips instead of
  // changing the old ones.
  bool isSelected() const { return selected_; }
  QSize sizeHint() const override {
    const QFontMetrics m(sheetFont(sp(28), QFont::Medium));
    // The height of 64 units equals the fixed height of the chip strip in ModelSheetView; a taller
    // chip would be cut off there.
    return {m.horizontalAdvance(text()) + suRounded(56), suRounded(64)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(selected_ ? kPrimaryColor : pickThemeColor(kChipColor));
    // A radius of half the height makes the ends full half circles.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setPen(selected_ ? QColor(Qt::white) : pickThemeColor(colorBodyText));
    p.setFont(sheetFont(sp(28), QFont::Medium));
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  bool selected_;
};

class ModelTakeButton final : public QAbstractButton {
 public:
  explicit ModelTakeButton(QWidget* parent) : QAbstractButton(parent) {
    setText(tr_("sheet_select_model_btn"));
    setObjectName(QStringLiteral("model_take_button"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const QFontMetrics m(sheetFont(sp(26), QFont::Medium));
    // Short labels get the minimum width: at one pixel per unit, a text of 40 gives 88 and so 110,
    // while a text of 80 gives 128.
    return {std::max(suRounded(110), m.horizontalAdvance(text()) + suRounded(48)), suRounded(56)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kPrimaryColor);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setPen(Qt::white);
    p.setFont(sheetFont(sp(26), QFont::Medium));
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

// The in-use mark: a small blue dot and "in use", no action.
class ModelInUseMark final : public QWidget {
 public:
  explicit ModelInUseMark(QWidget* parent) : QWidget(parent), text_(tr_("sheet_select_model_using")) {
    setObjectName(QStringLiteral("model_in_use"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const QFontMetrics m(sheetFont(sp(26), QFont::Normal));
    // The 22 units hold the dot, 12 across, and a gap of 10; paintEvent() shifts the text by the
    // same amount. The minimum height is that of ModelTakeButton, so a card is laid out alike with
    // either of them.
    return {suRounded(22) + m.horizontalAdvance(text_), std::max(m.height(), suRounded(56))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kPrimaryColor);
    const double r = su(6);
    p.drawEllipse(QPointF(r, height() / 2.0), r, r);
    p.setPen(kPrimaryColor);
    p.setFont(sheetFont(sp(26), QFont::Normal));
    p.drawText(rect().adjusted(suRounded(22), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
  }

 private:
  QString text_;
};

// The plain disc shown for a model without an icon, and handed to NetImageView as placeholder and
// error view.
class ModelIconPlaceholder final : public QWidget {
 public:
  explicit ModelIconPlaceholder(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kIconPlaceholderColor));
    p.drawEllipse(QRectF(rect()));
  }
};

// One model's row: icon, name with category tag, description, and at the right either the in-use
// mark or the take button, never both.
class ModelCard final : public QWidget {
 public:
  ModelCard(const ChatModel& model, bool inUse, QWidget* parent) : QWidget(parent), name_(model.name) {
    setObjectName(QStringLiteral("model_card"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(suRounded(28), suRounded(24), suRounded(28), suRounded(24));
    row->setSpacing(suRounded(20));
    const int side = suPx(65);
    QWidget* icon = nullptr;
    if (model.icon.isEmpty()) {
      icon = new ModelIconPlaceholder(this);
    } else {
      PictureViewOptions o;
      o.fit = BoxFit::cover;
      o.radius = side / 2.0;
      o.placeholder = [] { return new ModelIconPlaceholder(nullptr); };
      o.errorView = [] { return new ModelIconPlaceholder(nullptr); };
      icon = new NetImageView(model.icon, o, this);
    }
    icon->setObjectName(QStringLiteral("model_icon"));
    icon->setFixedSize(side, side);
    // Aligned to the top, so that the icon stays beside the name when the description runs to two
    // lines.
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(suRounded(8));
    auto* head = new QHBoxLayout();
    head->setSpacing(suRounded(12));
    auto* name = new ThemedText(model.name, colorBodyText, sp(30), QFont::DemiBold, this);
    name->setAlignment(Qt::AlignLeft);
    name->setMaxLines(1);
    head->addWidget(name, 0);
    if (!model.category_label.isEmpty()) head->addWidget(buildModelCategoryTag(model.category_label, model.category_id, this));
    // Takes the rest of the line, so the tag stays next to the name.
    head->addStretch(1);
    column->addLayout(head);
    if (!model.desc.isEmpty()) {
      auto* desc = new ThemedText(model.desc, kDescColor, sp(24), QFont::Normal, this);
      desc->setObjectName(QStringLiteral("model_desc"));
      desc->setAlignment(Qt::AlignLeft);
      desc->setMaxLines(2);
      column->addWidget(desc);
    }
    // The stretch factor gives the texts all the free width and keeps the mark or button at the
    // right edge.
    row->addLayout(column, 1);
    if (inUse) {
      row->addWidget(new ModelInUseMark(this), 0, Qt::AlignVCenter);
    } else {
      take_ = new ModelTakeButton(this);
      row->addWidget(take_, 0, Qt::AlignVCenter);
    }
  }
  const QString& name() const { return name_; }
  // Is nullptr for a model in use; rebuildCards() relies on this to leave such a card without an
  // action.
  QAbstractButton* take() const { return take_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kModelCardColor));
    p.drawRoundedRect(QRectF(rect()), su(20), su(20));
  }

 private:
  QString name_;
  QAbstractButton* take_ = nullptr;
};

class SheetHandle final : public QWidget {
 public:
  explicit SheetHandle(QWidget* parent) : QWidget(parent) { setFixedSize(suPx(80), suPx(14)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kHandleColor));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  }
};

// Serves only the log line in fetchModels(), as tabsJson() serves the one in buildTabs().
QJsonArray modelsJson(const QList<ChatModel>& models) {
  QJsonArray a;
  for (const ChatModel& m : models) a.append(m.toJson());
  return a;
}

QJsonArray tabsJson(const QList<CategoryItem>& tabs) {
  QJsonArray a;
  for (const CategoryItem& t : tabs) a.append(t.toJson());
  return a;
}

// The panel's own colour shows through the lists, whatever the palette's window colour.
void clearScrollBackground(QScrollArea* scroll) {
  // Call this after setWidget(): before it scroll->widget() is null, and setWidget() itself turns
  // on the content's autoFillBackground, which is switched off again here.
  for (QWidget* w : {static_cast<QWidget*>(scroll), scroll->viewport(), scroll->widget()}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::transparent);
    w->setPalette(p);
    w->setAutoFillBackground(false);
  }
}

bool sheetIsWide() {
  auto app = AppLogic::ensureRegistered();
  // Without an AppLogic the layout counts as not wide.
  return app && app->state.isWideLayout;
}

}  // namespace

QWidget* buildModelCategoryTag(const QString& label, const QString& type, QWidget* parent) {
  // Hands the tag out as a plain QWidget, so that its class can stay local; the answer card's
  // header uses it as well.
  return new ModelCategoryTag(label, type, parent);
}

// ---- the static steps

Task<std::optional<ChatModel>> MiSheetSelectModel::show(std::optional<QColor> barrier, QString initial) {
  const bool wide = sheetIsWide();
  // The state is static and still holds the lists of the last opening; without the reset the old
  // cards and chips would show until the new answer arrives.
  shownModels.set({});
  tabs.set({});
  usedModelIds.clear();
  // A snapshot taken before the view is built, from which rebuildCards() tells which models are in
  // use. Changes to ChatDb while the sheet is open do not reach it.
  for (const ChatModel& m : ChatDb::getModels()) usedModelIds << m.model_id;
  // Has to be set before the request starts, because buildTabs() reads it once the answer is in.
  initialTabId = initial;
  fetchModels();  // not awaited: the sheet opens at once and fills when the answer comes
  Router* router = installedRouter();
  if (!router) {
    log("MiSheetSelectModel error no router");
    // Gives the caller the same result as a sheet closed without a pick.
    co_return std::nullopt;
  }
  ModalOptions options;
  // A barrier colour given by the caller wins over both layout defaults.
  options.maskArgb = barrier ? barrier->rgba() : (wide ? kWideBarrierArgb : kBarrierArgb);
  options.placement = ModalOptions::Placement::bottom;
  std::function<QWidget*()> build = [] { return new ModelSheetView(); };
  // Suspends until the sheet's route has gone. The value is the JSON passed to removeRoute() by a
  // take button.
  const QVariant value = co_await router->pushModal(build, options);
  // An invalid value means that the sheet was closed without a pick, and becomes nullopt.
  const std::optional<ChatModel> taken =
      value.isValid() ? std::optional<ChatModel>(ChatModel::fromJson(value.toJsonObject())) : std::nullopt;
  log("MiSheetSelectModel status: ", false, ", ", taken ? json::compactText(taken->toJson()) : QStringLiteral("null"));
  co_return taken;
}

Task<> MiSheetSelectModel::fetchModels() {
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/chatV2/modelList"));
  try {
    // Thrown so that a failed request ends in the same log line as malformed data. The lists then
    // stay as show() left them, and the sheet remains open without cards.
    if (!r.success) throw JsonTypeError(QStringLiteral("request failed: ") + r.message);
    if (!r.data.isObject()) co_return;
    const QJsonValue model = r.data.toObject().value(QStringLiteral("model"));
    if (!model.isArray()) co_return;
    QList<ChatModel> models;
    for (const QJsonValue& item : model.toArray()) {
      // One entry that is not an object rejects the whole answer: the exception leaves before
      // allModels is assigned, so no partial list is shown.
      if (!item.isObject()) throw JsonTypeError(QStringLiteral("model"), "map", item);
      models << ChatModel::fromJson(item.toObject());
    }
    // Assigned before buildTabs(), which derives both the tabs and the shown cards from it.
    allModels = models;
    shownModels.set(models);
    log("MiSheetSelectModel models ", modelsJson(models));
    buildTabs();
  } catch (const std::exception& e) {
    log("MiSheetSelectModel fetchModels error ", e.what());
  }
}

// Derives the tabs from the models, one per category in order of first appearance. Models of the
// categories "3", "2", "3" give the all tab, 3 and 2, and the sort then puts 2 before 3.
void MiSheetSelectModel::buildTabs() {
  QList<CategoryItem> list;
  CategoryItem all;
  all.categoryId = QLatin1String(kAllTabId);
  all.name = QStringLiteral("全部");
  list << all;
  if (initialTabId == QLatin1String(kAllTabId)) selectedTab.set(all);
  for (const ChatModel& m : allModels) {
    // The first model of a category names its tab; a different label on a later model of that
    // category is ignored.
    const bool known =
        std::any_of(list.begin(), list.end(), [&](const CategoryItem& t) { return t.categoryId == m.category_id; });
    if (known) continue;
    CategoryItem tab;
    tab.categoryId = m.category_id;
    tab.name = m.category_label;
    list << tab;
    // The tab asked for in show() is selected when a model of its category turns up.
    if (initialTabId == m.category_id) selectedTab.set(tab);
  }
  // Filters the cards for the selected tab. The tabs are not published yet at this point; the
  // chips are complete only after tabs.set() below.
  selectTab(selectedTab.get());
  // By the number the id holds; an id that holds none goes after, in the order received.
  auto key = [](const CategoryItem& t) {
    // The id "12" gives (0, 12) and "abc" gives (1, 0). Comparing numbers puts 9 before 10, which
    // comparing text would not.
    bool ok = false;
    const qint64 n = t.categoryId.toLongLong(&ok);
    return std::pair<int, qint64>(ok ? 0 : 1, ok ? n : 0);
  };
  // Ids without a number all share the key (1, 0), so only a stable sort keeps them in the order
  // received.
  std::stable_sort(list.begin(), list.end(), [&](const CategoryItem& a, const CategoryItem& b) { return key(a) < key(b); });
  tabs.set(list);
  log("MiSheetSelectModel tabbar ", tabsJson(list));
}

// Filters from allModels and not from the models shown, so that switching tabs brings back those
// hidden before. Setting selectedTab makes the view rebuild its chips, setting shownModels its
// cards.
void MiSheetSelectModel::selectTab(const CategoryItem& tab) {
  selectedTab.set(tab);
  QList<ChatModel> shown;
  for (const ChatModel& m : allModels)
    if (tab.categoryId == QLatin1String(kAllTabId) || m.category_id == tab.categoryId) shown << m;
  shownModels.set(shown);
}

// ---- the view

ModelSheetView::ModelSheetView(QWidget* parent)
    : QWidget(parent), margin_(sheetIsWide() ? suRounded(MiSheetSelectModel::kWideMargin) : 0) {
  setObjectName(QStringLiteral("model_sheet"));
  panel_ = new RoundedPanel(kSheetPanelColor, su(30), true, this);
  panel_->setObjectName(QStringLiteral("model_sheet_panel"));
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(suRounded(32), suRounded(16), suRounded(32), 0);
  column->setSpacing(suRounded(24));
  column->addWidget(new SheetHandle(panel_), 0, Qt::AlignHCenter);
  auto* title = new ThemedText(tr_("sheet_select_model_title"), colorBodyText, sp(36), QFont::Bold, panel_);
  title->setObjectName(QStringLiteral("model_sheet_title"));
  column->addWidget(title);

  chipScroll_ = new QScrollArea(panel_);
  chipScroll_->setFrameShape(QFrame::NoFrame);
  chipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll_->setWidgetResizable(true);
  chipScroll_->viewport()->setAutoFillBackground(false);
  // The height of one ModelTabChip. Both scroll bars are off, so a long row scrolls without a bar
  // taking up room.
  chipScroll_->setFixedHeight(suRounded(64));
  auto* chipHolder = new QWidget();
  chipRow_ = new QHBoxLayout(chipHolder);
  chipRow_->setContentsMargins(0, 0, 0, 0);
  chipRow_->setSpacing(suRounded(16));
  chipScroll_->setWidget(chipHolder);
  clearScrollBackground(chipScroll_);
  column->addWidget(chipScroll_);

  cardScroll_ = new QScrollArea(panel_);
  cardScroll_->setFrameShape(QFrame::NoFrame);
  cardScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cardScroll_->setWidgetResizable(true);
  cardScroll_->viewport()->setAutoFillBackground(false);
  auto* cardHolder = new QWidget();
  cardColumn_ = new QVBoxLayout(cardHolder);
  cardColumn_->setContentsMargins(0, 0, 0, suRounded(24));
  cardColumn_->setSpacing(suRounded(20));
  // Keeps a few cards at the top instead of spread over the height. It stays last in the layout,
  // since rebuildCards() inserts in front of it.
  cardColumn_->addStretch(1);
  cardScroll_->setWidget(cardHolder);
  clearScrollBackground(cardScroll_);
  column->addWidget(cardScroll_, 1);

  MiSheetSelectModel::tabs.observe(this, [this] { rebuildChips(); });
  MiSheetSelectModel::selectedTab.observe(this, [this] { rebuildChips(); });
  MiSheetSelectModel::shownModels.observe(this, [this] { rebuildCards(); });
  // The lists may have been filled before the observers above were attached, so the present state
  // is drawn once by hand.
  rebuildChips();
  rebuildCards();
}

ModelSheetView::~ModelSheetView() = default;

QSize ModelSheetView::sizeHint() const {
  const QWidget* area = parentWidget();
  // Without a parent the sheet assumes a width of 750 and a window height of 800.
  const int width = area ? area->width() : 750;
  const int windowHeight = area ? area->window()->height() : 800;
  return {width, std::max(1, int(std::lround(windowHeight * MiSheetSelectModel::kHeightShare)))};
}

void ModelSheetView::resizeEvent(QResizeEvent*) { place(); }

// The margin is left free on both sides: a width of 1000 with a margin of 100 puts a panel of 800
// at x = 100. The width never drops below 1.
void ModelSheetView::place() { panel_->setGeometry(margin_, 0, std::max(1, width() - 2 * margin_), height()); }

void ModelSheetView::mousePressEvent(QMouseEvent* e) {
  // Qt passes an ignored press on to the parent widget; accepting it keeps presses on the sheet
  // from getting there.
  e->accept();
  // Beside the panel (the wide layout's margins) is outside the sheet: it closes with nothing.
  if (!panel_->geometry().contains(e->position().toPoint()))
    if (Router* r = installedRouter()) r->back();
}

void ModelSheetView::rebuildChips() {
  // Later: a chip's own tap rebuilds the row.
  for (QAbstractButton* chip : chips_) {
    // deleteLater() waits for the event loop, so the old chips are hidden at once and do not show
    // beside the new ones.
    chip->hide();
    chip->deleteLater();
  }
  // The layout is emptied as well, down to the stretch of the last build. Deleting a layout item
  // does not delete its widget; the chips go through deleteLater() above.
  chips_.clear();
  while (QLayoutItem* item = chipRow_->takeAt(0)) delete item;
  const CategoryItem selected = MiSheetSelectModel::selectedTab.get();
  for (const CategoryItem& tab : MiSheetSelectModel::tabs.get()) {
    // Selection is matched by id, so no chip is lit when the selected id is not among the tabs.
    auto* chip = new ModelTabChip(tab.name, tab.categoryId == selected.categoryId, chipRow_->parentWidget());
    // The tab is captured by value, because a tap may come after the list it was read from has
    // been replaced.
    QObject::connect(chip, &QAbstractButton::clicked, chip, [tab] { MiSheetSelectModel::selectTab(tab); });
    chipRow_->addWidget(chip);
    chips_ << chip;
  }
  chipRow_->addStretch(1);
}

// Replaces all cards. Unlike the chip row, the layout is not emptied, so the closing stretch
// survives and each old card leaves the layout when it is deleted.
void ModelSheetView::rebuildCards() {
  for (QWidget* card : cards_) {
    card->hide();
    card->deleteLater();
  }
  cards_.clear();
  int at = 0;
  for (const ChatModel& model : MiSheetSelectModel::shownModels.get()) {
    const bool inUse = MiSheetSelectModel::usedModelIds.contains(model.model_id);
    auto* card = new ModelCard(model, inUse, cardColumn_->parentWidget());
    if (QAbstractButton* take = card->take()) {
      // Guards against a view that is destroyed before the tap is handled.
      QPointer<ModelSheetView> self(this);
      QObject::connect(take, &QAbstractButton::clicked, take, [self, model] {
        log("MiSheetSelectModel selected ", model.toJson());
        if (!self) return;
        if (Router* r = installedRouter()) {
          // Looks for the route that holds this view, as its widget or somewhere inside it, and
          // ends that one with the model, even if another route lies on top. A route already
          // leaving is skipped, so a second tap does not end it twice.
          for (const RouteInfo& route : r->stack())
            if (route.widget && (route.widget == self || route.widget->isAncestorOf(self)) && !route.leaving)
              r->removeRoute(route.id, QVariant(model.toJson()));
        }
      });
    }
    // Counting from 0 keeps the new cards in model order, ahead of old cards still waiting for
    // deletion and of the stretch.
    cardColumn_->insertWidget(at++, card);
    cards_ << card;
  }
}

QStringList ModelSheetView::chipLabels() const {
  QStringList labels;
  for (QAbstractButton* chip : chips_) labels << chip->text();
  return labels;
}

// The index follows the order of the tabs; one out of range gives nullptr.
QAbstractButton* ModelSheetView::chip(int index) const { return index >= 0 && index < chips_.size() ? chips_[index] : nullptr; }

int ModelSheetView::cardCount() const { return int(cards_.size()); }

// The cast relies on cards_ holding nothing but ModelCard objects, which rebuildCards() ensures;
// another widget type in the list would break this and takeButton().
QString ModelSheetView::cardName(int index) const {
  return index >= 0 && index < cards_.size() ? static_cast<ModelCard*>(cards_[index])->name() : QString();
}

// Returns nullptr in two cases: an index out of range and a card whose model is in use.
QAbstractButton* ModelSheetView::takeButton(int index) const {
  return index >= 0 && index < cards_.size() ? static_cast<ModelCard*>(cards_[index])->take() : nullptr;
}

QWidget* ModelSheetView::card(int index) const { return index >= 0 && index < cards_.size() ? cards_[index] : nullptr; }

QWidget* ModelSheetView::panel() const { return panel_; }
