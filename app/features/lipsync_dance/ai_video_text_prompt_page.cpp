/*
 * Shows a tool's form, the reason it failed to load or the answer, in a scrolling column above a
 * bar of buttons. The constructor makes the fixed widgets once; render then shows or hides them
 * from the controller's state, on its updates and on changes of four observed flags. The field
 * controls are remade only when the form's version differs from the one last built. What the user
 * enters goes into value objects shared with the controller, so the controls can be deleted and
 * rebuilt without losing it.
 */
#include "app/features/lipsync_dance/ai_video_text_prompt_page.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/core/haptic.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/ai_video_text_prompt_logic.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_logic.h"
#include "app/shell/dex_logic.h"
#include "app/shell/keyboard_hook.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/tool_form_fields.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "app/widgets/text/text_magnifier.h"
#include "app/widgets/text/writer_answer_view.h"

namespace {

// Design units.
constexpr double kPromptButtonHeight = 88;
constexpr double kPromptButtonFont = 30;
constexpr double kPromptBarHeight = 130;
constexpr double kPromptAnswerMinHeight = 200;
constexpr double kPromptTailSpace = 180;
constexpr double kPromptTipFont = 24;
constexpr double kPromptFailureTop = 120;
constexpr double kPromptFailureFont = 28;
constexpr double kPromptDisabledOpacity = 0.6;
constexpr double kPromptKeyboardBar = 56;  // logical pixels above the safe area
constexpr ColorPair kPromptMuted{argb(0xFF999999), argb(0xFF8A8A8A)};

// A rounded button of the bottom bar: filled with the accent colour, or outlined; an optional
// built-in picture before the text.
class PromptBarButton : public QAbstractButton {
 public:
  PromptBarButton(const QString& text, bool filled, QString picture = QString())
      : filled_(filled), picture_(std::move(picture)) {
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(suPx(kPromptButtonHeight));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so that the one-pixel outline falls on whole pixels and is not
    // cut at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    if (filled_) {
      p.fillPath(path, kPrimaryColor);
      p.setPen(Qt::white);
    } else {
      p.fillPath(path, pickThemeColor(colorCard));
      // This pen also draws the text below, so an outlined button has text in the accent colour
      // and a filled one in white.
      p.setPen(QPen(kPrimaryColor, 1));
      p.drawPath(path);
    }
    const QFont f = pixelFont(sp(kPromptButtonFont), QFont::DemiBold);
    p.setFont(f);
    if (picture_.isEmpty()) {
      p.drawText(rect(), Qt::AlignCenter, text());
      return;
    }
    const QFontMetricsF m(f);
    const int side = int(m.height());
    const int gap = suPx(10);
    // Centres picture, gap and text as one group: at width 300 with a picture of 40, a gap of 10
    // and a text of 100, left is 75 and the text starts at 125.
    const int left = int((width() - side - gap - m.horizontalAdvance(text())) / 2);
    p.drawPixmap(left, (height() - side) / 2, builtinPicture(picture_, QSize(side, side)));
    p.drawText(QRect(left + side + gap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  }

 private:
  bool filled_;
  QString picture_;
};

// The opacity effect is made on the first call and reused, since render comes here at each pass.
void promptSetEnabledLook(QAbstractButton* b, bool on) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(b->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(b);
    b->setGraphicsEffect(effect);
  }
  effect->setOpacity(on ? 1.0 : kPromptDisabledOpacity);
  b->setEnabled(on);
}

}  // namespace

