/*
 * Shows the style-4 page and its own-outfit card, and turns taps into calls on the logic. The body
 * photo or its drop box lies above, the template panel or a spinner below, and render() picks the
 * visible ones from the logic's state. Handlers change the logic only; the observers and
 * onUpdate() then bring the widgets in line. The template panel is built late, once groups exist,
 * and is replaced when the tab controller changes. Coroutines that wait for a picker or a sheet
 * hold the logic themselves, because the page may be deleted before they go on.
 */
#include "app/features/image_tools/style4_page.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>

#include "app/core/app_bar_metrics.h"
#include "app/core/category_tabs.h"
#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/units.h"
#include "app/features/image_tools/tool_page_parts.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/add_picture_box.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/template_panel.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/image_preview.h"
#include "app/widgets/sheets/media_guide_sheet.h"

namespace {

constexpr ColorPair kStyle4Background{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr ColorPair kStyle4ChangeText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kStyle4UploadLine{argb(0xFFDDDDDD), argb(0xFF555555)};
constexpr ColorPair kStyle4UploadText{argb(0xFF666666), argb(0xFFAAAAAA)};
// Lengths in design units, not pixels. The panel gets the item and tab-row heights unscaled while
// layoutPage() reserves their scaled sum, so both sides have to use these same constants.
constexpr double kStyle4ItemHeight = 218;
constexpr double kStyle4TabRow = 58;
constexpr double kStyle4CreateGap = 25;
constexpr double kStyle4Radius = 16;
constexpr double kStyle4Border = 4;
constexpr double kStyle4RemoveSide = 40;
constexpr double kStyle4ColumnLimit = 1024;

// The round remove button over the outfit photo.
class Style4RemoveButton final : public QAbstractButton {
 public:
  explicit Style4RemoveButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("style4_outfit_remove"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x66, 0x66, 0x66, 153));
    p.drawEllipse(QRectF(rect()));
    // The stroke grows with the button but is at least 1.5 pixels wide: a button 40 wide gets 3.2.
    p.setPen(QPen(Qt::white, std::max(1.5, width() * 0.08), Qt::SolidLine, Qt::RoundCap));
    // The cross keeps 32% away from each edge: on a button 40 wide it runs from 12.8 to 27.2.
    const QRectF c = QRectF(rect()).adjusted(width() * 0.32, height() * 0.32, -width() * 0.32, -height() * 0.32);
    p.drawLine(c.topLeft(), c.bottomRight());
    p.drawLine(c.topRight(), c.bottomLeft());
  }
};

}  // namespace

// Holds the logic as a plain reference, so the logic has to outlive the card.
OwnOutfitCard::OwnOutfitCard(AiToolStyle4Logic& logic, std::function<void()> onUpload, QWidget* parent)
    : QAbstractButton(parent), logic_(logic) {
  setObjectName(QStringLiteral("style4_outfit_card"));
  setCursor(Qt::PointingHandCursor);
  PictureViewOptions o;
  o.fit = BoxFit::cover;
  // 16 - 4 / 2 = 14 units, the same corner radius paintEvent() gives the outline of the upload
  // box.
  o.radius = su(kStyle4Radius - kStyle4Border / 2);
  photo_ = new PickedPictureView(o, this);
  remove_ = new Style4RemoveButton(this);
  // The remove button is a button of its own and takes its own clicks, so removing a photo does
  // not also start an upload.
  connect(remove_, &QAbstractButton::clicked, this, [this] { logic_.clearOutfitImage(); });
  connect(this, &QAbstractButton::clicked, this, [onUpload = std::move(onUpload)] {
    if (onUpload) onUpload();
  });
  // A new photo changes the child widgets and needs render(); a new selection changes only the
  // painted frame, so a repaint is enough.
  logic_.state.outfitImage.observe(this, [this] { render(); });
  logic_.state.choice.selectedTemplateId.observe(this, [this] { update(); });
  render();
}

// Both conditions are needed: after a cancelled pick "0" is selected without a photo, and the card
// then shows no frame.
bool OwnOutfitCard::isMarked() const {
  return logic_.state.choice.selectedTemplateId.get() == QLatin1String("0") &&
         !logic_.state.outfitImage.get().path.isEmpty();
}

void OwnOutfitCard::render() {
  const QString path = logic_.state.outfitImage.get().path;
  photo_->setFile(path);
  photo_->setVisible(!path.isEmpty());
  remove_->setVisible(!path.isEmpty());
  // The button lies over a corner of the photo and has to stay on top to be seen and clicked.
  remove_->raise();
  update();
}

