/*
 * Builds the tool search page once and from then on only adjusts it to the logic's state. Typing,
 * the chips, the buttons and the list's pull-up call the logic; its update() and the two observed
 * values come back into render(), which sets the field, the chips, the visible body and the grid.
 * render() may run at any moment and many times over, so it compares with what is already shown
 * (shownHistory_, shownHot_, shownResults_) before it rebuilds anything. The route registers
 * itself at the end of the file.
 */
#include "app/features/tools/ai_writer_search_page.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/tools/ai_writer_search_logic.h"
#include "app/features/tools/tool_card.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/themed_picture_button.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/layout/flow_layout.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"

namespace {

// Design units.
constexpr double kTopBarHeight = 112;
constexpr double kBoxHeight = 72;
constexpr double kBoxIcon = 34;
constexpr double kBoxPadding = 26;
constexpr double kFieldFont = 28;
constexpr double kClearSize = 34;
constexpr double kSectionTop = 36;
constexpr double kSectionTitle = 30;
constexpr double kChipHeight = 60;
constexpr double kChipPadding = 28;
constexpr double kChipFont = 26;
constexpr double kChipGap = 20;
constexpr double kTrashSize = 36;
constexpr double kEmptyPicture = 240;
constexpr double kEmptyTop = 200;
constexpr ColorPair kBoxFill{argb(0xFFF3F5F9), argb(0xFF1F1F1F)};
constexpr ColorPair kChipFill{argb(0xFFF3F5F9), argb(0xFF262626)};
constexpr ColorPair kMutedColor{argb(0xFF999999), argb(0xFF8A8A8A)};
constexpr ColorPair kClearFill{argb(0xFFC4C8D0), argb(0xFF555555)};

// A word of the history or of the hot words: one line, cut with an ellipsis.
class WordChip : public QAbstractButton {
 public:
  explicit WordChip(const QString& word) {
    setText(word);
    setAccessibleName(word);
    setCursor(Qt::PointingHandCursor);
  }
  // The cap applies to the whole chip: of the 300 design units, 2 * 28 go to the padding and 244
  // are left for the text. Rounding up keeps a short word from losing a fraction of a pixel and
  // being cut.
  QSize sizeHint() const override {
    const QFontMetricsF m(chipFont());
    const double room = su(AiWriterSearchPage::kChipMaxWidth) - 2 * su(kChipPadding);
    const double textWidth = std::min(room, m.horizontalAdvance(text()));
    return QSize(int(std::ceil(textWidth + 2 * su(kChipPadding))), suPx(kChipHeight));
  }
  // Measured against the width the layout really gave the chip, which may differ from sizeHint().
  QString shownText() const {
    return QFontMetricsF(chipFont()).elidedText(text(), Qt::ElideRight, width() - 2 * su(kChipPadding));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(path, pickThemeColor(kChipFill));
    p.setFont(chipFont());
    p.setPen(pickThemeColor(colorBodyText));
    p.drawText(QRectF(rect()).adjusted(su(kChipPadding), 0, -su(kChipPadding), 0),
               Qt::AlignCenter, shownText());
  }
 private:
  static QFont chipFont() { return pixelFont(sp(kChipFont)); }
};

// A picture button (the trash of the history, the clear button of the field), reached by the
// keyboard as the field is.
ThemedPictureButton* pictureButton(const QString& purpose, double size, ColorPair tint,
                                   std::optional<ColorPair> disc = std::nullopt) {
  auto* b = new ThemedPictureButton(purpose, tint);
  b->setPreferredSize(QSize(suPx(size), suPx(size)));
  b->setDisc(disc);
  b->setFocusPolicy(Qt::StrongFocus);
  return b;
}

// The rounded search box behind the picture, the field and the clear button.
class SearchBox : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(path, pickThemeColor(kBoxFill));
    const double icon = su(kBoxIcon);
    // At a small scale the size could round to 0; at least one pixel is asked for.
    const int side = std::max(1, int(std::lround(icon)));
    p.drawPixmap(QPointF(su(kBoxPadding), (height() - icon) / 2),
                 builtinPicture(QStringLiteral("search"), QSize(side, side), pickThemeColor(kMutedColor)));
  }
};

