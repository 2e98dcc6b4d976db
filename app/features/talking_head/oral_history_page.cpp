/*
 * Shows the dubbing history and keeps it in step with its logic and its player. The constructor
 * builds the fixed parts once: title bar, tip line and refresh list. After that there are two ways
 * to redraw: an update of the logic runs render(), which deletes and rebuilds the rows, while a
 * playback change runs renderTiles(), which only refreshes the tiles in place. The list callbacks
 * and delete actions reach the logic through weak pointers, and choose() hands the picked audio to
 * the router.
 */
#include "app/features/talking_head/oral_history_page.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/core/hex_color.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/dubbing_audio_tile.h"
#include "app/features/talking_head/oral_history_logic.h"
#include "app/features/talking_head/sheet_parts.h"
#include "app/features/talking_head/voice_playback.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/swipe_delete_row.h"

namespace {

constexpr double kHistorySideUnits = 30;
constexpr ColorPair kHistoryPageFill{argb(0xFFF5F6FA), argb(0xFF121212)};
constexpr ColorPair kHistoryCardFill{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
constexpr QColor kHistoryTipGrey(136, 136, 136);
constexpr QColor kHistoryDeleteRed(0xF5, 0x42, 0x2A);

void fillHistory(QWidget* w, ColorPair c) {
  fillWithThemeColour(w, c);
}

// A card: the tile on the card colour, rounded; the chosen one framed blue with its badge.
class HistoryCard : public QWidget {
 public:
  // The chosen look is fixed for the card's life; render() builds new cards when the state
  // changes.
  HistoryCard(QWidget* tile, bool chosen) : chosen_(chosen) {
    setObjectName(chosen ? QStringLiteral("oral_history_selected") : QStringLiteral("oral_history_card"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(tile);
    // The corners outside the rounded fill are not painted here, so Qt must still draw what lies
    // behind the card.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
  }
  bool isChosen() const { return chosen_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = su(20);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kHistoryCardFill));
    p.drawRoundedRect(r, radius, radius);
    if (!chosen_) return;
    p.setPen(QPen(kPrimaryColor, std::max(2.0, su(4))));
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path. Moving the path in by su(2), half of the su(4) pen, keeps
    // the frame on the card.
    p.drawRoundedRect(r.adjusted(su(2), su(2), -su(2), -su(2)), radius, radius);
    // The badge: a blue corner with a check mark.
    const double b = su(56);
    // The path runs along the top edge, bends round with the card's radius, goes down to b on the
    // right edge and closes with a slanted line, so the badge follows the card's rounded corner.
    QPainterPath corner;
    corner.moveTo(r.right() - b, r.top());
    corner.lineTo(r.right() - radius, r.top());
    corner.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
    corner.lineTo(r.right(), r.top() + b);
    corner.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kPrimaryColor);
    p.drawPath(corner);
    sheetart::check(p, QRectF(r.right() - b * 0.55, r.top() + b * 0.08, b * 0.45, b * 0.45), Qt::white);
  }

 private:
  bool chosen_;
};

}  // namespace

OralHistoryPage::OralHistoryPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  setObjectName(QStringLiteral("oral_history_page"));
  logic_ = putLogic(std::make_shared<OralHistoryLogic>());
  playback_ = std::make_unique<VoicePlayback>([this] { renderTiles(); });
  players().add([this] { playback_->close(); });
  fillHistory(this, kHistoryPageFill);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildAppBar({.title = tr_("aivideo_oral_history")}));
  tips_ = new QLabel;
  tips_->setObjectName(QStringLiteral("oral_history_tips"));
  // renderTips() writes coloured spans, so the label must read its text as HTML.
  tips_->setTextFormat(Qt::RichText);
  tips_->setWordWrap(true);
  tips_->setFont(pixelFont(sp(24)));
  const int side = suRounded(kHistorySideUnits);
  tips_->setContentsMargins(side, suRounded(12), side, suRounded(12));
  tips_->installEventFilter(this);
  column->addWidget(tips_);
  list_ = new RefreshList();
  list_->setObjectName(QStringLiteral("oral_history_list"));
  // The controller is made in the logic's constructor, so it exists here. The logic ends its loads
  // on this same object, which is how the list learns of the result.
  list_->setController(logic_->state.refresher);
  // The list's callbacks must not keep the logic alive; once it is gone they return an empty task.
  std::weak_ptr<OralHistoryLogic> weak = logic_;
  list_->onRefresh([weak]() -> Task<> {
    if (auto l = weak.lock()) return l->refreshList();
    return Task<>();
  });
  list_->onLoadMore([weak]() -> Task<> {
    if (auto l = weak.lock()) return l->loadMore();
    return Task<>();
  });
  list_->onScrolled(this, [] { SwipeDeleteRow::closeOpenRow(); });
  content_ = new QWidget();
  content_->installEventFilter(this);
  rowsBox_ = new QVBoxLayout(content_);
  rowsBox_->setContentsMargins(side, suRounded(10), side, suRounded(30));
  rowsBox_->setSpacing(suRounded(20));
  list_->setContent(content_);
  column->addWidget(list_, 1);
  logic_->onUpdate(this, [this] { render(); });
  // Draws the state as it stands now; later redraws come through onUpdate().
  render();
}

