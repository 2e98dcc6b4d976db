/*
 * Assembles the shared generator form, starts its controller and keeps the prompt in view while
 * the keyboard opens. buildForm stores the controller first, stacks the sections in one scrolling
 * column, places the create button, renders once and only then starts the load. From there
 * controller updates, theme events and resizes lead to render, which redraws the sections from the
 * controller's state and calls the subclass's renderOwn. For prompt-visibility rows, a delayed
 * measurement stores scrollY_, which the keyboard callback uses to scroll the list.
 */
#include "app/features/generators/pages/sora_form_page.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <exception>

#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/generators/controllers/sora_generator_logic.h"
#include "app/features/generators/controllers/sora_picture.h"
#include "app/features/generators/pages/sora_form_sections.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/keyboard_hook.h"
#include "app/state/events.h"
#include "app/state/sora_generator_state.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/example_button.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/hot_case_strip.h"
#include "app/widgets/layout/form_list.h"
#include "app/widgets/sheets/hot_case_sheet.h"
#include "app/widgets/text/typed_limit.h"

namespace {

constexpr ColorPair kSoraPageColour{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
constexpr double kSoraTopAnchorUnits = 60;
constexpr double kSoraEndSpaceUnits = 260;
constexpr double kSoraKeyboardEndSpaceUnits = 520;
constexpr int kSoraMeasureAfterMs = 100;
constexpr ColorPair kSoraHeaderStrip{argb(0xFFF2F6FE), argb(0xFF24272D)};

// The controller and the item are parameters by value, so the coroutine keeps its own copies while
// the sheet is open, even if the page goes away.
Task<> soraHotCase(std::shared_ptr<SoraGeneratorLogic> logic, ExploreItem item) {
  std::optional<QJsonObject> params = co_await showHotCaseSheet(item);
  if (!params || logic->isClosed()) co_return;
  try {
    co_await logic->setRenewMap(*params);
  } catch (const std::exception& e) {
    log(logic->logPrefix() + QStringLiteral(" 创作同款 error "), QString::fromUtf8(e.what()));
  }
}

Task<> soraExamples(std::shared_ptr<SoraGeneratorLogic> logic) {
  Router* r = installedRouter();
  if (!r) co_return;
  const std::optional<ModuleInfo>& module = logic->form().moduleInfo;
  RouteArgs args;
  // The list page receives a module in either case: the form's own, or one made from empty JSON.
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module ? *module : ModuleInfo::fromJson({})));
  const QVariant result = co_await r->toNamed(QStringLiteral("/inspireList"), args);
  if (logic->isClosed() || !result.isValid() || result.isNull()) co_return;
  co_await logic->onExamplesReturned(result);
}

// The rounded strip that opens the list: decoration only.
class SoraHeaderStrip : public QWidget {
 public:
  SoraHeaderStrip() { setFixedHeight(suRounded(30)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kSoraHeaderStrip));
    const double r = su(30);
    // Drawn one radius taller than the widget, so the lower rounded corners are clipped away and
    // only the top two show.
    p.drawRoundedRect(QRectF(0, 0, width(), height() + r), r, r);
  }
};

void soraFillPage(QWidget* w) {
  fillWithThemeColour(w, kSoraPageColour);
}

}  // namespace

SoraFormPage::SoraFormPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  // Events can arrive before buildForm; render returns early until form_ is set.
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { render(); });
}

SoraFormPage::~SoraFormPage() = default;