// The empty-search picture (light or dark by the theme) with its title.
class EmptySearchView : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The height keeps the picture's 240 to 200 shape. In design units the picture ends at 200 +
    // 200 = 400 from the top, and the title starts 24 below that.
    const double w = su(kEmptyPicture), h = w * 200 / 240;
    const QSize size(std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h))));
    const double left = (width() - w) / 2, top = su(kEmptyTop);
    p.drawPixmap(QPointF(left, top),
                 builtinPicture(isDarkTheme() ? QStringLiteral("empty_search_dark") : QStringLiteral("empty_search_light"), size));
    p.setFont(pixelFont(sp(28)));
    p.setPen(pickThemeColor(kMutedColor));
    p.drawText(QRectF(0, top + h + su(24), width(), su(50)), Qt::AlignHCenter | Qt::AlignTop,
               tr_("global_empty_search_title"));
  }
};

// The row's layout takes `atEnd` over as a child of the row, so it is deleted with it. Null gives
// a header without a button.
QWidget* sectionHeader(const QString& title, QWidget* atEnd) {
  auto* row = new QWidget();
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(suRounded(AiWriterSearchPage::kSideInset), suRounded(kSectionTop),
                             suRounded(AiWriterSearchPage::kSideInset), suRounded(16));
  layout->addWidget(new ThemedText(title, colorBodyText, sp(kSectionTitle), QFont::DemiBold), 0,
                    Qt::AlignLeft | Qt::AlignVCenter);
  layout->addStretch(1);
  if (atEnd) layout->addWidget(atEnd, 0, Qt::AlignRight | Qt::AlignVCenter);
  return row;
}

QWidget* chipBox() {
  auto* box = new QWidget();
  auto* flow = new FlowLayout(suRounded(kChipGap), suRounded(kChipGap), box);
  flow->setContentsMargins(suRounded(AiWriterSearchPage::kSideInset), 0,
                           suRounded(AiWriterSearchPage::kSideInset), 0);
  return box;
}

}  // namespace

AiWriterSearchPage::AiWriterSearchPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  app_ = AppLogic::ensureRegistered();
  logic_ = putLogic(std::make_shared<AiWriterSearchLogic>());
  logic_->onUpdate(this, [this] { render(); });
  logic_->state.keyword.observe(this, [this] { render(); });
  logic_->state.resultsShown.observe(this, [this] { render(); });
  buildUi();
  // Comes after buildUi(), since render() uses the widgets without checking them for null.
  render();
}

AiWriterSearchPage::~AiWriterSearchPage() { dispose(); }

QWidget* AiWriterSearchPage::buildTopBar() {
  auto* bar = new QWidget();
  bar->setFixedHeight(suRounded(kTopBarHeight));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, suRounded(kSideInset), 0);
  row->setSpacing(0);
  back_ = new AppBarBackButton(AppBarIcon::back, 40, [this] { onBack(); });
  row->addWidget(back_);
  auto* box = new SearchBox();
  box->setFixedHeight(suRounded(kBoxHeight));
  auto* inner = new QHBoxLayout(box);
  // SearchBox paints its picture itself, so no layout item holds the place for it. The left margin
  // does: 26 padding + 34 picture + 14 gap = 74 design units. Changing the box's constants moves
  // both together.
  inner->setContentsMargins(suRounded(kBoxPadding + kBoxIcon + 14), 0, suRounded(kBoxPadding - 8), 0);
  field_ = new QLineEdit();
  field_->setObjectName(QStringLiteral("tools_search_field"));
  field_->setFrame(false);
  field_->setPlaceholderText(tr_("tools_search_placeholder"));
  field_->setAttribute(Qt::WA_MacShowFocusRect, false);
  field_->setFont(pixelFont(sp(kFieldFont)));
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  // textChanged also fires when render() sets the text. The circle of field, keyword and render()
  // ends because render() writes the field only when the texts differ.
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& t) { logic_->setKeyword(t); });
  connect(field_, &QLineEdit::returnPressed, this, [this] { logic_->search(field_->text()); });
  inner->addWidget(field_, 1);
  clear_ = pictureButton(QString::fromLatin1(picture::close), kClearSize, colorWhite, kClearFill);
  connect(clear_, &QAbstractButton::clicked, this, [this] { logic_->clearSearch(); });
  inner->addWidget(clear_);
  row->addWidget(box, 1);
  return bar;
}

