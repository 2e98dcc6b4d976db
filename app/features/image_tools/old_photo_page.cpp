/*
 * Shows a sample of a repaired photo over a full backdrop and lets one button start the real job.
 * The page holds only widgets and the picker guard; costs, checks and submission live in the
 * logic, whose updates call back into the page to refresh the price and lay everything out again.
 * A tap awaits the picker and passes the result to the logic, which may outlive the page. The
 * route is registered during static initialisation.
 */
#include "app/features/image_tools/old_photo_page.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollArea>
#include <algorithm>

#include "app/core/app_bar_metrics.h"
#include "app/core/haptic.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/image_tools/one_picture_tool_logic.h"
#include "app/features/image_tools/tool_page_parts.h"
#include "app/media/permissions.h"
#include "app/paint/builtin_pictures.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/media/sparkle_compare_view.h"

namespace {

// Multiplies every sample size and offset alike, so the comparison stays aligned with the opening
// in its frame; changing a single product would shift one against the other.
constexpr double kExampleScale = 1.2;
constexpr double kOldTitleHeight = 162 * kExampleScale;  // screen units
constexpr double kFrameWidth = 682 * kExampleScale;
constexpr double kFrameHeight = 914 * kExampleScale;
constexpr double kCompareWidth = 578 * kExampleScale;
constexpr double kCompareHeight = 829 * kExampleScale;
constexpr double kCompareLeft = 55 * kExampleScale;
constexpr double kCompareTop = 42 * kExampleScale;
constexpr double kDividerLength = 750 * kExampleScale;
constexpr QColor kOldPhotoBackground = argb(0xFFF8EFDE);
constexpr QColor kOldPhotoButton = argb(0xFF80635A);
constexpr QColor kOldPhotoArrow = argb(0xFF222222);

// A built-in picture drawn over its whole view.
class PurposePicture : public QWidget {
 public:
  PurposePicture(QString purpose, bool keepAspect, QWidget* parent)
      : QWidget(parent), purpose_(std::move(purpose)), keepAspect_(keepAspect) {
    // Mouse events pass through to the widget beneath, so the picture does not get in the way of
    // dragging the scrolled content.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (!keepAspect_) {
      p.drawPixmap(rect(), builtinPicture(purpose_, size()));
      return;
    }
    // The first call only asks for the natural size; the width then follows from the view's
    // height. A 600 by 150 picture in a view 60 high is drawn 240 wide and centred. If that is
    // wider than the view, both sides are cut equally.
    const QSize natural = builtinPicture(purpose_).size();
    // Also prevents a division by a zero height below.
    if (natural.isEmpty()) return;
    const QSize s(int(natural.width() * double(height()) / natural.height()), height());
    p.drawPixmap(QPoint((width() - s.width()) / 2, 0), builtinPicture(purpose_, s));
  }

 private:
  QString purpose_;
  bool keepAspect_;
};

}  // namespace

AiToolOldPhotoPage::AiToolOldPhotoPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  // The logic must exist before buildUi, which reads its cost, and the widgets must exist before
  // the update callback is set, since render uses them.
  logic_ = putLogic(std::make_shared<AiToolOldPhotoLogic>());
  buildUi();
  logic_->onUpdate(this, [this] { render(); });
  Units::observe(this, [this] { layoutPage(); });
  startOnePictureTool(*this, *logic_, false);
  render();
}

AiToolOldPhotoPage::~AiToolOldPhotoPage() = default;

