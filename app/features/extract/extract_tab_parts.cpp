/*
 * Lays out and refreshes the part that both extraction tabs share. A concrete page sets its logic,
 * then calls buildFrame() once with its own top widget. From then on each update of the logic and
 * each change of the result text leads to renderCommon(), which copies the tab state into the
 * widgets. The column scrolls inside the list, while the copy bar is a sibling of the list that
 * placeCopyBar() pins to the bottom. Visibility reports drive the cost request and pause the
 * preview.
 */
#include "app/features/extract/extract_tab_parts.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/obs.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/extract/extract_tab_logic.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/layout/visibility_detector.h"
#include "app/widgets/media/video_preview.h"

namespace {

constexpr double kColumnMaxSu = 1200;
constexpr double kCopyBarSu = 132;

}  // namespace

ExtractTabPage::ExtractTabPage(QString watchKey, QWidget* parent)
    : Page(RouteArgs(), parent), watchKey_(std::move(watchKey)) {}

ExtractTabPage::~ExtractTabPage() = default;

// setTabLogic() has to come first, since the logic is dereferenced here. A createShown_ predicate
// may come later, as it is looked up at each render.
void ExtractTabPage::buildFrame(QWidget* top, std::function<bool()> createEnabled) {
  createEnabled_ = std::move(createEnabled);
  list_ = new QScrollArea(this);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setWidgetResizable(true);
  list_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // The page's colour through the list; no style sheet below the area, which would reach its
  // scroll bar and draw it in a style of its own.
  list_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  list_->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  // On a wide page the column stops at 1200 units, and the list's alignment centres it.
  content->setMaximumWidth(suPx(kColumnMaxSu));
  column_ = new QVBoxLayout(content);
  const int side = suRounded(40);
  column_->setContentsMargins(side, suRounded(20), side, 0);
  column_->setSpacing(suRounded(40));
  column_->addWidget(top);
  // The button callbacks hold the logic weakly, so a widget does not keep the controller alive and
  // a late click does nothing.
  std::weak_ptr<ExtractTabLogic> weak = logic_;
  CreateButtonOptions createOptions;
  // The button watches this observable by address; renderCommon() writes the value.
  createOptions.enabled = &canCreate_;
  create_ = buildCreateButton(content, logic_->tab().credits, tr_("aivideo_extract_submit_btn"), [weak] {
    if (auto l = weak.lock()) l->submit();
  }, createOptions);
  create_->setObjectName(QStringLiteral("extract_create"));
  column_->addWidget(create_);

  resultCard_ = new RoundedPanel(colorCard, su(24), false, content);
  resultCard_->setObjectName(QStringLiteral("extract_result_card"));
  auto* cardColumn = new QVBoxLayout(resultCard_);
  cardColumn->setContentsMargins(side / 2, side / 2, side / 2, side / 2);
  auto* title = new QLabel(tr_("aivideo_extract_res_text"), resultCard_);
  QFont bold = title->font();
  // QFont rejects a pixel size of 0 or less, which a very small scale could produce after the cut
  // to int. The body font below has the same floor.
  bold.setPixelSize(std::max(1, int(sp(30))));
  bold.setBold(true);
  title->setFont(bold);
  cardColumn->addWidget(title);
  resultLabel_ = new QLabel(resultCard_);
  resultLabel_->setObjectName(QStringLiteral("extract_result_text"));
  resultLabel_->setWordWrap(true);
  resultLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  resultLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  resultLabel_->setMinimumHeight(suPx(230));
  QFont body = resultLabel_->font();
  body.setPixelSize(std::max(1, int(sp(28))));
  resultLabel_->setFont(body);
  cardColumn->addWidget(resultLabel_);
  column_->addWidget(resultCard_);
  // Empty space as high as the copy bar plus 20 units, 152 in all, so the end of a long result can
  // be scrolled clear of the bar.
  column_->addSpacing(suRounded(kCopyBarSu) + suRounded(20));
  column_->addStretch(1);
  list_->setWidget(content);
  content->setAutoFillBackground(false);  // setWidget turns it on

  // A child of the page, not of the column, so it stays in place while the list scrolls.
  copyBar_ = new QWidget(this);
  copyBar_->setObjectName(QStringLiteral("extract_copy_bar"));
  auto* copyRow = new QHBoxLayout(copyBar_);
  copyRow->setContentsMargins(side, suRounded(20), side, suRounded(20));
  auto* copy = new RoundedPanel(ColorPair{kPrimaryColor, kPrimaryColor}, su(20), false, copyBar_);
  auto* copyButton = new FlatTextButton(tr_("aivideo_extract_copy_btn"), colorWhite, sp(30), QFont::DemiBold, copy);
  copyButton->setObjectName(QStringLiteral("extract_copy"));
  auto* inner = new QHBoxLayout(copy);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->addWidget(copyButton);
  copyRow->addWidget(copy);
  // The text is read from the tab at the moment of the click, so the newest result is copied.
  QObject::connect(copyButton, &QAbstractButton::clicked, this,
                   [weak] { if (auto l = weak.lock()) copyExtractResult(l->tab().resultText.get()); });

  watch_ = new VisibilityDetector(this, [this](double f) { onVisibleFraction(f); });
  logic_->onUpdate(this, [this] { renderCommon(); });
  logic_->tab().resultText.observe(this, [this] { renderCommon(); });
}