AiVideoTextPromptPage::AiVideoTextPromptPage(const ModuleInfo& tool, QWidget* parent) : Page(RouteArgs(), parent) {
  // A failure in here is logged and the page is still built, on the spare controller made below.
  try {
    tag_ = promptToolTag(tool.tool_id);
    auto made = std::make_shared<AiVideoTextPromptLogic>();
    // Set before the controller is handed over, because startPage closes the sheet when it finds
    // the id empty.
    made->state.tool.tool_id = tool.tool_id;
    // The controller's callbacks can be called after the page is gone; the guarded pointer is then
    // null and they do nothing.
    QPointer<AiVideoTextPromptPage> self(this);
    auto hook = [self](const std::shared_ptr<AiVideoTextPromptLogic>& l) {
      l->closeSheet = [self](const QVariant& v) {
        if (self) self->closeSheetWith(v);
      };
      l->scrollToEnd = [self] {
        // scroll_ is null until the column below is built, so an early call is ignored.
        if (self && self->scroll_) self->scroll_->verticalScrollBar()->setValue(self->scroll_->verticalScrollBar()->maximum());
      };
    };
    hook(made);
    // A controller still registered belongs to a tab on its way out (a sheet closing while
    // this one opens): a tab built anew starts with an empty form and no answer.
    if (registry().isRegistered<AiVideoTextPromptLogic>(tag_)) registry().remove<AiVideoTextPromptLogic>(tag_);
    logic_ = putLogic(made, tag_);
    if (logic_ != made) {
      // One registered already under this tag: it serves this page.
      logic_->state.tool.tool_id = tool.tool_id;
      hook(logic_);
    }
  } catch (const std::exception& e) {
    log("AiVideoTextPrompt page error ", e.what());
  }
  // Everything below uses logic_ without a test, so there has to be one. This one is not
  // registered and has no tool id.
  if (!logic_) logic_ = std::make_shared<AiVideoTextPromptLogic>();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  scroll_ = new QScrollArea();
  scroll_->setObjectName(QStringLiteral("prompt_tool_scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  // The body follows the viewport's width, so with the horizontal bar off the content wraps
  // instead of running out sideways.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* body = new QWidget();
  lines_ = new QVBoxLayout(body);
  const int side = suRounded(AiVideoTextPromptLogic::kSideInset);
  lines_->setContentsMargins(side, 0, side, 0);
  lines_->setSpacing(suRounded(20));
  form_ = new QWidget();
  form_->setObjectName(QStringLiteral("prompt_tool_form"));
  formLines_ = new QVBoxLayout(form_);
  formLines_->setContentsMargins(0, 0, 0, 0);
  formLines_->setSpacing(0);
  // Form, failure, answer, tip and tail all stay in this column; hidden ones take no room, so
  // render only switches visibility.
  lines_->addWidget(form_);
  // A form that did not load says why instead of leaving the sheet blank.
  failureBox_ = new QWidget();
  failureBox_->setObjectName(QStringLiteral("prompt_tool_failure"));
  auto* failureLines = new QVBoxLayout(failureBox_);
  failureLines->setContentsMargins(0, suRounded(kPromptFailureTop), 0, 0);
  failure_ = new ThemedText(QString(), colorBodyText, sp(kPromptFailureFont), QFont::Normal);
  failure_->setAlignment(Qt::AlignHCenter);
  failureLines->addWidget(failure_);
  lines_->addWidget(failureBox_);
  answer_ = new WriterAnswerView(logic_->state.writer);
  answer_->setObjectName(QStringLiteral("prompt_tool_answer"));
  answer_->setMinimumHeight(suRounded(kPromptAnswerMinHeight));
  lines_->addWidget(answer_);
  tip_ = new ThemedText(tr_("tool_generate_tips_ai"), kPromptMuted, sp(kPromptTipFont), QFont::Normal);
  tip_->setObjectName(QStringLiteral("tool_generate_tips_ai"));
  lines_->addWidget(tip_);
  // Empty room under the content. The keyboard handler makes it taller so that the last field can
  // be scrolled clear of the keyboard.
  tail_ = new QWidget();
  tail_->setObjectName(QStringLiteral("prompt_tool_tail"));
  tail_->setFixedHeight(suRounded(kPromptTailSpace));
  lines_->addWidget(tail_);
  // Takes up the spare height, which keeps short content at the top.
  lines_->addStretch(1);
  scroll_->setWidget(body);
  // setWidget switched the fill on; what lies behind shows through.
  body->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);

  auto* bar = new QWidget();
  bar->setObjectName(QStringLiteral("prompt_tool_bar"));
  bar->setFixedHeight(suRounded(kPromptBarHeight));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(side, 0, side, 0);
  row->setSpacing(suRounded(30));
  stop_ = new PromptBarButton(tr_("chat_stop_stream"), true, QStringLiteral("chat_stop"));
  stop_->setObjectName(QStringLiteral("chat_stop_stream"));
  regenerate_ = new PromptBarButton(tr_("tool_generate_btn_rerew"), false);
  regenerate_->setObjectName(QStringLiteral("tool_generate_btn_rerew"));
  use_ = new PromptBarButton(tr_("tool_generate_btn_use"), true);
  use_->setObjectName(QStringLiteral("tool_generate_btn_use"));
  submit_ = new PromptBarButton(tr_("tool_detail_submit_btn"), true);
  submit_->setObjectName(QStringLiteral("tool_detail_submit_btn"));
  retry_ = new PromptBarButton(tr_("global_toast_btn_retry"), true);
  retry_->setObjectName(QStringLiteral("prompt_tool_retry"));
  // Visible buttons share the row equally and hidden ones give up their place, so a single button
  // fills the bar.
  for (QAbstractButton* b : {stop_, regenerate_, use_, submit_, retry_}) row->addWidget(b, 1);
  column->addWidget(bar);

  connect(stop_, &QAbstractButton::clicked, this, [this] {
    haptic();
    logic_->stopAnswer();
  });
  connect(submit_, &QAbstractButton::clicked, this, [this] {
    unfocusFields();
    logic_->submit();
  });
  connect(regenerate_, &QAbstractButton::clicked, this, [this] {
    unfocusFields();
    // Sends nothing by itself: it drops the answer, and the form returns with its values and the
    // submit button.
    logic_->resetResult();
  });
  connect(use_, &QAbstractButton::clicked, this, [this] { logic_->useAnswer(); });
  connect(retry_, &QAbstractButton::clicked, this, [this] { logic_->retryForm(); });

  AiVideoTextPromptState& s = logic_->state;
  // One action can set several flags and so call render several times in a row, which is why
  // render has to be repeatable without side effects.
  logic_->onUpdate(this, [this] { render(); });
  for (Obs<bool>* o : {&s.generating, &s.streaming, &s.resultShown, &s.submitEnabled})
    o->observe(this, [this] { render(); });

  new KeyboardHook(this, QStringLiteral("AiVideoTextPrompt page"), 0, [this](const KeyboardChange& c) {
    const double k = c.height;
    // keyboardClosed_ lets each direction be logged once, although a moving keyboard reports many
    // heights.
    if (k < lastKeyboardHeight_ && !keyboardClosed_) {
      keyboardClosed_ = true;
      log("AiVideoTextPrompt page ", lastKeyboardHeight_, " ", k, " 键盘收起 1");
    } else if (k > lastKeyboardHeight_ && keyboardClosed_) {
      keyboardClosed_ = false;
      log("AiVideoTextPrompt page ", lastKeyboardHeight_, " ", k, " 键盘打开 2");
    }
    // The desktop has no bottom safe area.
    keyboardOverlap_ = std::max(0.0, k - kPromptKeyboardBar);
    // Stored after the comparisons above, which need the previous height.
    lastKeyboardHeight_ = k;
    tail_->setFixedHeight(int(std::lround(keyboardOverlap_)) + suRounded(kPromptTailSpace));
  });
  // Comes after all the widgets exist, since render and renderBar touch nearly all of them without
  // a test.
  render();
  log("AiVideoTextPrompt page ", json::compactText(s.tool.toJson()));
}

// Has to run here, while the page's own members still exist.
AiVideoTextPromptPage::~AiVideoTextPromptPage() { dispose(); }

int AiVideoTextPromptPage::formBlockCount() const { return formLines_->count(); }

// isVisible is also false while a parent is hidden, so the text is empty until the page itself is
// on screen.
QString AiVideoTextPromptPage::failureText() const { return failureBox_->isVisible() ? failure_->text() : QString(); }

void AiVideoTextPromptPage::closeSheetWith(const QVariant& result) {
  // True means that a sheet was found and closed. Otherwise the result is kept, and onReady closes
  // with it.
  if (MiSheet::close(this, result)) return;
  // Not in the sheet yet (the page is being built): closes once it is shown.
  closePending_ = true;
  pendingResult_ = result;
}

void AiVideoTextPromptPage::onReady() {
  if (closePending_) {
    // Cleared before the close, so that coming back here does not close a second time.
    closePending_ = false;
    MiSheet::close(this, pendingResult_);
  }
}

void AiVideoTextPromptPage::render() {
  const AiVideoTextPromptState& s = logic_->state;
  // Comes first, so that new controls exist before the visibility below is decided.
  if (builtVersion_ != s.formVersion) buildForm();
  // Form and answer exclude each other through resultShown; the failure text appears only in the
  // form's place.
  form_->setVisible(!s.resultShown.get());
  failure_->setText(s.formFailure);
  failureBox_->setVisible(!s.resultShown.get() && !s.formFailure.isEmpty());
  answer_->setVisible(s.resultShown.get());
  // Shown only under a finished answer that has text.
  tip_->setVisible(!s.generating.get() && !s.answer.msg.isEmpty());
  renderBar();
}

// A form ready to fill shows submit, a failed one retry, and a finished answer shows regenerate
// and use. While generating, stop appears only with the first text, so the bar is empty during the
// wait before it.
void AiVideoTextPromptPage::renderBar() {
  const AiVideoTextPromptState& s = logic_->state;
  const bool generating = s.generating.get();
  const bool answered = !generating && !s.answer.msg.isEmpty();
  stop_->setVisible(generating && s.streaming.get());
  regenerate_->setVisible(answered);
  use_->setVisible(answered);
  // An answer outranks a failure, so retry never stands beside regenerate and use.
  const bool failed = !generating && !answered && !s.formFailure.isEmpty();
  submit_->setVisible(!generating && !answered && !failed);
  retry_->setVisible(failed);
  promptSetEnabledLook(submit_, s.submitEnabled.get());
  promptSetEnabledLook(regenerate_, s.submitEnabled.get());
}

void AiVideoTextPromptPage::buildForm() {
  AiVideoTextPromptState& s = logic_->state;
  // Noted before the early return for an empty form, or each render would build again.
  builtVersion_ = s.formVersion;
  // takeAt passes the item to the caller and a layout item does not own its widget, so both are
  // deleted. It returns null once the layout is empty, which ends the loop.
  while (QLayoutItem* item = formLines_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // These lists point to the controls just deleted and must be emptied before unfocusFields walks
  // them again.
  textFields_.clear();
  chipFields_.clear();
  selectFields_.clear();
  if (s.form.isEmpty()) return;
  // Makes sure that each shown item has a value. Existing ones stay, so a rebuild after a resize
  // keeps what was typed.
  logic_->ensureFields();
  const QWidget* win = window();
  builtWidth_ = win ? win->width() : width();
  PromptChipLayout chips;
  try {
    const bool wide = AppLogic::ensureRegistered()->state.isWideLayout;
    std::optional<double> sides;
    // Without a registered DexLogic the widths stay unset, and chipLayout falls back to the narrow
    // width.
    if (auto dex = registry().tryFind<DexLogic>()) sides = dex->state.sideWidth.get() + dex->state.dividerWidth.get();
    chips = AiVideoTextPromptLogic::chipLayout(builtWidth_, wide, sides);
  } catch (const std::exception& e) {
    log("_buildRadio error ", e.what());
    // If the layout cannot be read, the chips get the narrow arrangement and the form still
    // appears.
    chips = AiVideoTextPromptLogic::chipLayout(builtWidth_, false, std::nullopt);
  }
  const bool firstIsText = s.form.first().type == QLatin1String("text");
  std::weak_ptr<AiVideoTextPromptLogic> weak = logic_;
  for (const ToolFormItem& item : s.form) {
    WriterFieldValue* f = logic_->field(item.item_id);
    if (!f) continue;  // a kind the form does not show
    // The handlers below capture this value and not `f`, which points into a list that may move.
    const auto value = f->value;
    QWidget* control = nullptr;
    QWidget* trailing = nullptr;
    if (f->isText) {
      ToolTextFieldOptions o;
      // A form that begins with a text item gives each of its text items 14 lines; otherwise they
      // get 6. An input item has one line.
      o.lines = item.type == QLatin1String("text") ? (firstIsText ? 14 : 6) : 1;
      o.maxLength = item.maxLength();
      o.placeholder = item.placeholder;
      o.pasteButton = true;
      o.onChanged = [weak](const QString& t) {
        log("onChanged ", t);
        if (auto l = weak.lock()) l->checkSubmitEnabled();
      };
      o.onClear = [weak] {
        if (auto l = weak.lock()) l->checkSubmitEnabled();
      };
      o.onPaste = o.onClear;
      auto* field = new ToolTextField(value, o);
      // A field has either a single-line or a multi-line editor; the magnifier goes on the one
      // that exists.
      installTextMagnifier(field->lineEdit() ? static_cast<QWidget*>(field->lineEdit()) : field->textEdit());
      QAbstractButton* tryButton = buildFormTryButton();
      // Cut to the field's limit, so that with a limit of 10 a default of 25 characters fills in
      // its first 10.
      const QString example = item.default_value.left(item.maxLength());
      // With the field as context, the connection ends when the field is deleted. The submit check
      // is called here because the value is set by code.
      connect(tryButton, &QAbstractButton::clicked, field, [weak, value, example] {
        value->set(example);
        if (auto l = weak.lock()) l->checkSubmitEnabled();
      });
      trailing = tryButton;
      textFields_.append(field);
      control = field;
    } else if (item.type == QLatin1String("radio")) {
      auto* field = new ToolChoiceChips(
          value, item.options, chips.width,
          [weak, value](const QString& label, const QString& v) {
            haptic();
            log("controll.value ", value->get(), " k ", label, ", v ", v);
            // Set before the check below, which reads it.
            value->set(v);
            if (auto l = weak.lock()) l->checkSubmitEnabled();
          },
          nullptr, chips.gap);
      chipFields_.append(field);
      control = field;
    } else {
      // Items without a value were skipped above, so only the select kind is left here.
      auto* field = new ToolSelectField(value, item.options, [weak, value](const QString& v) {
        value->set(v);
        if (auto l = weak.lock()) l->checkSubmitEnabled();
      });
      selectFields_.append(field);
      control = field;
    }
    formLines_->addWidget(buildLabelledField(item.name, control, trailing));
  }
}

void AiVideoTextPromptPage::unfocusFields() {
  for (ToolTextField* f : textFields_) f->unfocus();
}

// A press that reaches the page itself takes the focus out of the text fields.
void AiVideoTextPromptPage::mousePressEvent(QMouseEvent* event) {
  unfocusFields();
  Page::mousePressEvent(event);
}

void AiVideoTextPromptPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  // The chips are sized by the window's width.
  const QWidget* win = window();
  // Only chips depend on the width, so a form without them is not rebuilt. buildForm stores the
  // new width, so further resizes at that width stop here.
  if (win && win->width() != builtWidth_ && !chipFields_.isEmpty()) {
    // formVersion only counts up, so -1 makes render build the form again.
    builtVersion_ = -1;
    render();
  }
}