void OwnOutfitCard::resizeEvent(QResizeEvent*) {
  // Children are drawn over their parent, so the photo must leave the border free or it would
  // cover the frame painted by the card.
  const int b = suRounded(kStyle4Border);
  photo_->setGeometry(rect().adjusted(b, b, -b, -b));
  const int side = suRounded(kStyle4RemoveSide);
  // Top right, 8 units inside the photo. At scale 1 a card 160 wide puts it at x = 160 - 40 - 4 -
  // 8 = 108 and y = 4 + 8 = 12.
  remove_->setGeometry(width() - side - b - suRounded(8), b + suRounded(8), side, side);
}

void OwnOutfitCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double b = su(kStyle4Border), r = su(kStyle4Radius);
  const QRectF inner = QRectF(rect()).adjusted(b, b, -b, -b);
  if (logic_.state.outfitImage.get().path.isEmpty()) {
    // The upload box: a thin outline, the upload mark and the tool's label.
    p.setPen(QPen(pickThemeColor(kStyle4UploadLine), std::max(1.0, su(2))));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(inner, r - b / 2, r - b / 2);
    const int icon = suRounded(56);
    // The mark's lower edge lies on the card's middle line, which leaves the lower half for the
    // label.
    const QRect iconBox(int(inner.center().x()) - icon / 2, int(inner.center().y()) - icon, icon, icon);
    p.drawPixmap(iconBox, builtinPicture(QStringLiteral("upload"), iconBox.size()));
    QFont f = font();
    // Qt wants a pixel size above 0, so a very small scale still gives 1.
    f.setPixelSize(std::max(1, qRound(sp(24))));
    p.setFont(f);
    p.setPen(pickThemeColor(kStyle4UploadText));
    const QRectF text(inner.left() + su(8), iconBox.bottom() + su(12), inner.width() - su(16), su(40));
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(f).elidedText(logic_.state.customOutfitLabel, Qt::ElideRight, int(text.width())));
  }
  if (isMarked()) {
    // A pen is centred on its path. Moved in by half its width, the line fills the border strip
    // and is not cut off at the card's edge.
    p.setPen(QPen(kPrimaryColor, b));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(b / 2, b / 2, -b / 2, -b / 2), r, r);
  }
}

AiToolStyle4Page::AiToolStyle4Page(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<AiToolStyle4Logic>());
  // Has to exist before the panel is built: render() hands it to the panel, and the logic scrolls
  // the row through the same object.
  logic_->state.templateScroll = std::make_shared<RowScrollController>();
  const bool started = startOnePictureTool(*this, *logic_, true);
  buildUi();
  // Connected after buildUi(), because render() uses create_, picture_, dropBox_ and spinner_
  // without null checks.
  logic_->onUpdate(this, [this] { render(); });
  logic_->state.fullBodyImage.observe(this, [this] { render(); });
  Units::observe(this, [this] { layoutPage(); });
  // When the start reports false the first render is skipped, and the page stays without a bar,
  // which layoutPage() allows for.
  if (started) render();
}

AiToolStyle4Page::~AiToolStyle4Page() = default;

QAbstractButton* AiToolStyle4Page::changePhotoButton() const { return change_; }

// Null without a panel and also when the row has no leading card, since dynamic_cast of a null
// pointer gives null.
OwnOutfitCard* AiToolStyle4Page::outfitCard() const {
  return panel_ ? dynamic_cast<OwnOutfitCard*>(panel_->leadingCard()) : nullptr;
}

// Makes only the parts that last as long as the page. The app bar and the template panel wait for
// render(), which may replace them later.
void AiToolStyle4Page::buildUi() {
  dropBox_ = new AddPictureBox(100, 100, [this] { pickImageFor(AiToolStyle4Logic::Target::fullBody); },
                               QStringLiteral("添加图片"), this);
  PictureViewOptions options;
  options.fit = BoxFit::contain;
  picture_ = new PickedPictureView(options, this);
  spinner_ = newPictureLoadingMark(42, kPrimaryColor);
  spinner_->setParent(this);
  CreateButtonOptions create;
  create.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create.audit = [] { return AppLogic::ensureRegistered()->state.isAudit; };
  create.enabled = &logic_->state.submitEnabled;
  create_ = buildCreateButton(this, logic_->state.cost, QStringLiteral("立即制作"), [this] { logic_->submit(); }, create);
  create_->hide();
}

