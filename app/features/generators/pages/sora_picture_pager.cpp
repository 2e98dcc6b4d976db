/*
 * Shows picture slots in a two-page pager: page 0 has one slot, page 1 a pair with a swap button
 * between. The pager calls a builder for each page, so the box and button pointers stay null until
 * their page is built. Each slot is bound to a picture and download flag in the shared
 * SoraPictureSlots, which must outlive this widget. Taps change nothing here: they go out through
 * the actions with a slot and index, and the new state comes back through the bound values.
 */
#include "app/features/generators/pages/sora_picture_pager.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/core/haptic.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/generators/pages/sora_form_sections.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/state/shell_state.h"
#include "app/widgets/lists/code_pager.h"

namespace {

constexpr ColorPair kSlotsNoteGrey{argb(0xFF999999), argb(0xFF888888)};
constexpr double kPairSlotHeightUnits = 400;

// The swap mark turned a quarter.
class SlotsSwapButton : public QAbstractButton {
 public:
  SlotsSwapButton() {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(suRounded(60), suRounded(60));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int s = suRounded(44);
    // The origin moves to the button's centre before the turn, so the mark spins in place and
    // drawing from -s/2 centres it.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(90);
    p.drawPixmap(-s / 2, -s / 2, builtinPicture(picture::swapPictures, QSize(s, s), pickThemeColor(kSlotsNoteGrey)));
  }
};

// Made without a parent; the layout that receives the label gives it one.
QLabel* slotsNote(const QString& text, Qt::Alignment align) {
  auto* l = new QLabel(text);
  l->setFont(pixelFont(sp(24)));
  l->setAlignment(align);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color:%1;").arg(pickThemeColor(kSlotsNoteGrey).name()));
  return l;
}

}  // namespace

SoraPicturePager::SoraPicturePager(SoraPictureSlots& pics, std::shared_ptr<PageController> pages,
                                   SoraPicturePagerActions actions, QWidget* parent)
    : QWidget(parent), pics_(pics), actions_(std::move(actions)) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  pager_ = new CodePager(std::move(pages), 2, [this](int i) { return i == 0 ? buildSinglePage() : buildPairPage(); });
  // 400 + 140 = 540 units: the pair's slots take 400, and the rest holds their titles, the spacing
  // and the note.
  pager_->setFixedHeight(suRounded(kPairSlotHeightUnits + 140));
  col->addWidget(pager_);
}

SoraPictureBox* SoraPicturePager::box(SoraSlot slot) const {
  return slot == SoraSlot::single ? single_ : slot == SoraSlot::left ? left_ : right_;
}

QWidget* SoraPicturePager::buildSinglePage() {
  auto* page = new QWidget;
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(suRounded(45), 0, suRounded(45), 0);
  // Both callbacks test the action first, because calling an empty std::function throws.
  single_ = new SoraPictureBox(
      pics_.single, pics_.singleDownloading, tr_("aivideo_image_ai_video_upload_desc"),
      [this] { if (actions_.pick) actions_.pick(SoraSlot::single, 1); },
      [this] { if (actions_.remove) actions_.remove(SoraSlot::single, 1); });
  row->addWidget(single_, 0, Qt::AlignTop);
  return page;
}

QWidget* SoraPicturePager::buildPairPage() {
  auto* page = new QWidget;
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(suRounded(45), 0, suRounded(45), 0);
  col->setSpacing(suRounded(16));
  auto* row = new QHBoxLayout;
  row->setSpacing(suRounded(10));
  // Slot and index are captured by value since the taps come long after this function has
  // returned.
  auto slotColumn = [this](SoraSlot slot, int index, const char* titleKey) {
    auto* box = new SoraPictureBox(
        pics_.picture(slot), pics_.downloading(slot), QString(),
        [this, slot, index] { if (actions_.pick) actions_.pick(slot, index); },
        [this, slot, index] { if (actions_.remove) actions_.remove(slot, index); });
    box->setFixedHeight(suRounded(kPairSlotHeightUnits));
    auto* c = new QVBoxLayout;
    c->setSpacing(suRounded(12));
    c->addWidget(box);
    c->addWidget(slotsNote(tr_(titleKey), Qt::AlignHCenter));
    return std::make_pair(box, c);
  };
  auto [left, leftColumn] = slotColumn(SoraSlot::left, 1, actions_.leftTitleKey);
  auto [right, rightColumn] = slotColumn(SoraSlot::right, 2, actions_.rightTitleKey);
  left_ = left;
  right_ = right;
  swap_ = new SlotsSwapButton;
  QObject::connect(swap_, &QAbstractButton::clicked, this, [this] {
    haptic();
    if (actions_.swap) actions_.swap();
  });
  // Both columns stretch equally around the fixed button: a 660-unit row leaves (660 - 60 - 2 x
  // 10) / 2 = 290 units for each.
  row->addLayout(leftColumn, 1);
  row->addWidget(swap_, 0, Qt::AlignVCenter);
  row->addLayout(rightColumn, 1);
  col->addLayout(row);
  if (actions_.pairNote) col->addWidget(slotsNote(tr_("aivideo_image_ai_video_upload_two_instro"), Qt::AlignLeft));
  // Takes the leftover height, so the slots stay at the top with or without the note.
  col->addStretch(1);
  return page;
}
