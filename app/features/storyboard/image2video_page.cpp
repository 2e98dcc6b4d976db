#include "app/features/storyboard/image2video_page.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/storyboard/image2video_logic.h"
#include "app/features/storyboard/image_switch_sheet.h"
#include "app/features/storyboard/sheet_select_list.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/option_row.h"
#include "app/widgets/forms/section_header.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

constexpr ColorPair kI2vPageColour{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr ColorPair kI2vEmptyText{argb(0xFF999999), argb(0xFF8E8E93)};
constexpr ColorPair kI2vChipFill{argb(0xFFEEF4FF), argb(0xFF1C2A40)};

void fillI2vColour(QWidget* w) {
  fillWithThemeColour(w, kI2vPageColour);
}

// One painting of the strip: the picture whole on black, a round pick badge top left.
class PaintingTile : public QWidget {
 public:
  PaintingTile(PaintWorksInfoPtr work, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), work_(std::move(work)), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("painting_tile"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(suRounded(180), suRounded(320));
    picture_ = new NetImageView(work_->works_url, {.fit = BoxFit::contain, .radius = su(16)}, this);
    picture_->setGeometry(rect());
    picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  const PaintWorksInfoPtr& work() const { return work_; }
  void setPicked(bool picked) {
    if (picked_ == picked) return;
    picked_ = picked;
    update();
  }
  bool picked() const { return picked_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(rect(), su(16), su(16));
  }
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  PaintWorksInfoPtr work_;
  std::function<void()> onTap_;
  NetImageView* picture_;
  bool picked_ = false;
};

// The pick badge, over the picture.
class TileBadge : public QWidget {
 public:
  explicit TileBadge(PaintingTile* tile) : QWidget(tile), tile_(tile) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(suRounded(20), suRounded(20), suRounded(35), suRounded(35));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double ring = su(2);
    const QRectF r = QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
    if (tile_->picked()) {
      p.setPen(QPen(kPrimaryColor, ring));
      p.setBrush(kPrimaryColor);
      p.drawEllipse(r);
      const double s = su(18);
      const QPointF c = r.center();
      p.setPen(QPen(Qt::white, std::max(1.5, su(3)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(c.x() - s * 0.4, c.y()), QPointF(c.x() - s * 0.1, c.y() + s * 0.3),
                                QPointF(c.x() + s * 0.45, c.y() - s * 0.3)}));
    } else {
      p.setPen(QPen(Qt::white, ring));
      p.setBrush(QColor(255, 255, 255, 51));
      p.drawEllipse(r);
    }
  }

 private:
  PaintingTile* tile_;
};

// The chip beside the heading that opens the painting page.
class PaintChip : public QAbstractButton {
 public:
  explicit PaintChip(QWidget* parent = nullptr) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("paint_create_chip"));
    setText(tr_("aivideo_create_title_image_btn_create"));
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override {
    QFont f = font();
    f.setPixelSize(std::max(1, suRounded(24)));
    return {QFontMetrics(f).horizontalAdvance(text()) + suRounded(80), suRounded(50)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kI2vChipFill));
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    // A brush: its handle and its tip.
    const double s = su(24);
    const QPointF o(su(20), (height() - s) / 2);
    p.setPen(QPen(kPrimaryColor, std::max(1.5, su(3)), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(o.x() + s * 0.9, o.y() + s * 0.1), QPointF(o.x() + s * 0.35, o.y() + s * 0.65));
    p.setPen(Qt::NoPen);
    p.setBrush(kPrimaryColor);
    p.drawEllipse(QRectF(o.x(), o.y() + s * 0.6, s * 0.4, s * 0.4));
    QFont f = font();
    f.setPixelSize(std::max(1, suRounded(24)));
    p.setFont(f);
    p.setPen(kPrimaryColor);
    p.drawText(rect().adjusted(suRounded(54), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
  }
};

// The picture shown when there are no paintings (light and dark).
class EmptyPaintings : public QWidget {
 public:
  explicit EmptyPaintings(QWidget* parent) : QWidget(parent) { setFixedSize(suRounded(161), suRounded(169)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintEmptyIllustration(p, QRectF(rect()), isDarkTheme());
  }
};

QWidget* i2vSpacer(double units) {
  auto* w = new QWidget;
  w->setFixedHeight(suRounded(units));
  return w;
}

}  // namespace

AiVideoImageCreatePage::AiVideoImageCreatePage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  fillI2vColour(this);
  logic_ = putLogic(std::make_shared<AiVideoImage2VideoLogic>());
  buildUi();
  logic_->onUpdate(this, [this] { render(); });
  logic_->state.selectedPaintings.observe(subscriptions(), [this] { renderTiles(); });
  logic_->state.bgm.observe(subscriptions(), [this] { renderRows(); });
  logic_->state.switchTime.observe(subscriptions(), [this] { renderRows(); });
  render();
}

AiVideoImageCreatePage::~AiVideoImageCreatePage() { dispose(); }

void AiVideoImageCreatePage::buildUi() {
  AppBarOptions bar;
  bar.title = logic_->state.moduleInfo ? logic_->state.moduleInfo->title : QString();
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  body_ = new QScrollArea(this);
  body_->setFrameShape(QFrame::NoFrame);
  body_->setWidgetResizable(true);
  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  fillI2vColour(content);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(i2vSpacer(26));

  auto* chip = new PaintChip();
  connect(chip, &QAbstractButton::clicked, this, [] {
    if (Router* r = installedRouter()) r->toNamed(QStringLiteral("/paintCreate"));
  });
  col->addWidget(buildCreateSectionTitle(tr_("aivideo_create_title_image_select"), chip));

  pictures_ = new QStackedWidget(content);
  pictures_->setFixedHeight(suRounded(320));
  strip_ = new RefreshList(nullptr, Qt::Horizontal);
  strip_->setObjectName(QStringLiteral("paintings_strip"));
  strip_->setController(logic_->state.paintingsRefresh);
  strip_->setRefreshEnabled(false);
  std::weak_ptr<AiVideoImage2VideoLogic> weak = logic_;
  strip_->onLoadMore([weak]() -> Task<> {
    if (auto l = weak.lock()) return l->loadMorePaintWorks();
    return Task<>();
  });
  tilesBox_ = new QWidget;
  tilesLayout_ = new QHBoxLayout(tilesBox_);
  tilesLayout_->setContentsMargins(suRounded(40), 0, suRounded(14), 0);
  tilesLayout_->setSpacing(suRounded(20));
  strip_->setContent(tilesBox_);
  pictures_->addWidget(strip_);

  auto* empty = new QWidget;
  auto* ecol = new QVBoxLayout(empty);
  ecol->setContentsMargins(0, 0, 0, 0);
  ecol->setSpacing(0);
  ecol->addWidget(new EmptyPaintings(empty), 0, Qt::AlignHCenter);
  ecol->addSpacing(suRounded(28));
  emptyText_ = new QLabel(empty);
  emptyText_->setObjectName(QStringLiteral("paintings_empty_text"));
  emptyText_->setAlignment(Qt::AlignCenter);
  emptyText_->setWordWrap(true);
  emptyText_->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                                .arg(pickThemeColor(kI2vEmptyText).name())
                                .arg(std::max(1, suRounded(26))));
  ecol->addWidget(emptyText_);
  ecol->addStretch(1);
  pictures_->addWidget(empty);
  col->addWidget(pictures_);

  col->addWidget(buildCreateSectionTitle(tr_("aivideo_create_title_image_bgm")));
  bgmRow_ = buildOptionRow(tr_("aivideo_create_title_config_bgm"), QString(), [this] { openBgmSheet(); });
  bgmRow_->setObjectName(QStringLiteral("bgm_row"));
  auto* bgmBox = new QHBoxLayout();
  bgmBox->setContentsMargins(suRounded(40), 0, suRounded(40), 0);
  bgmBox->addWidget(bgmRow_);
  col->addLayout(bgmBox);

  col->addWidget(buildCreateSectionTitle(tr_("aivideo_create_title_image_switch")));
  switchRow_ = buildOptionRow(tr_("aivideo_create_title_image_switch_desc"), QString(), [this] { openSwitchSheet(); });
  switchRow_->setObjectName(QStringLiteral("switch_row"));
  auto* switchBox = new QHBoxLayout();
  switchBox->setContentsMargins(suRounded(40), 0, suRounded(40), 0);
  switchBox->addWidget(switchRow_);
  col->addLayout(switchBox);
  col->addWidget(i2vSpacer(160));
  col->addStretch(1);
  body_->setWidget(content);

  CreateButtonOptions options;
  options.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create_ = buildCreateButton(this, logic_->state.credits, tr_("aivideo_create_title_image_btn"),
                              [weak] {
                                if (auto l = weak.lock()) l->submit();
                              },
                              options);
  fillI2vColour(create_);
  placeBar();
  Units::observe(this, [this] { placeBar(); });
}