void AiToolOldPhotoPage::buildUi() {
  AppBarOptions bar;
  auto* back = new AppBarBackButton(AppBarIcon::back, 40, {});
  back->setIconColor(kOldPhotoArrow);
  bar.leading = back;
  bar.background = ColorPair{QColor(Qt::transparent), QColor(Qt::transparent)};
  bar_ = new AppBar(bar, this);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setStyleSheet(QStringLiteral("background: transparent"));
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Scrolled by wheel and drag, like the other pages; a bar under the transparent style shows as
  // a bare frame over the backdrop.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_ = new QWidget;
  content_->setAttribute(Qt::WA_TranslucentBackground);
  title_ = new PurposePicture(QStringLiteral("tool_old_photo_title"), true, content_);
  frame_ = new PurposePicture(QStringLiteral("tool_old_photo_frame"), false, content_);
  auto* before = new ToolSamplePicture(ToolSamplePicture::Treatment::aged);
  auto* after = new ToolSamplePicture(ToolSamplePicture::Treatment::none);
  compare_ = new BeforeAfterView(before, after, su(kCompareWidth), su(kCompareHeight), su(kDividerLength), 1, 0,
                                 content_);
  // The content was made without a parent; from here the scroll area owns it.
  scroll_->setWidget(content_);
  CreateButtonOptions create;
  // A pointer into the app logic's state, not a copy, so that state must stay alive as long as the
  // button uses it.
  create.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create.audit = [] { return AppLogic::ensureRegistered()->state.isAudit; };
  create.buttonColor = kOldPhotoButton;
  create.shadowColor = QColor(255, 255, 255, 102);
  create_ = buildCreateButton(this, logic_->state.cost, tr_("ai_tool_common_btn"), [this] { onButtonTap(); },
                              create);
}

Task<> AiToolOldPhotoPage::onButtonTap() {
  // This copy keeps the logic alive if the page is destroyed while the picker is open. After the
  // await, members may be reached only through self.
  auto logic = logic_;
  haptic();
  if (picking_ || logic->isSubmitting()) co_return;
  picking_ = true;
  QPointer<AiToolOldPhotoPage> self(this);
  std::optional<LocalFile> file = co_await pickImage();
  if (self) picking_ = false;
  // Runs even when nothing was picked, because the logic then takes down the busy indicator.
  co_await logic->onPicked(std::move(file));
}

void AiToolOldPhotoPage::render() {
  create_->setCredits(logic_->state.cost, logic_->state.costKnown);
  layoutPage();
}

void AiToolOldPhotoPage::layoutPage() {
  // A layout can be asked for before buildUi has made the widgets.
  if (!bar_) return;
  bar_->setGeometry(0, 0, width(), int(appBarFullHeight()));
  // The scroll area fills the whole page and was created later, so without this it would cover the
  // back button.
  bar_->raise();
  const int top = int(statusBarInset() + 56);
  const int titleH = suRounded(kOldTitleHeight);
  title_->setGeometry(0, top, width(), titleH);
  const int frameW = suRounded(kFrameWidth), frameH = suRounded(kFrameHeight);
  const int frameX = (width() - frameW) / 2, frameY = top + titleH + suRounded(50);
  frame_->setGeometry(frameX, frameY, frameW, frameH);
  // The comparison is a sibling of the frame, not its child, so the frame's position has to be
  // added to the offset.
  compare_->setGeometry(frameX + suRounded(kCompareLeft), frameY + suRounded(kCompareTop), suRounded(kCompareWidth),
                        suRounded(kCompareHeight));
  const int createH = create_->sizeHint().height();
  // The button floats over the page instead of scrolling with it; its height is added here so the
  // end of the sample can be scrolled clear.
  content_->setFixedSize(width(), frameY + frameH + createH);
  scroll_->setGeometry(rect());
  placeCentredCreateBar(create_, rect());
}

void AiToolOldPhotoPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutPage();
}

void AiToolOldPhotoPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The flat colour shows wherever the backdrop picture is transparent.
  p.fillRect(rect(), kOldPhotoBackground);
  p.drawPixmap(rect(), builtinPicture(QStringLiteral("tool_old_photo_bg"), size()));
}

void installOldPhotoPage() {
  setRoutePage(QStringLiteral("/aiToolOldPhoto"),
               [](const RouteArgs& args) -> Page* { return new AiToolOldPhotoPage(args); });
}

namespace {

// Initialising this constant registers the route, with no call needed elsewhere. The order against
// statics in other source files is not fixed, so setRoutePage must already work at that point.
const bool kOldPhotoInstalled = [] {
  installOldPhotoPage();
  return true;
}();

}  // namespace

#include "moc_old_photo_page.cpp"