void AiWriterSearchPage::buildUi() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildTopBar());
  auto* bodyHost = new QWidget();
  body_ = new QStackedLayout(bodyHost);
  column->addWidget(bodyHost, 1);

  suggestions_ = new QWidget();
  auto* sections = new QVBoxLayout(suggestions_);
  sections->setContentsMargins(0, 0, 0, 0);
  sections->setSpacing(0);
  history_ = new QWidget();
  auto* historyColumn = new QVBoxLayout(history_);
  historyColumn->setContentsMargins(0, 0, 0, 0);
  trash_ = pictureButton(QStringLiteral("trash"), kTrashSize, kMutedColor);
  connect(trash_, &QAbstractButton::clicked, this, [this] { logic_->clearSearchWords(); });
  historyColumn->addWidget(sectionHeader(tr_("tools_search_history_title"), trash_));
  historyChips_ = chipBox();
  historyColumn->addWidget(historyChips_);
  sections->addWidget(history_);
  hot_ = new QWidget();
  auto* hotColumn = new QVBoxLayout(hot_);
  hotColumn->setContentsMargins(0, 0, 0, 0);
  hotColumn->addWidget(sectionHeader(tr_("tools_search_hot_title"), nullptr));
  hotChips_ = chipBox();
  hotColumn->addWidget(hotChips_);
  sections->addWidget(hot_);
  // Takes up the spare height, so the sections stay at the top when one of them is hidden or
  // short.
  sections->addStretch(1);
  body_->addWidget(suggestions_);

  results_ = new QWidget();
  auto* resultColumn = new QVBoxLayout(results_);
  resultColumn->setContentsMargins(0, 0, 0, 0);
  empty_ = new EmptySearchView();
  resultColumn->addWidget(empty_);
  list_ = new RefreshList();
  list_->setRefreshEnabled(false);
  // The list and the logic share this controller: the list's footer starts a load, and search()
  // ends it with finishLoad() or failLoad().
  list_->setController(logic_->state.refresher);
  grid_ = new MasonryGrid();
  grid_->setSpacing(su(kColumnGap), su(kRowGap));
  grid_->setPadding(QMarginsF(su(kSideInset), su(kTopInset), su(kSideInset), su(kBottomInset)));
  grid_->setItemHeight([](int, double) { return su(ToolCard::kSlotHeight); });
  // The callbacks below are stored in widgets. A strong pointer in them would keep the logic alive
  // as long as the grid and the list; with a weak one they fall back to an empty tool or an empty
  // task once it is gone.
  std::weak_ptr<AiWriterSearchLogic> weak = logic_;
  grid_->setItemBuilder([weak](int i, QWidget* reused) -> QWidget* {
    auto logic = weak.lock();
    // value() gives a default tool for an index past the end, so a builder call that comes after
    // the results shrank does no harm. The tap handler keeps its own copy of the tool and does not
    // depend on the index later.
    const ToolInfo tool = logic ? logic->state.results.value(i) : ToolInfo();
    return buildToolCard(tool, reused, [tool] { openToolEntry(tool); });
  });
  list_->setContent(grid_);
  list_->onLoadMore([weak]() -> Task<> {
    if (auto logic = weak.lock()) return logic->loadMore();
    return Task<>();
  });
  resultColumn->addWidget(list_);
  body_->addWidget(results_);
}