void AiVideoImageCreatePage::placeBar() {
  if (!appBar_ || !body_ || !create_) return;
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  placeCreateBar(body_, create_, QRect(0, barH, width(), std::max(0, height() - barH)));
}

void AiVideoImageCreatePage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  placeBar();
}

QWidget* AiVideoImageCreatePage::tileAt(int index) const {
  if (!tilesLayout_ || index < 0 || index >= tilesLayout_->count()) return nullptr;
  return tilesLayout_->itemAt(index)->widget();
}

void AiVideoImageCreatePage::render() {
  const AiVideoImage2VideoState& s = logic_->state;
  if (s.paintings.size() != shownPaintings_) {
    // Load-more only appends: the tiles shown so far stay.
    for (int i = std::max(0, shownPaintings_); i < s.paintings.size(); ++i) {
      const PaintWorksInfoPtr work = s.paintings.at(i);
      std::weak_ptr<AiVideoImage2VideoLogic> weak = logic_;
      auto* tile = new PaintingTile(work, [weak, work] {
        if (auto l = weak.lock()) l->togglePainting(work);
      }, tilesBox_);
      new TileBadge(tile);
      tilesLayout_->addWidget(tile);
    }
    if (s.paintings.size() < shownPaintings_) {
      while (QLayoutItem* item = tilesLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
      }
      shownPaintings_ = -1;
      render();
      return;
    }
    shownPaintings_ = static_cast<int>(s.paintings.size());
    tilesBox_->adjustSize();
  }
  pictures_->setCurrentIndex(s.paintings.isEmpty() ? 1 : 0);
  emptyText_->setText(s.paintingsLoading ? tr_("global_empty_title") : tr_("aivideo_create_title_image_empty"));
  create_->setCredits(s.credits);
  renderTiles();
  renderRows();
}