void SoraFormPage::buildForm(std::shared_ptr<SoraGeneratorLogic> logic, const GeneratorPageRow& row,
                             const GeneratorInputs& inputs, SoraFormOptions options) {
  form_ = std::move(logic);
  row_ = row;
  options_ = std::move(options);
  SoraGeneratorState& s = form_->form();
  // The module goes in first: the title is the module's.
  s.moduleInfo = inputs.module;
  if (options_.appBar) {
    AppBarOptions bar;
    bar.title = s.moduleInfo ? s.moduleInfo->title : QString();
    bar.actions = {new DemoAppBarButton([this] { openExamples(); })};
    appBar_ = buildAppBar(bar);
    appBar_->setParent(this);
  }
  list_ = buildFormList(this);
  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto unfocus = [this] { unfocusPrompt(); };
  if (options_.topAnchor) {
    topKey_ = soraSpacer(kSoraTopAnchorUnits);
    topKey_->setObjectName(QStringLiteral("sora_top_anchor"));
  } else {
    topKey_ = new SoraHeaderStrip;
  }
  col->addWidget(topKey_);
  // The strip gets a function returning the live list, so a call reads the controller's current
  // hot cases instead of a snapshot.
  hotCases_ = new HotCaseStrip([&s]() -> const QList<ExploreItem>& { return s.hotCases; },
                               HotCaseStrip::Header::full, kSoraPageColour, [this](int i) { openHotCase(i); });
  hotCases_->setTitleLines(1);
  col->addWidget(hotCases_);
  // Without the slot, pictureSection_ and slot_ stay null, and so do the values of their getters.
  if (options_.pictureSlot) {
    pictureSection_ = buildPictureSlot(s, tr_("aivideo_image_ai_video_upload_desc"), [this] { pickPicture(); },
                                       [this] { removePicture(); }, &slot_);
    col->addWidget(pictureSection_);
  }
  if (options_.beforePrompt) col->addWidget(options_.beforePrompt);
  prompt_ = new SoraPromptSection(*form_, options_.promptTitleKey, options_.aiWritingLog, options_.promptHeading);
  col->addWidget(prompt_);
  if (options_.afterPrompt) col->addWidget(options_.afterPrompt);
  models_ = new SoraModelPicker(*form_, unfocus);
  col->addWidget(models_);
  args_ = new SoraArgsPanel(*form_, unfocus);
  col->addWidget(args_);
  // Pages that keep the prompt above the keyboard end with more room, and the keyboard's height.
  bottomSpace_ = soraSpacer(endSpaceUnits());
  col->addWidget(bottomSpace_);
  col->addStretch(1);
  list_->setWidget(content);
  soraFillPage(content);

  CreateButtonOptions createOptions;
  createOptions.enabled = &s.submitEnabled;
  createOptions.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create_ = buildCreateButton(this, s.credits, tr_(options_.createTitleKey), [this] {
    unfocusPrompt();
    form_->submit();
  }, createOptions);
  // Off past the prompt's max (in UTF-16 units, as the check counts): a tap says why.
  explainDisabledTaps(create_->findChild<QPushButton*>(), [this] {
    const SoraGeneratorState& st = form_->form();
    // size() counts UTF-16 units, so one emoji outside the basic plane adds 2; an empty string is
    // returned while the prompt is within its limit.
    const LengthCount count{int(st.postData->prompt.size()), st.promptLimit.max};
    return count.over() ? overLimitText(count.max) : QString();
  });
  soraFillPage(create_);
  form_->onUpdate(this, [this] { render(); });
  Units::observe(this, [this] { layoutPage(); });
  render();
  layoutPage();

  if (row_.promptVisibility) watchKeyboard();
  Task<> loaded = options_.start ? options_.start(inputs) : startGeneratorPage(*form_, row_, inputs);
  if (row_.promptVisibility && options_.measureAfterWait) {
    // Measured once the load's first wait is over, whether or not its answers are in.
    QPointer<SoraFormPage> page(this);
    // Each stage checks the page again, because it may be destroyed between the load delay, the
    // next frame and the 100 ms wait.
    appClock().after(kSoraLoadDelayMs, this, [page] {
      if (!page) return;
      afterNextFrame(page.data(), [page] {
        if (!page) return;
        appClock().after(kSoraMeasureAfterMs, page.data(), [page] {
          if (page) page->measureScrollY();
        });
      });
    });
  } else if (row_.promptVisibility) {
    // After the first load, the frame after it and 100 ms more: the prompt's bottom.
    QPointer<SoraFormPage> page(this);
    loaded.then([page] {
      if (!page) return;
      afterNextFrame(page.data(), [page] {
        if (!page) return;
        appClock().after(kSoraMeasureAfterMs, page.data(), [page] {
          if (page) page->measureScrollY();
        });
      });
    });
  }
}

double SoraFormPage::endSpaceUnits() const {
  return row_.promptVisibility ? kSoraKeyboardEndSpaceUnits : kSoraEndSpaceUnits;
}

