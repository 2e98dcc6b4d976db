/*
 * Builds the answer page and keeps it in step with its logic. The constructor reads the route
 * arguments, registers the logic under a tag made from them, fills its state and lays out bar,
 * scroll area and bottom row, with the stop and video buttons floating above. From then on control
 * runs one way: clicks call the logic, the logic changes its state, and render() derives texts and
 * visibility from that state before place() positions the floating buttons. The route is
 * registered by a static initialiser at the end.
 */
#include "app/features/tools/tools_generate_page.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <exception>

#include "app/backend/writer_stream.h"
#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/tools/tools_generate_logic.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/text/writer_answer_view.h"

namespace {

// Design units.
constexpr double kGenerateSideInset = 40;
constexpr double kGenerateFormFont = 26;
constexpr double kGenerateTipFont = 22;
constexpr double kGenerateButtonHeight = 72;
constexpr double kGenerateButtonPadding = 40;
constexpr double kGenerateButtonFont = 28;
constexpr double kGenerateBottomBar = 120;
constexpr double kGenerateStopAbove = 50;
constexpr double kGenerateVideoRight = 14;
constexpr double kGenerateVideoAbove = 253;
constexpr double kGenerateVideoSize = 96;
// Empty space under the answer, so its end can be scrolled clear of the floating buttons. The
// video button reaches 253 + 96 = 349 units above the page's bottom; the 120 unit bar and this 300
// unit tail together reach 420.
constexpr double kGenerateTailSpace = 300;
constexpr ColorPair kGenerateMuted{argb(0xFF999999), argb(0xFF8A8A8A)};
constexpr ColorPair kGenerateFormFill{argb(0xFFF3F5F9), argb(0xFF1F1F1F)};

// A rounded button with a text: filled blue, or outlined for the quieter actions.
class GeneratePillButton : public QAbstractButton {
 public:
  GeneratePillButton(const QString& text, bool filled) : filled_(filled) {
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
  }
  // The width follows the translated text plus padding on both sides, rounded up so that the text
  // is not cut. It depends on the current scale, so a change of scale has to be followed by
  // updateGeometry().
  QSize sizeHint() const override {
    const QFontMetricsF m(font_());
    return QSize(int(std::ceil(m.horizontalAdvance(text()) + 2 * su(kGenerateButtonPadding))),
                 suPx(kGenerateButtonHeight));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel is taken off each side so that the one pixel outline, centred on the path,
    // stays inside the widget. The radius is half the remaining height, which makes the ends full
    // half circles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    if (filled_) {
      p.fillPath(path, kPrimaryColor);
      p.setPen(Qt::white);
    } else {
      p.fillPath(path, pickThemeColor(colorCard));
      p.setPen(QPen(kPrimaryColor, 1));
      p.drawPath(path);
    }
    p.setFont(font_());
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  static QFont font_() { return pixelFont(sp(kGenerateButtonFont), QFont::DemiBold); }
  bool filled_;
};

// The video button: the built-in video picture on a round card.
class GenerateVideoButton : public QAbstractButton {
 public:
  GenerateVideoButton() {
    setAccessibleName(tr_("ai_tool_detail_btn_video"));
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override { return QSize(suPx(kGenerateVideoSize), suPx(kGenerateVideoSize)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(colorCard));
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    // The picture takes three fifths of the width in whole pixels: 96 gives 57, placed 19 from the
    // left. The lower bound of 1 keeps a very narrow button from asking for an empty picture.
    const int side = std::max(1, width() * 3 / 5);
    p.drawPixmap((width() - side) / 2, (height() - side) / 2,
                 builtinPicture(QStringLiteral("quick_text2video"), QSize(side, side)));
  }
};

// Reads one route argument; a wrong type is logged and reads as none.
template <typename T>
std::optional<T> generateArg(const RouteArgs& args, const QString& key, bool& failed) {
  // The flag is shared by a run of calls, so the first bad argument also makes the later ones read
  // as none, while those read before it keep their values. A bad form, for instance, leaves
  // page_info in place but drops module_info, image_original and log_id.
  if (failed) return std::nullopt;
  try {
    return routeArg<T>(args, key);
  } catch (const std::exception& e) {
    log("ToolsGenerate page error ", e.what());
    failed = true;
    return std::nullopt;
  }
}

}  // namespace

ToolsGeneratePage::ToolsGeneratePage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  const RouteArgs& a = routeArgs();
  log("ToolsGenerate page initState ", a.keys().join(QLatin1Char(',')));
  bool failed = false;
  const std::optional<ToolHistoryItem> pageInfo = generateArg<ToolHistoryItem>(a, QStringLiteral("page_info"), failed);
  const std::optional<QString> form = generateArg<QString>(a, QStringLiteral("form"), failed);
  const std::optional<ModuleInfo> module = generateArg<ModuleInfo>(a, QStringLiteral("module_info"), failed);
  const std::optional<int> imageOriginal = generateArg<int>(a, QStringLiteral("image_original"), failed);
  const std::optional<QString> logId = generateArg<QString>(a, QStringLiteral("log_id"), failed);
  // The tag needs both the log id and the page info, so the arguments are read before the logic is
  // registered.
  tag_ = generateTagFor(failed ? std::nullopt : logId, pageInfo);
  log("ToolsGenerate page tag ", tag_);

