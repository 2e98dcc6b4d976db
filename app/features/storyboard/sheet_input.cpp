/*
 * Edits one text with a length counter and an action button, and lets the caller answer the action
 * later. An edit goes from the text box into segment_ and the observable editor_->text, whose
 * observer refreshes the button's enabled state and the counter. submit() hands out the text with
 * two callbacks: one closes the sheet, the other brings flagged words into updateWords(), which
 * reports them and has the box split its text again.
 */
#include "app/features/storyboard/sheet_input.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/units.h"
#include "app/features/storyboard/ai_video_cut_page.h"
#include "app/paint/colors.h"
#include "app/state/ai_video_cut_state.h"
#include "app/widgets/dialogs/replace_check_dialog.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

constexpr ColorPair kSheetInputBorder{argb(0xFFEEEEEE), argb(0xFF3D3D3D)};
constexpr ColorPair kSheetInputGrey{argb(0xFF999999), argb(0xFF8E8E93)};

// The rounded, bordered box round the text and its counter.
class SheetInputFrame : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = std::max(1.0, su(2));
    p.setPen(QPen(pickThemeColor(kSheetInputBorder), bw));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), su(16), su(16));
  }
};

}  // namespace

SheetInput::SheetInput(QString text, std::optional<int> maxLength, QString buttonTitle,
                       std::optional<CreditsConfig> creditsConfig, SubmitFn onSubmit, QWidget* parent)
    : QWidget(parent),
      credits_(creditsConfig.value_or(CreditsConfig())),
      buttonTitle_(std::move(buttonTitle)),
      onSubmit_(std::move(onSubmit)),
      editor_(std::make_unique<SegmentEditor>()) {
  setObjectName(QStringLiteral("sheet_input"));
  // The observer on editor_->text is registered only near the end of the constructor, so the
  // starting text, its length and the enabled state are set by hand here. An empty starting text
  // leaves the action disabled.
  segment_.text = text;
  segment_.cur_length = text.size();
  segment_.max_length = maxLength.value_or(kDefaultMaxLength);
  editor_->text.set(text);
  enabled_.set(!text.isEmpty());

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* frame = new SheetInputFrame(this);
  frame->setObjectName(QStringLiteral("sheet_input_frame"));
  auto* inner = new QVBoxLayout(frame);
  const int pad = suRounded(24);
  inner->setContentsMargins(pad, pad, pad, pad);
  inner->setSpacing(suRounded(16));
  auto* area = new QScrollArea(frame);
  area->setObjectName(QStringLiteral("sheet_input_area"));
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Text taller than 220 units scrolls inside the frame, so a long text does not push the button
  // further down.
  area->setMaximumHeight(suRounded(220));
  area->viewport()->setAutoFillBackground(false);
  box_ = new CutTextBox(*editor_, segment_.max_length);
  box_->setObjectName(QStringLiteral("sheet_input_text"));
  area->setWidget(box_);
  inner->addWidget(area);
  counter_ = new QLabel(frame);
  counter_->setObjectName(QStringLiteral("sheet_input_counter"));
  QFont cf = counter_->font();
  // A pixel size has to be above zero, so the rounded value is held at 1 or more on very small
  // scales.
  cf.setPixelSize(std::max(1, int(std::lround(sp(26)))));
  counter_->setFont(cf);
  followThemeColour(counter_, QPalette::WindowText, kSheetInputGrey);
  counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  inner->addWidget(counter_);
  column->addWidget(frame);
  column->addSpacing(suRounded(30));

  CreateButtonOptions options;
  options.enabled = &enabled_;
  options.paddingLeft = options.paddingTop = options.paddingRight = options.paddingBottom = 0.0;
  // A free action is judged by its original price: with credits_free set, credits 0 and
  // orig_credits 20, the cost is 20 and the tips are shown. With both at 0 they are left out.
  const double cost = credits_.credits_free ? credits_.orig_credits : credits_.credits;
  options.showTips = cost > 0;
  button_ = new CreateButton(this, buttonTitle_, [this] { submit(); }, options);
  button_->setObjectName(QStringLiteral("sheet_input_button"));
  button_->setCredits(credits_);
  column->addWidget(button_);

  box_->onTapped = [this] { box_->startEditing(); };
  box_->onDone = [this] { box_->dropFocus(); };
  // submit() sends segment_.text, while the counter, the enabled state and textValue() go by
  // editor_->text, so each edit has to reach both.
  box_->onEdited = [this](const QString& t) {
    segment_.text = t;
    editor_->text.set(t);
  };
  editor_->text.observe(this, [this] {
    enabled_.set(!editor_->text.get().isEmpty());
    render();
  });
  editor_->editing.observe(this, [this] { log("SheetInput focus ", editor_->editing.get()); });
  box_->setModel(segment_.text, [this](const QString& t) { return textSplite(t); });
  render();
}

// Defined here because the header only forward-declares SegmentEditor, and the unique_ptr needs
// the complete type to delete it.
SheetInput::~SheetInput() = default;

const QString& SheetInput::textValue() const { return editor_->text.get(); }

bool SheetInput::editing() const { return editor_->editing.get(); }

QList<TextSplitPart> SheetInput::textSplite(const QString& text) {
  log("SheetInput textSplite ", words_.join(QLatin1Char(',')), " ", text);
  // Longer words move ahead of shorter ones they may contain: {"ab", "abcd"} becomes {"abcd",
  // "ab"}, and words of equal length keep their order. The sort changes words_ itself, so words()
  // returns the new order afterwards.
  std::stable_sort(words_.begin(), words_.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  // The leading :: is needed, since inside the class the plain name finds the member, which takes
  // one argument.
  return ::textSplite(text, words_, QStringLiteral("SheetInput RegExp "));
}

void SheetInput::updateWords(const QStringList& words) {
  log("SheetInput updateWords ", words.join(QLatin1Char(',')));
  // The words are stored before the split below, because textSplite() reads words_ and not the
  // argument.
  words_ = words;
  int count = flaggedCount(textSplite(textValue()));
  // When no flagged place is found in the current text, the number of words stands in: two words
  // with no match report 2.
  if (count == 0) count = int(words_.size());
  showReplaceCheckDialog(count);
  box_->setModel(segment_.text, [this](const QString& t) { return textSplite(t); });
  render();
}

void SheetInput::submit() {
  // Editing ends before the text is handed over, and this happens even when there is no submit
  // callback.
  box_->dropFocus();
  editor_->editing.set(false);
  if (!onSubmit_) return;
  // The caller may keep both callbacks and answer after the sheet is gone. The QPointer is null by
  // then, so a late answer does nothing.
  QPointer<SheetInput> self(this);
  onSubmit_(
      segment_.text,
      [self] {
        if (self) MiSheet::close(self);
      },
      [self](const QStringList& words) {
        if (self) self->updateWords(words);
      });
}

void SheetInput::render() {
  counter_->setText(QString::number(textValue().size()) + QLatin1Char('/') + QString::number(segment_.max_length));
}

// The header's moc output, compiled with this file rather than in a file of its own.
#include "moc_sheet_input.cpp"