Task<> AiToolStyle4Page::pickImageFor(AiToolStyle4Logic::Target target, std::optional<ImageSource> source) {
  auto logic = logic_;
  // One pick at a time: picking_ stays set until the chooser returns. A running submission also
  // blocks new picks.
  if (picking_ || logic->isSubmitting()) co_return;
  picking_ = true;
  QPointer<AiToolStyle4Page> self(this);
  std::optional<LocalFile> file = co_await pickImage(source.value_or(ImageSource::gallery));
  // Only this flag belongs to the page. The steps after it use the local `logic`, so they still
  // work when the page went away during the pick.
  if (self) picking_ = false;
  logic->setPickTarget(target);
  co_await logic->onPicked(std::move(file));
}

Task<> AiToolStyle4Page::onOutfitCardTap() {
  auto logic = logic_;
  QPointer<AiToolStyle4Page> self(this);
  // The starting value serves tools without a guide: any tips type other than the two below goes
  // straight to the gallery.
  std::optional<ImageSource> source = ImageSource::gallery;
  const QString tips = logic->state.uploadTipsType;
  if (tips == QLatin1String("full_body")) source = co_await showFullBodyPhotoGuide();
  else if (tips == QLatin1String("full_clothes")) source = co_await showOutfitPhotoGuide();
  // A guide that returns no source ends the tap here, and the own outfit is then not selected.
  if (!source || !self) co_return;
  co_await pickImageFor(AiToolStyle4Logic::Target::outfit, source);
  // Chosen also when the pick was cancelled.
  logic->selectCustomOutfit();
}

Task<> AiToolStyle4Page::onChangePhoto() {
  // The old photo goes before the chooser opens; it is not kept for the case of a cancelled pick.
  logic_->clearFullBodyImage();
  co_await pickImageFor(AiToolStyle4Logic::Target::fullBody);
}

Task<> AiToolStyle4Page::openTemplateSheet() {
  auto logic = logic_;
  auto& s = logic->state;
  TemplateSheetArgs a;
  a.titles = s.choice.classTitles();
  a.tabs = s.choice.tabs;
  a.groups = s.choice.groups;
  a.cardSize = QSizeF(s.templateItemWidth, kStyle4ItemHeight);
  // The sheet gets pointers into the logic's state. The local `logic` lives in this coroutine
  // until the sheet is closed and so keeps them valid.
  a.selectedClassId = &s.choice.selectedClassId;
  a.selectedTemplateId = &s.choice.selectedTemplateId;
  std::weak_ptr<AiToolStyle4Logic> weak = logic;
  a.onClass = [weak](int i) {
    if (auto l = weak.lock()) l->selectClassTab(i);
  };
  a.onTemplate = [weak](const PlayTemplate& t) {
    if (auto l = weak.lock()) {
      l->selectTemplate(t);
      // A choice in the sheet also moves the row on the page behind it. A tap in the row itself,
      // wired in render(), only selects.
      l->scrollToSelectedTemplate();
    }
  };
  const auto app = AppLogic::ensureRegistered();
  a.wideLayout = app->state.isWideLayout;
  a.sideWidth = app->state.contentLeftInset;
  // The leading :: names the free function; without it the lookup would find this member.
  co_await ::openTemplateSheet(std::move(a));
}