void SoraFormPage::watchKeyboard() {
  new KeyboardHook(this, row_.page, -1, [this](const KeyboardChange& c) {
    if (c.closedFully()) unfocusPrompt();
    // Saved before the spacer is resized below, which reads it.
    lastInset_ = c.height;
    // scrollY_ is 0 until a measurement succeeds, so an unmeasured page does not scroll.
    if (scrollY_ > 0 && c.opening()) {
      // The prompt's bottom in window coordinates, at the list's top scroll.
      const QPoint top = list_->viewport()->mapTo(window(), QPoint(0, 0));
      QScrollBar* bar = list_->verticalScrollBar();
      const double bottom = top.y() + scrollY_;
      // Moves the list further down but not back up: a target of 120 is ignored when the bar is
      // already at 200.
      if (auto y = caretScrollTarget(c, bottom, bar->maximum()); y && *y > bar->value()) bar->setValue(int(*y));
    }
    // The inset is added after unit scaling: a height of 300 gives su(520) + 300 pixels, and a
    // negative one counts as 0.
    bottomSpace_->setFixedHeight(int(std::lround(su(endSpaceUnits()) + std::max(0.0, lastInset_))));
    render();
  });
}

void SoraFormPage::measureScrollY() {
  // Reset first, so a failed measurement also turns off keyboard scrolling until the next
  // successful one.
  scrollY_ = 0;
  // isVisible is false under a hidden parent too, so positions are not measured on a page that is
  // not shown.
  if (!topKey_ || !prompt_ || !topKey_->isVisible() || !prompt_->isVisible()) {
    log("scrollY: ", scrollY_);
    return;
  }
  const double promptTop = prompt_->mapTo(window(), QPoint(0, 0)).y();
  const double firstTop = topKey_->mapTo(window(), QPoint(0, 0)).y();
  // Both tops move together when the list scrolls, so the result does not depend on the scroll
  // position. With tops 500 and 100 and a height of 200 it is 600; scrolled by 50, 450 + 200 - 50
  // is 600 again.
  scrollY_ = prompt_->height() + promptTop - firstTop;
  measured_ = true;
  log(QStringLiteral("scrollY: %1, %2, %3").arg(scrollY_).arg(promptTop).arg(firstTop));
}

void SoraFormPage::render() {
  if (!form_) return;
  const SoraGeneratorState& s = form_->form();
  hotCases_->render();
  prompt_->render();
  models_->render();
  // The page width stands in until the viewport has a width of its own.
  args_->render(list_->viewport()->width() > 0 ? list_->viewport()->width() : width());
  // Runs after the shared sections have rendered, so a subclass can override what they set, such
  // as the model picker's visibility.
  renderOwn();
  create_->setCredits(s.credits);
  soraFillPage(list_->widget());
  soraFillPage(create_);
  if (appBar_) appBar_->update();
  update();
}

void SoraFormPage::unfocusPrompt() {
  if (prompt_) prompt_->unfocus();
}

void SoraFormPage::openHotCase(int index) {
  const QList<ExploreItem>& cases = form_->form().hotCases;
  if (index < 0 || index >= cases.size()) return;
  haptic();
  soraHotCase(form_, cases.at(index));
}

void SoraFormPage::openExamples() { soraExamples(form_); }

void SoraFormPage::pickPicture() { sorapicture::pick(form_); }

void SoraFormPage::removePicture() { sorapicture::removePicture(form_); }

void SoraFormPage::layoutPage() {
  // A resize can arrive before buildForm has created the list.
  if (!list_) return;
  int top = 0;
  if (appBar_) {
    const int barH = appBar_->sizeHint().height();
    appBar_->setGeometry(0, 0, width(), barH);
    top = barH;
  }
  // The clamp keeps the area from going negative: a 40-pixel page under a 56-pixel bar leaves 0.
  placeCreateBar(list_, create_, QRect(0, top, width(), std::max(0, height() - top)));
}

void SoraFormPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  // Layout comes first because render passes the viewport's new width to the argument panel.
  layoutPage();
  render();
}

void SoraFormPage::mousePressEvent(QMouseEvent* event) {
  // Presses that no child widget accepted end up here, so a tap beside the controls takes the
  // focus off the prompt.
  unfocusPrompt();
  Page::mousePressEvent(event);
}

void SoraFormPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kSoraPageColour));
}