void ExtractTabPage::onVisibleFraction(double fraction) {
  const QString prefix = watchKey_.endsWith(QLatin1String("file")) ? QStringLiteral("AIVEFile page ")
                                                                    : QStringLiteral("AIVELink page ");
  log(prefix, watchKey_, " ", fraction * 100);
  // Any visible part asks for the cost again, so it is fresh when the user comes back to the tab.
  // Fully hidden, a playing preview is paused; it is not resumed here on return.
  if (fraction > 0) {
    logic_->fetchCredits();
  } else if (preview_ && preview_->isPlaying()) {
    preview_->pause();
  }
}

void ExtractTabPage::renderCommon() {
  // An update can come before buildFrame() has made the widgets.
  if (!create_) return;
  const ExtractTabState& s = logic_->tab();
  create_->setCredits(s.credits, s.creditsKnown);
  // Without a predicate the button is enabled, and likewise it is shown when createShown_ is
  // missing.
  canCreate_.set(createEnabled_ ? createEnabled_() : true);
  create_->setVisible(!createShown_ || createShown_());
  const QString text = s.resultText.get();
  // Has to be worked out before setText() below, because the label still holds the previous text
  // here. An update that changes just the cost finds the same text and does not scroll the list.
  const bool arrived = !text.isEmpty() && text != resultLabel_->text();
  resultCard_->setVisible(!text.isEmpty());
  resultLabel_->setText(text);
  copyBar_->setVisible(!text.isEmpty());
  placeCopyBar();
  // A new result lies at the column's end: brought into view above the copy bar once laid out.
  if (arrived)
    afterNextFrame(this, [this] {
      // The result can be emptied again before the next frame, so the card's visibility is checked
      // once more. The vertical margin equals the bar's height, which keeps the card's edge from
      // ending up behind the bar.
      if (list_ && resultCard_->isVisible()) list_->ensureWidgetVisible(resultCard_, 0, suRounded(kCopyBarSu));
    });
}

void ExtractTabPage::placeCopyBar() {
  if (!list_) return;
  // The list fills the whole page, also beneath the bar, so the bar has to be raised above it.
  list_->setGeometry(rect());
  const int h = suRounded(kCopyBarSu);
  copyBar_->setGeometry(0, height() - h, width(), h);
  copyBar_->raise();
}

void ExtractTabPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  placeCopyBar();
}

void ExtractTabPage::mousePressEvent(QMouseEvent* event) {
  // A press on a free part of the page takes the focus from an input inside it; a focused widget
  // elsewhere keeps its focus.
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
  Page::mousePressEvent(event);
}
