/*
 * Shows a tool's form as a scrolling column of labelled controls with a submit button at its end.
 * The logic owns the values and this page only the widgets, so a new reply or a new window width
 * simply discards the column and builds it again from the logic's state. Edits travel from a
 * control into the shared value and then to the logic's check, whose flag comes back to dim or
 * enable the button. The route is registered while the program's static objects are set up.
 */
#include "app/features/tools/ai_writer_entry_page.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/tools/ai_writer_entry_logic.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/shell/dex_logic.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/tool_form_fields.h"

namespace {

// Design units.
constexpr double kEntrySubmitHeight = 96;
constexpr double kEntrySubmitFont = 32;
constexpr double kEntryTailSpace = 100;
constexpr double kEntryDisabledOpacity = 0.6;

// Always paints the enabled look; the disabled one comes from the opacity effect that
// renderSubmit() puts on the button.
class EntrySubmitButton : public QAbstractButton {
 public:
  EntrySubmitButton() {
    setText(tr_("tool_detail_submit_btn"));
    setObjectName(QStringLiteral("tool_detail_submit_btn"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(suPx(kEntrySubmitHeight));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(path, kPrimaryColor);
    p.setPen(Qt::white);
    p.setFont(pixelFont(sp(kEntrySubmitFont), QFont::DemiBold));
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

}  // namespace

AiWriterEntryPage::AiWriterEntryPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  // The logic comes first because the bar's title, the observers and the first build all read it.
  logic_ = putLogic(std::make_shared<AiWriterEntryLogic>());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = buildAppBar({.title = logic_->shownTitle()});
  column->addWidget(bar_);
  auto* scroll = new QScrollArea();
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body_ = new QWidget();
  // The scroll area fills its content with the window role, which the host's view gives its own
  // light colour: the body keeps the page's colour of the theme.
  fillWithThemeColour(body_, colorPageBackground);
  lines_ = new QVBoxLayout(body_);
  const int side = suRounded(AiWriterEntryLogic::kSideInset);
  lines_->setContentsMargins(side, 0, side, 0);
  scroll->setWidget(body_);
  column->addWidget(scroll, 1);
  // An update rebuilds the whole column, while a change of the submit flag touches only the
  // button. Were typing to cause a rebuild, it would delete the field being typed in.
  logic_->onUpdate(this, [this] { buildFormItems(); });
  logic_->state.submitEnabled.observe(this, [this] { renderSubmit(); });
  buildFormItems();
}

AiWriterEntryPage::~AiWriterEntryPage() { dispose(); }

// Can run any number of times: it drops the old rows and their pointers, then makes new ones bound
// to the values the logic kept, so what the user entered survives.
void AiWriterEntryPage::buildFormItems() {
  if (auto* title = qobject_cast<ThemedText*>(bar_->titleView())) title->setText(logic_->shownTitle());
  // Deleting a layout item doesn't delete its widget, so both are deleted. Spacers have no widget,
  // and deleting null does nothing.
  while (QLayoutItem* item = lines_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The widgets behind these pointers are gone. renderSubmit() and unfocusFields() use them, and
  // the early return below would leave them dangling.
  submit_ = nullptr;
  textFields_.clear();
  chipFields_.clear();
  AiWriterEntryState& s = logic_->state;
  // Without items there is no submit button either; the page shows its bar over an empty body.
  if (s.formItems.isEmpty()) return;
  const QWidget* win = window();
  // Remembered so that resizeEvent() can tell whether the chips still fit the window.
  builtWidth_ = win ? win->width() : width();
  auto app = AppLogic::ensureRegistered();
  double sideWidths = 0;
  // Without a registered DexLogic both side widths count as 0.
  if (auto dex = registry().tryFind<DexLogic>()) sideWidths = dex->state.sideWidth.get() + dex->state.dividerWidth.get();
  // The controls' callbacks hold the logic weakly, so a leftover callback neither keeps it alive
  // nor calls into a deleted one.
  std::weak_ptr<AiWriterEntryLogic> weak = logic_;
  for (const ToolFormItem& item : s.formItems) {
    QWidget* control = nullptr;
    const QString id = item.item_id;
    if (item.type == QLatin1String("input") || item.type == QLatin1String("text")) {
      WriterFieldValue& f = logic_->field(id, true);
      if (f.value->get().isEmpty()) f.value->set(item.default_value.left(item.maxLength()));
      ToolTextFieldOptions o;
      o.lines = item.type == QLatin1String("text") ? 6 : 1;
      o.maxLength = item.maxLength();
      o.placeholder = item.placeholder;
      // Only rechecks, unlike the choice callbacks below, which first store the pick. There the
      // order matters, as the check reads the stored values.
      o.onChanged = [weak](const QString& t) {
        log("onChanged ", t);
        if (auto l = weak.lock()) l->checkSubmitEnabled();
      };
      o.onClear = [weak, id] {
        if (auto l = weak.lock()) l->clearField(id);
      };
      auto* field = new ToolTextField(f.value, o);
      textFields_.append(field);
      control = field;
    } else if (item.type == QLatin1String("radio") || item.type == QLatin1String("select")) {
      WriterFieldValue& f = logic_->field(id, false);
      if (f.value->get().isEmpty()) f.value->set(item.default_value);
      // The callbacks outlive this pass of the loop, so they capture this handle and not `f`,
      // which refers to a list entry that may move when the next field is added.
      auto value = f.value;
      if (item.type == QLatin1String("radio")) {
        const int w = AiWriterEntryLogic::chipWidth(builtWidth_, app->state.isWideLayout, sideWidths);
        auto* chips = new ToolChoiceChips(value, item.options, w, [weak, value](const QString& label, const QString& v) {
          haptic();
          log("controll.value ", value->get(), " k ", label, ", v ", v);
          value->set(v);
          if (auto l = weak.lock()) l->checkSubmitEnabled();
        });
        chipFields_.append(chips);
        control = chips;
      } else {
        control = new ToolSelectField(value, item.options, [weak, value](const QString& v) {
          value->set(v);
          if (auto l = weak.lock()) l->checkSubmitEnabled();
        });
      }
    } else {
      // An unknown type gets no row, in step with applyForm(), which gives it no value.
      continue;
    }
    lines_->addWidget(buildLabelledField(item.name, control));
  }
  lines_->addSpacing(suRounded(40));
  submit_ = new EntrySubmitButton();
  lines_->addWidget(submit_);
  // Focus leaves the text fields before the submit, which may open a question or another page.
  connect(submit_, &QAbstractButton::clicked, this, [this] {
    unfocusFields();
    logic_->submit();
  });
  lines_->addSpacing(suRounded(kEntryTailSpace));
  lines_->addStretch(1);
  // The new button has neither the effect nor the enabled state yet, so it is brought in line with
  // the current flag here.
  renderSubmit();
}

// Runs on changes of the flag as well as after a build, so there may be no button. The effect is
// made once per button and belongs to it; later calls find it and only change its opacity.
void AiWriterEntryPage::renderSubmit() {
  if (!submit_) return;
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(submit_->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(submit_);
    submit_->setGraphicsEffect(effect);
  }
  const bool on = logic_->state.submitEnabled.get();
  effect->setOpacity(on ? 1.0 : kEntryDisabledOpacity);
  submit_->setEnabled(on);
}

void AiWriterEntryPage::unfocusFields() {
  for (ToolTextField* f : textFields()) f->unfocus();
}

// Reached by presses that no child control has taken, so a click beside the fields ends the
// typing.
void AiWriterEntryPage::mousePressEvent(QMouseEvent* event) {
  unfocusFields();
  Page::mousePressEvent(event);
}

// Compares the window's width and not the page's own. With 800 built and 800 now, a change of
// height alone keeps the widgets, and with them the focus; at 801 the form is rebuilt.
void AiWriterEntryPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  const QWidget* win = window();
  // The chips are sized by the window's width.
  if (win && win->width() != builtWidth_ && !logic_->state.formItems.isEmpty()) buildFormItems();
}

// The factory makes a new page, and so a new logic, for each opening; the page has no parent yet
// when it is handed over.
void installAiWriterEntryPage() {
  setRoutePage(QStringLiteral("/toolEntry"), [](const RouteArgs& args) -> Page* { return new AiWriterEntryPage(args); });
}

namespace {

// The initialiser runs for its side effect: it registers the route during static initialisation,
// without a call from elsewhere. The constant itself carries no information.
const bool kToolEntryInstalled = [] {
  installAiWriterEntryPage();
  return true;
}();

}  // namespace