// dispose() is called here because the members of this class still exist; in the base destructor
// they would already be gone.
OralHistoryPage::~OralHistoryPage() { dispose(); }

bool OralHistoryPage::eventFilter(QObject* watched, QEvent* event) {
  // A press beside the cards closes an open one.
  if ((watched == content_ || watched == tips_) && event->type() == QEvent::MouseButtonPress)
    SwipeDeleteRow::closeOpenRow();
  return Page::eventFilter(watched, event);
}

// Only the first choice goes back. A quick second tap would otherwise ask the router to go back
// once more, past this page.
void OralHistoryPage::choose(const DubbingAudio& audio) {
  if (chosen_) return;
  chosen_ = true;
  if (Router* router = installedRouter()) router->back(QVariant::fromValue(audio));
}

void OralHistoryPage::renderTips() {
  const ListTips& t = logic_->state.tips;
  tips_->setVisible(!t.content.isEmpty());
  if (t.content.isEmpty()) return;
  // Back-end texts: escaped, the value in its own colour (grey when that is no colour).
  const QColor valueColor = tryHexToColor(t.value_color).value_or(kHistoryTipGrey);
  QString html;
  // Splitting at '#' isolates the placeholder. "Kept for #value# days" gives "Kept for ", "value"
  // and " days"; the middle piece is replaced by t.value in its own colour, the others stay grey.
  for (const QString& piece : t.content.split(QLatin1Char('#'))) {
    const bool value = piece == QLatin1String("value");
    const QColor c = value ? valueColor : kHistoryTipGrey;
    html += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(c.name(), (value ? t.value : piece).toHtmlEscaped());
  }
  tips_->setText(html);
}

void OralHistoryPage::render() {
  renderTips();
  // Must come before the deletion below, while an open row still exists.
  SwipeDeleteRow::closeOpenRow();
  // takeAt() hands over the layout item but does not delete its widget, so both are deleted. The
  // closing stretch has no widget, and deleting null does nothing.
  while (QLayoutItem* item = rowsBox_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The pointers below refer to widgets just deleted, so they are cleared before anything can read
  // them.
  empty_ = nullptr;
  selectedCard_ = nullptr;
  tiles_.clear();
  rows_.clear();
  const OralHistoryState& s = logic_->state;
  if (s.list.isEmpty()) {
    // loading is cleared by the first answer, failed or not, so the text differs before and after
    // it.
    empty_ = new EmptyView(tr_(s.loading ? "global_empty_title" : "global_empty_oral_title"));
    rowsBox_->addWidget(empty_);
  }
  const QString selectedId = s.selected ? s.selected->audio_id : QString();
  std::weak_ptr<OralHistoryLogic> weak = logic_;
  for (const DubbingAudio& audio : s.list) {
    DubbingAudioTile::Callbacks cb;
    cb.onPlay = [this](const DubbingAudio& a) { playback_->playAudio(a); };
    cb.onChoose = [this](const DubbingAudio& a) { choose(a); };
    auto* tile = new DubbingAudioTile(audio, false, cb);
    tile->setSelectedId(selectedId);
    // A new tile takes over the player's current clip and status, so a delete or a load-more does
    // not lose the mark of a clip that is playing.
    tile->set(audio, playback_->loadedId(), playback_->status());
    tiles_.append(tile);
    // Without the empty test, an audio without an id would match the empty selectedId and be
    // framed although nothing is chosen.
    const bool chosen = !selectedId.isEmpty() && audio.audio_id == selectedId;
    auto* card = new HistoryCard(tile, chosen);
    if (chosen) {
      selectedCard_ = card;
      rowsBox_->addWidget(card);
      // Keeps rows_ and tiles_ the same length, so that rows_[i] belongs to tiles_[i].
      rows_.append(nullptr);
      continue;
    }
    // Both actions hold their own copy of the audio, since the list entry it came from may be
    // moved or removed before the tap.
    auto* row = new SwipeDeleteRow(
        card, kDeleteFraction, [this, audio] { choose(audio); },
        [this, weak, audio] {
          // After the click: the removal rebuilds the list, this row too.
          QMetaObject::invokeMethod(
              this,
              [weak, audio] {
                if (auto l = weak.lock()) l->deleteAudio(audio);
              },
              Qt::QueuedConnection);
        });
    row->setObjectName(QStringLiteral("oral_history_row"));
    row->setActionColor(kHistoryDeleteRed);
    rowsBox_->addWidget(row);
    rows_.append(row);
  }
  rowsBox_->addStretch(1);
  content_->adjustSize();
}

// Each tile gets its own audio again with the player's present state. No row is rebuilt, so one
// that is slid open stays open when playback starts or stops.
void OralHistoryPage::renderTiles() {
  for (DubbingAudioTile* tile : tiles_) tile->set(tile->audio(), playback_->loadedId(), playback_->status());
}

void installOralHistoryPage() {
  setRoutePage(QStringLiteral("/aiVideoOralHistory"), [](const RouteArgs& args) -> Page* { return new OralHistoryPage(args); });
}

namespace {
// Initializing this constant registers the route during static initialization, without a call from
// elsewhere.
const bool kOralHistoryInstalled = [] {
  installOralHistoryPage();
  return true;
}();
}  // namespace