void AiToolStyle4Page::render() {
  auto& s = logic_->state;
  const QString title = s.moduleInfo ? s.moduleInfo->title : QString();
  // The title may change after the first render, and the bar is then built anew. change_ is made
  // again with it, so its shown state has to be set after this block.
  if (!bar_ || title != barTitle_) {
    barTitle_ = title;
    change_ = new ChangePhotoAction(kStyle4ChangeText, 28, [this] {
      if (!logic_->state.fullBodyImage.get().path.isEmpty()) onChangePhoto();
    });
    AppBarOptions bar;
    bar.title = title;
    bar.actions = {change_};
    bar.leadingWidth = 200;
    bar.background = kStyle4Background;
    delete bar_;
    bar_ = new AppBar(bar, this);
    bar_->show();
  }
  create_->setCredits(s.cost, s.costKnown);
  const PickedImage& body = s.fullBodyImage.get();
  const bool has = !body.path.isEmpty();
  picture_->setFile(body.path);
  picture_->setVisible(has);
  dropBox_->setVisible(!has);
  change_->setShown(has);
  const bool loaded = !s.choice.groups.isEmpty();
  // panelTabs_ remembers the controller the panel was built for. Another controller in the state
  // means the panel refers to old tabs and must be replaced.
  if (loaded && (!panel_ || panelTabs_ != s.choice.tabs.get())) {
    delete panel_;
    TemplatePanelOptions o;
    o.metrics.itemWidth = s.templateItemWidth;
    o.itemHeight = kStyle4ItemHeight;
    o.tabRowHeight = kStyle4TabRow;
    std::weak_ptr<AiToolStyle4Logic> weak = logic_;
    // The settings may arrive after the templates: the card follows the key on each rebuild.
    o.leadingCard = [this]() -> QWidget* {
      if (logic_->state.anyImageKey.isEmpty()) return nullptr;
      return new OwnOutfitCard(*logic_, [this] { onOutfitCardTap(); });
    };
    o.onClassTab = [weak](int i) {
      if (auto l = weak.lock()) l->selectClassTab(i);
    };
    o.onTemplate = [weak](const PlayTemplate& t) {
      if (auto l = weak.lock()) l->selectTemplate(t);
    };
    o.onMore = [this] { openTemplateSheet(); };
    panel_ = new TemplatePanel(s.choice, s.templateScroll, o, this);
    panelTabs_ = s.choice.tabs.get();
    panelOutfit_ = !s.anyImageKey.isEmpty();
    panel_->show();
  } else if (panel_ && panelOutfit_ != !s.anyImageKey.isEmpty()) {
    // Only the outfit key came or went: the panel stays and its row is built again to follow the
    // key.
    panelOutfit_ = !s.anyImageKey.isEmpty();
    panel_->rebuildRow();
  }
  spinner_->setVisible(!loaded);
  create_->setVisible(loaded);
  // Comes last, because a bar or panel made above has no geometry yet.
  layoutPage();
}

void AiToolStyle4Page::layoutPage() {
  // A resize or a change of units can arrive before the first render() has made the bar.
  if (!bar_) return;
  const int barH = int(appBarFullHeight());
  bar_->setGeometry(0, 0, width(), barH);
  // At scale 1 a page 1400 wide gets a column of 1024 that starts at (1400 - 1024) / 2 = 188; a
  // narrower page is used in full.
  const int columnW = std::min(width(), suRounded(kStyle4ColumnLimit));
  const int columnX = (width() - columnW) / 2;
  const int createH = create_->sizeHint().height();
  const int panelH = suRounded(kStyle4TabRow) + suRounded(kStyle4ItemHeight);
  // The lower block is measured up from the page's bottom edge. At scale 1 with a button 90 high
  // it takes 58 + 218 + 25 + 90 + 10 = 401, so on a page 1600 high it starts at 1199.
  const int bottomH = panelH + suRounded(kStyle4CreateGap) + createH + suRounded(10);
  const int bottomTop = height() - bottomH;
  const int inset = suRounded(40);
  // The photo gets what is left between the bar and the lower block. In a low window that can be
  // negative, so both sides are held at 1 or more.
  const QRect area(columnX + inset, barH + suRounded(10), std::max(1, columnW - 2 * inset),
                   std::max(1, bottomTop - barH - suRounded(30)));
  picture_->setGeometry(area);
  dropBox_->setBoxSize(area.width() - 2 * su(6), area.height() - 2 * su(6));
  dropBox_->move(area.topLeft());
  const int spin = suRounded(42);
  spinner_->setGeometry((width() - spin) / 2, bottomTop + (bottomH - spin) / 2, spin, spin);
  // The row may use the page's whole width, unlike the photo and the button, which keep to the
  // column.
  if (panel_) panel_->setGeometry(0, bottomTop, width(), panelH);
  create_->setFixedWidth(columnW);
  create_->setGeometry(columnX, bottomTop + panelH + suRounded(kStyle4CreateGap), columnW, createH);
}

void AiToolStyle4Page::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutPage();
}

void AiToolStyle4Page::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kStyle4Background));
}

void installStyle4Page() {
  setRoutePage(QStringLiteral("/aiToolStyle4"),
               [](const RouteArgs& args) -> Page* { return new AiToolStyle4Page(args); });
}

namespace {

// Set for the side effect of its initializer: the route is registered while the program's globals
// are set up, without a call from elsewhere.
const bool kStyle4Installed = [] {
  installStyle4Page();
  return true;
}();

}  // namespace

#include "moc_style4_page.cpp"