  logic_ = putLogic(std::make_shared<ToolsGenerateLogic>(), tag_);
  ToolsGenerateState& s = logic_->state;
  // Everything generate() reads has to be in the state before the logic becomes ready.
  s.page_info = pageInfo;
  s.log_id = failed ? std::nullopt : logId;
  s.form = form;
  s.image_original = failed ? 0 : imageOriginal.value_or(0);
  s.module_info = module;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = buildAppBar({.title = QString(), .leading = new AppBarBackButton(AppBarIcon::back, 40, [this] { onBack(); })});
  column->addWidget(bar_);

  scroll_ = new QScrollArea();
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget();
  // Filled as the scroll area would with the window role, in the page's colour of the theme
  // rather than the host view's own.
  fillWithThemeColour(body, colorPageBackground);
  auto* lines = new QVBoxLayout(body);
  auto* formPanel = new RoundedPanel(kGenerateFormFill, su(16));
  form_ = formPanel;
  form_->setObjectName(QStringLiteral("writer_generate_form"));
  formLines_ = new QVBoxLayout(form_);
  lines->addWidget(form_);
  answer_ = new WriterAnswerView(s.writer);
  lines->addWidget(answer_);
  tip_ = new ThemedText(tr_("tool_generate_tips_ai"), kGenerateMuted, sp(kGenerateTipFont), QFont::Normal);
  tip_->setObjectName(QStringLiteral("writer_generate_tip"));
  lines->addWidget(tip_);
  // Starts at zero height; applyScale gives it its real size.
  auto* tail = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  lines->addSpacerItem(tail);
  lines->addStretch(1);
  scroll_->setWidget(body);
  column->addWidget(scroll_, 1);

  bottom_ = new QWidget();
  auto* row = new QHBoxLayout(bottom_);
  row->addStretch(1);
  again_ = new GeneratePillButton(tr_("tool_generate_btn_rerew"), false);
  again_->setObjectName(QStringLiteral("tool_generate_btn_rerew"));
  copy_ = new GeneratePillButton(tr_("tool_generate_btn_copy"), true);
  copy_->setObjectName(QStringLiteral("tool_generate_btn_copy"));
  row->addWidget(again_);
  row->addWidget(copy_);
  row->addStretch(1);
  column->addWidget(bottom_);
  // Shown while the window's scale changes (maximised), the page is sized again for it.
  auto applyScale = [this, lines, tail, row, formPanel] {
    const int side = suRounded(kGenerateSideInset);
    lines->setContentsMargins(side, side / 2, side, 0);
    lines->setSpacing(suRounded(24));
    tail->changeSize(0, suRounded(kGenerateTailSpace), QSizePolicy::Minimum, QSizePolicy::Fixed);
    formPanel->setRadius(su(16));
    formLines_->setContentsMargins(side / 2, side / 2, side / 2, side / 2);
    // Covers the form lines that already exist; lines made later get the font of the current scale
    // in render().
    for (int i = 0; i < formLines_->count(); ++i)
      if (QWidget* line = formLines_->itemAt(i)->widget()) line->setFont(pixelFont(sp(kGenerateFormFont)));
    tip_->setPixelSize(sp(kGenerateTipFont));
    bottom_->setFixedHeight(suRounded(kGenerateBottomBar));
    row->setSpacing(suRounded(30));
    again_->updateGeometry();
    copy_->updateGeometry();
    // A spacer's changeSize() does not tell its layout, so without this the old tail height could
    // stay in use.
    lines->invalidate();
  };
  Units::follow(this, applyScale);

  stop_ = new GeneratePillButton(tr_("chat_stop_stream"), true);
  stop_->setObjectName(QStringLiteral("writer_stop_button"));
  // Neither floating button is in a layout, so each gets the page as its parent here and its
  // position from place().
  stop_->setParent(this);
  video_ = new GenerateVideoButton();
  video_->setObjectName(QStringLiteral("writer_video_button"));
  video_->setParent(this);

  connect(stop_, &QAbstractButton::clicked, this, [this] {
    haptic();
    logic_->stopGeneration();
  });
  connect(copy_, &QAbstractButton::clicked, this, [this] { logic_->copyAnswer(); });
  connect(again_, &QAbstractButton::clicked, this, [this] { logic_->generateAgain(); });
  connect(video_, &QAbstractButton::clicked, this, [this] { logic_->makeVideo(); });