void AiVideoImageCreatePage::renderTiles() {
  const QList<PaintWorksInfoPtr>& picked = logic_->state.selectedPaintings.get();
  for (int i = 0; i < tilesLayout_->count(); ++i)
    if (auto* tile = dynamic_cast<PaintingTile*>(tilesLayout_->itemAt(i)->widget()))
      tile->setPicked(picked.contains(tile->work()));
}

void AiVideoImageCreatePage::renderRows() {
  const AiVideoImage2VideoState& s = logic_->state;
  bgmRow_->setValue(s.bgm.get() ? s.bgm.get()->bgm_name : QString());
  switchRow_->setValue(QString::number(s.switchTime.get()) + tr_("aivideo_create_title_image_switch_unit"));
}

Task<> AiVideoImageCreatePage::openBgmSheet() {
  std::weak_ptr<AiVideoImage2VideoLogic> weak = logic_;
  auto* sheet = new SheetSelectBgmList(logic_->state.bgmOptions, logic_->state.bgm.get(), [weak](const BgmOptionPtr& item) {
    log("_selectVoiceBgm selected item ", item ? item->toText() : QString());
    if (auto l = weak.lock()) l->bgmSelect(item);
  });
  MiSheetOptions options;
  options.title = tr_("aivideo_create_title_config_bgm");
  co_await MiSheet::show(sheet, options);
}

Task<> AiVideoImageCreatePage::openSwitchSheet() {
  std::weak_ptr<AiVideoImage2VideoLogic> weak = logic_;
  auto* sheet = new ImageSwitchSheet(logic_->state.switchOptions, logic_->state.switchTime.get(), [weak](int seconds) {
    log("_selectSwitch selected item ", seconds);
    if (auto l = weak.lock()) l->switchTimeSelect(seconds);
  });
  MiSheetOptions options;
  options.title = tr_("aivideo_create_title_image_switch_sheet");
  co_await MiSheet::show(sheet, options);
}

void installAiVideoImageCreatePage() {
  setRoutePage(QStringLiteral("/aiVideoImageCreate"),
               [](const RouteArgs& args) -> Page* { return new AiVideoImageCreatePage(args); });
}

namespace {

const bool kI2vPageInstalled = [] {
  installAiVideoImageCreatePage();
  return true;
}();

}  // namespace