void AiWriterSearchPage::fillChips(QWidget* box, const QStringList& words, QStringList& shown) {
  // `shown` is the member that remembers what this box holds. render() runs on every keystroke and
  // resize, and without this check each run would rebuild the chips.
  if (words == shown) return;
  shown = words;
  QLayout* flow = box->layout();
  while (QLayoutItem* item = flow->takeAt(0)) {
    // A click on a chip can lead right back here: search() saves the word, which calls update(),
    // render() and this method while the chip is still sending its signal. deleteLater() lets that
    // signal finish first. The layout item is no QObject and takeAt() has handed it over, so it is
    // deleted by hand.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (const QString& word : words) {
    auto* chip = new WordChip(word);
    connect(chip, &QAbstractButton::clicked, this, [this, word] {
      field_->clearFocus();
      logic_->search(word);
    });
    flow->addWidget(chip);
  }
}

void AiWriterSearchPage::render() {
  if (isDisposed()) return;
  const auto& s = logic_->state;
  // Setting the text moves the cursor to the end, so doing it on each render would disturb typing
  // in the middle of a word.
  if (field_->text() != s.keyword.get()) field_->setText(s.keyword.get());
  clear_->setVisible(!s.keyword.get().isEmpty());
  QStringList hot;
  for (const HotSearchWord& w : s.hotWords) hot << w.word;
  fillChips(historyChips_, s.searchWords, shownHistory_);
  fillChips(hotChips_, hot, shownHot_);
  history_->setVisible(!s.searchWords.isEmpty());
  hot_->setVisible(!hot.isEmpty());
  body_->setCurrentWidget(s.resultsShown.get() ? results_ : suggestions_);
  const QWidget* win = window();
  // The window's width counts here, not the page's, as columnsFor() has its limits in window
  // pixels.
  grid_->setColumns(AiWriterSearchLogic::columnsFor(win ? win->width() : width(), app_->state.isWideLayout));
  const int n = int(s.results.size());
  // The first render finds -1 and so sets the grid even for no results. Going from 20 to 30
  // appends 10 and leaves the cards above alone. A new search for a word renders once with its
  // results emptied before the reply comes, so the count goes 20, 0, 30 and the second step sets
  // the grid afresh instead of appending.
  if (n != shownResults_) {
    // A longer list is the next page; anything else is a new search.
    if (shownResults_ > 0 && n > shownResults_) grid_->appendItems(n - shownResults_);
    else grid_->setItemCount(n);
    shownResults_ = n;
  }
  // The two share one column, and exactly one of them is visible.
  empty_->setVisible(n == 0);
  list_->setVisible(n > 0);
}

ToolCard* AiWriterSearchPage::cardAt(int index) const { return dynamic_cast<ToolCard*>(grid_->itemWidget(index)); }

QList<QAbstractButton*> AiWriterSearchPage::historyChips() const {
  return historyChips_->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
}

QList<QAbstractButton*> AiWriterSearchPage::hotChips() const {
  return hotChips_->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
}

void AiWriterSearchPage::onBack() {
  // With a keyword present the first press only clears it and brings the suggestions back; the
  // next one leaves the page.
  if (!logic_->onBack()) return;
  if (Router* router = installedRouter()) router->back();
}

void AiWriterSearchPage::mousePressEvent(QMouseEvent* event) {
  // Presses that no child accepted arrive here, so a tap on a free spot takes the focus from the
  // field.
  field_->clearFocus();
  Page::mousePressEvent(event);
}

void AiWriterSearchPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  // The number of columns depends on the window's width. The chips are left as they are, since
  // their words have not changed.
  render();
}

void AiWriterSearchPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}

void installAiWriterSearchPage() {
  setRoutePage(QStringLiteral("/toolSearch"),
               [](const RouteArgs& args) -> Page* { return new AiWriterSearchPage(args); });
}

namespace {

// Runs while the program's static objects are set up, so the route is known without an explicit
// call. setRoutePage() must therefore work before other files' globals can be relied on. The
// constant itself is only there to make the initialiser run.
const bool kToolSearchInstalled = [] {
  installAiWriterSearchPage();
  return true;
}();

}  // namespace