  // Moves to the bottom of the range the scroll bar has at the time of the call. The logic calls
  // it for each piece while the answer is not cancelled.
  logic_->scrollToEnd = [this] { scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum()); };
  logic_->onUpdate(this, [this] { render(); });
  // These two flags change without an update() call, for example when the first piece arrives, so
  // they are observed separately.
  s.loading.observe(this, [this] { render(); });
  s.generating.observe(this, [this] { render(); });
  // Shows what the arguments already hold, such as the submitted form of a new answer, before the
  // logic reports anything.
  render();
}

// Called here, while the members of this class still exist.
ToolsGeneratePage::~ToolsGeneratePage() { dispose(); }

QWidget* ToolsGeneratePage::tip() const { return tip_; }

void ToolsGeneratePage::onBack() {
  // Cancelling before leaving is what tells onClose() that the user meant to stop, so no toast
  // appears.
  logic_->stopGeneration();
  router().back();
}

void ToolsGeneratePage::render() {
  // For a stored answer the page info arrives only with the fetched record, so the title and form
  // can appear on a later call than the first.
  const ToolsGenerateState& s = logic_->state;
  if (auto* title = qobject_cast<ThemedText*>(bar_->titleView()); title && s.page_info)
    title->setText(s.page_info->title);
  // The submitted form, one line per entry.
  const QList<ToolHistoryItem::FormEntry> entries = s.page_info ? s.page_info->form_info : QList<ToolHistoryItem::FormEntry>();
  QString key;
  // The key joins all names and shown values with two control characters as separators, so that
  // "ab" with "c" and "a" with "bc" give different keys. The lines are rebuilt only when it
  // changes, not on each change of a flag.
  for (const auto& e : entries) key += e.value(QStringLiteral("name")) + QChar(1) + ToolHistoryItem::shownValue(e) + QChar(2);
  if (key != shownFormOf_) {
    shownFormOf_ = key;
    // The layout item does not own its widget, so both are deleted, the widget first because it is
    // reached through the item.
    while (QLayoutItem* item = formLines_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const auto& e : entries) {
      auto* line = new QLabel();
      line->setWordWrap(true);
      // Rich text is needed for the bold name. Name and value go in through a single arg() call,
      // so a "%2" inside a name is not taken for the place of the value.
      line->setTextFormat(Qt::RichText);
      line->setFont(pixelFont(sp(kGenerateFormFont)));
      // Both texts come from the back end: escaped, so they show as they stand.
      line->setText(QStringLiteral("<b>%1：</b>%2").arg(e.value(QStringLiteral("name")).toHtmlEscaped(),
                                                       ToolHistoryItem::shownValue(e).toHtmlEscaped()));
      formLines_->addWidget(line);
    }
  }
  form_->setVisible(!entries.isEmpty());
  const bool loading = s.loading.get();
  // The tip needs a finished text, not just the end of loading, so it stays hidden when a stored
  // record could not be fetched.
  tip_->setVisible(!loading && !s.message.msg.isEmpty());
  bottom_->setVisible(!loading);
  again_->setVisible(s.page_info && s.page_info->is_again == QLatin1String("1"));
  // Follows generating rather than loading: before the first piece there is no stop button.
  stop_->setVisible(s.generating.get());
  video_->setVisible(!loading && s.module_info.has_value());
  // Comes last, once visibility is settled.
  place();
}

void ToolsGeneratePage::place() {
  // The size is taken first because the centring uses the width, which depends on the text and the
  // scale. At scale 1 on a page 1000 high, the 72 high button gets its top at 1000 - 50 - 72 =
  // 878.
  stop_->adjustSize();
  stop_->move((width() - stop_->width()) / 2, height() - suRounded(kGenerateStopAbove) - stop_->height());
  stop_->raise();
  video_->adjustSize();
  // At scale 1 on a page of 750 by 1000 the left edge is 750 - 14 - 96 = 640 and the top 1000 -
  // 253 - 96 = 651.
  video_->move(width() - suRounded(kGenerateVideoRight) - video_->width(),
               height() - suRounded(kGenerateVideoAbove) - video_->height());
  video_->raise();
}

void ToolsGeneratePage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  // The layout moves the other widgets by itself; the floating buttons are measured from the right
  // and bottom edges and have to be moved by hand.
  place();
}

void installToolsGeneratePage() {
  setRoutePage(QStringLiteral("/toolGenerate"),
               [](const RouteArgs& args) -> Page* { return new ToolsGeneratePage(args); });
}

namespace {

// Runs the registration while static objects are initialised; the value true only gives the
// constant something to hold.
const bool kToolGenerateInstalled = [] {
  installToolsGeneratePage();
  return true;
}();

}  // namespace
