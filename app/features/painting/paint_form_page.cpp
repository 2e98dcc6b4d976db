/*
 * Builds the page shared by the painting tabs and keeps it in step with the controller. buildForm
 * stacks the sections in a scrolling list and lays the create bar over the page. From then on a
 * controller update or a theme change leads to render, which lets the sections read the state
 * again. Taps go the other way: a hot case opens a sheet whose answer is applied to the form, and
 * the create bar starts the submission.
 */
#include "app/features/painting/paint_form_page.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/core/event_bus.h"
#include "app/core/units.h"
#include "app/features/painting/paint_form_logic.h"
#include "app/features/painting/paint_form_sections.h"
#include "app/state/events.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/hot_case_strip.h"
#include "app/widgets/layout/form_list.h"
#include "app/widgets/sheets/hot_case_sheet.h"

namespace {

// The logic is taken by shared pointer because the page may go away while the sheet is open. A
// sheet left without a choice gives no map, and a closed logic is not touched.
Task<> openHotCaseSheet(std::shared_ptr<PaintFormLogic> logic, ExploreItem item) {
  std::optional<QJsonObject> params = co_await showHotCaseSheet(item);
  if (params && !logic->isClosed()) logic->applyRenewMap(*params);
}

}  // namespace

PaintFormPage::PaintFormPage(QWidget* parent) : Page(RouteArgs(), parent) {
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { render(); });
}

PaintFormPage::~PaintFormPage() = default;

void PaintFormPage::buildForm(std::shared_ptr<PaintFormLogic> logic, PaintHeaderKind headers,
                              QWidget* beforePrompt, QWidget* afterModels) {
  // The sections below keep references to the logic and its state, so form_ takes ownership before
  // they are built.
  form_ = std::move(logic);
  PaintFormLogic& l = *form_;
  PaintFormState& s = l.form();
  list_ = buildFormList(this);
  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto unfocus = [this] { unfocusPrompt(); };
  col->addWidget(paintSpacer(30));
  hotCases_ = new HotCaseStrip([&s]() -> const QList<ExploreItem>& { return s.hotCases; },
                               headers == PaintHeaderKind::simple ? HotCaseStrip::Header::simple
                                                                  : HotCaseStrip::Header::full,
                               kPaintPageColour, [this](int i) { openHotCase(i); });
  col->addWidget(hotCases_);
  if (beforePrompt) col->addWidget(beforePrompt);
  prompt_ = new PaintPromptSection(l, s, headers);
  col->addWidget(prompt_);
  sizes_ = new PaintSizePicker(l, s, headers, unfocus);
  col->addWidget(sizes_);
  models_ = new PaintModelPicker(l, s, headers, unfocus);
  col->addWidget(models_);
  if (afterModels) col->addWidget(afterModels);
  // Empty room at the end of the list, so that the last section can be scrolled clear of the
  // create bar.
  bottomSpace_ = paintSpacer(260);
  col->addWidget(bottomSpace_);
  col->addStretch(1);
  list_->setWidget(content);
  // setWidget switched the fill on; what lies behind shows through.
  content->setAutoFillBackground(false);
  fillPaintPageColour(content);
  // A child of the page and not of the list, so it stays in place while the sections scroll
  // beneath it.
  create_ = buildPaintCreateBar(this, s, [this] {
    unfocusPrompt();
    form_->submit();
  });
  placeCreateBar();
  // Connected last, because render uses every section and the create bar without checking them.
  form_->onUpdate(this, [this] { render(); });
  Units::observe(this, [this] { placeCreateBar(); });
}

void PaintFormPage::render() {
  // The constructor already listens for theme changes, so one can arrive before buildForm has run.
  if (!form_) return;
  const PaintFormState& s = form_->form();
  hotCases_->render();
  prompt_->render();
  sizes_->render();
  models_->render();
  renderOwn();
  create_->setCredits(s.credits, s.creditsKnown);
  fillPaintPageColour(list_->widget());
  fillPaintPageColour(create_);
  update();
}

void PaintFormPage::unfocusPrompt() {
  if (prompt_) prompt_->unfocus();
}

void PaintFormPage::openHotCase(int index) {
  const auto& cases = form_->form().hotCases;
  // The index comes from the strip as it was drawn, so it is checked against the list as it is
  // now.
  if (index < 0 || index >= cases.size()) return;
  openHotCaseSheet(form_, cases.at(index));
}

void PaintFormPage::placeCreateBar() {
  // A resize can come before the bar exists. The leading :: picks the free function; without it
  // the name would mean this method.
  if (create_) ::placeCreateBar(list_, create_, rect());
}

void PaintFormPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  placeCreateBar();
}

// A press that reaches the page itself, outside the controls, also ends the typing.
void PaintFormPage::mousePressEvent(QMouseEvent* event) {
  unfocusPrompt();
  Page::mousePressEvent(event);
}
