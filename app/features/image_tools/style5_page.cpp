/*
 * Draws the page for one image tool and carries its taps to the logic object. The logic owns the
 * state and its update notice runs render(), which refreshes the stage above and the panel below
 * and lays both out. The stage turns the picture list into a row of cards and rebuilds that row
 * when the list, the limit, a picture's size or the strip height changes; upload progress reaches
 * a card directly through its observed entry. Picks run as coroutines that may outlast the page,
 * so they hold the logic by shared pointer and the page by QPointer. The route is registered while
 * the program's static objects are initialised.
 */
#include "app/features/image_tools/style5_page.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/core/app_bar_metrics.h"
#include "app/core/clock.h"
#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/image_tools/model_sheet.h"
#include "app/features/image_tools/prompt_edit_sheet.h"
#include "app/features/image_tools/style5_logic.h"
#include "app/features/image_tools/style5_panel.h"
#include "app/features/image_tools/tool_page_parts.h"
#include "app/media/image_provider.h"
#include "app/media/own_picture.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/failure_mark.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/add_image_tile.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/sheets/media_guide_sheet.h"

namespace {

constexpr double kStyle5StripGap = 30;          // screen units between cards and at the ends
// The shares below are multiplied by the strip's height, not by the page's width, so cards keep
// their proportions when the window changes. A strip 786 high gives a slot 590 wide.
constexpr double kStyle5SlotWidthShare = 590.0 / 786.0;
constexpr double kStyle5EmptyTileWidthShare = 564.0 / 752.0;
// The least box width of a tall picture, so that a very narrow one still leaves room for the badge
// and the two buttons.
constexpr double kStyle5TallBoxShare = 0.45;
constexpr double kStyle5CardRadius = 20;
constexpr double kStyle5HeaderSide = 200;
constexpr double kStyle5BadgeHeight = 40;
constexpr double kStyle5BadgeMargin = 16;
constexpr double kStyle5CardButton = 56;
constexpr double kStyle5CardButtonIcon = 30;
constexpr double kStyle5RingSide = 90;
constexpr int kStyle5NewCardScrollMs = 300;

// A round button on a card: black at 30 % with a white built-in picture.
class Style5CardButton : public QAbstractButton {
 public:
  Style5CardButton(QString purpose, QString name, std::function<void()> onTap, QWidget* parent)
      : QAbstractButton(parent), purpose_(std::move(purpose)) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(name);
    QObject::connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
      if (onTap) onTap();
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(0.3 * 255)));
    p.drawEllipse(QRectF(rect()));
    const int side = suPx(kStyle5CardButtonIcon);
    p.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0), builtinPicture(purpose_, QSize(side, side)));
  }

 private:
  QString purpose_;
};

// What a card shows over its picture: the slot number and, while uploading, the ring, or
// after a failure the message. Taps go through it.
class Style5CardOverlay : public QWidget {
 public:
  Style5CardOverlay(const Style5Picture& entry, int index, QWidget* parent)
      : QWidget(parent), entry_(entry), index_(index) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Read from the entry at paint time, so a plain update() is enough to show new progress or a
    // new message.
    const PickedImage& picture = entry_->get();
    // A running upload hides a message left from an earlier attempt; the ring and the message
    // never show together.
    const bool failed = !picture.uploading && !picture.message.isEmpty();
    if (picture.uploading || failed) p.fillRect(rect(), QColor(0, 0, 0, int(0.45 * 255)));
    QFont f = font();
    // QFont accepts only pixel sizes above zero, hence the floor of 1 for very small scales.
    f.setPixelSize(std::max(1, int(sp(24))));
    p.setFont(f);
    const QFontMetricsF fm(f);
    if (picture.uploading) {
      const double ring = su(kStyle5RingSide), pen = su(8);
      // The ring sits one text line above the middle to leave room for the caption under it.
      const QRectF r((width() - ring) / 2, (height() - ring) / 2 - fm.height(), ring, ring);
      p.setPen(QPen(QColor(0xCC, 0xCC, 0xCC), pen));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(r);
      p.setPen(QPen(kPrimaryColor, pen, Qt::SolidLine, Qt::RoundCap));
      // Qt counts arcs in sixteenths of a degree: 90 * 16 starts at the top and a negative span
      // runs clockwise. Progress 0.25 gives -1440, a quarter turn.
      p.drawArc(r, 90 * 16, -int(std::clamp(picture.progress, 0.0, 1.0) * 360 * 16));
      p.setPen(Qt::white);
      p.drawText(QRectF(0, r.bottom() + su(16), width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                 tr_("aivideo_oral_create_image_uploading"));
    } else if (failed) {
      const int icon = suPx(72);
      // Centres the mark, the gap and two lines of text as one block; the message wraps within
      // those two lines.
      const double top = (height() - icon - su(12) - fm.height() * 2) / 2;
      p.drawPixmap(QPointF((width() - icon) / 2.0, top), failureMark(icon));
      p.setPen(Qt::white);
      p.drawText(QRectF(su(12), top + icon + su(12), width() - su(24), fm.height() * 2),
                 Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, picture.message);
    }
    QFont bf = font();
    bf.setPixelSize(std::max(1, int(sp(24))));
    const QFontMetricsF bm(bf);
    const QString number = QString::number(index_ + 1);
    const double h = su(kStyle5BadgeHeight);
    // At least as wide as it is high, so a short number gets a circle and a longer one stretches
    // it to a pill.
    const QRectF badge(su(kStyle5BadgeMargin), su(kStyle5BadgeMargin), std::max(h, bm.horizontalAdvance(number) + su(20)), h);
    QColor fill = kPrimaryColor;
    fill.setAlphaF(0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(badge, h / 2, h / 2);
    p.setFont(bf);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, number);
  }

 private:
  Style5Picture entry_;
  int index_;
};

}  // namespace

// Splits a card into its box and the picture shown in it. With a strip of 800, a 400 x 800 picture
// has ratio 0.5 and gets a box 400 wide, filled completely. At ratio 0.3 the box stays at 360
// (0.45 * 800) while the picture is 240 x 800. At ratio 2 both are about 600 wide and the picture
// about 300 high.
Style5CardSize style5CardSize(int imageWidth, int imageHeight, double stripHeight) {
  const double slot = kStyle5SlotWidthShare * stripHeight;
  // A height of zero becomes NaN, which fails the isfinite tests below and ends in the square
  // slot; a width of zero gets there through r > 0.
  const double r = imageHeight > 0 ? double(imageWidth) / imageHeight : std::nan("");
  Style5CardSize size;
  if (std::isfinite(r) && r > 0 && r < 1) {
    size.boxWidth = std::max(r, kStyle5TallBoxShare) * stripHeight;
    size.shown = QSizeF(r * stripHeight, stripHeight);
  } else {
    // Wide, square, or a size that does not read: the slot's width.
    size.boxWidth = slot;
    size.shown = QSizeF(slot, std::isfinite(r) && r >= 1 ? slot / r : slot);
  }
  return size;
}

// Returns the title's opacity for a new stage height, measured against the extremes seen so far.
// After 700 and 500, a height of 600 gives 0.5. Ranges under 50 count as fully visible, so small
// layout changes do not fade the title. The call updates the extremes, so call it once per resize
// and before reading `largest`.
double Style5StageHeights::take(double h) {
  largest = std::max(largest, h);
  smallest = std::min(smallest, h);
  const double range = largest - smallest;
  if (range < 50) return 1;
  return std::clamp((h - smallest) / std::max(range, 0.1), 0.0, 1.0);
}

// The scroll offset that puts the middle of card `index` in the middle of the view. With a gap of
// 30 px, cards 600 and 400 wide, index 1 and a view of 800: 30 + 600 + 30 + 200 - 400 = 460. The
// result is held between 0 and maxExtent. An index without a recorded size aims at the left edge
// it would have.
double style5NewCardTarget(const QMap<int, QSizeF>& cardSizes, int index, double viewWidth, double maxExtent) {
  double x = su(kStyle5StripGap);
  for (auto it = cardSizes.cbegin(); it != cardSizes.cend(); ++it)
    if (it.key() < index) x += it.value().width() + su(kStyle5StripGap);
  if (cardSizes.contains(index)) x += cardSizes.value(index).width() / 2;
  x -= viewWidth / 2;
  return std::max(0.0, std::min(x, maxExtent));
}

// ---- AiToolStyle5Page

AiToolStyle5Page::AiToolStyle5Page(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<AiToolStyle5Logic>());
  AiToolStyle5State& s = logic_->state;
  // Both controllers must exist before the stage and panel are built: the stage attaches to
  // pictureScroll in its constructor and skips that when it is null.
  s.pictureScroll = std::make_shared<RowScrollController>();
  s.templateScroll = std::make_shared<RowScrollController>();
  const bool started = readToolRoute(*this, QStringLiteral("通用样式5"), s.moduleInfo, &s.renewData);
  stage_ = new Style5Stage(*this, s, this);
  panel_ = new Style5CreationPanel(*this, *logic_, this);
  logic_->onUpdate(this, [this] { render(); });
  Units::observe(this, [this] { render(); });
  // Without usable route arguments nothing is loaded, but the stage and panel already exist, so
  // later resize events and updates find valid pointers.
  if (!started) return;
  logic_->firstLoad();
  render();
}

AiToolStyle5Page::~AiToolStyle5Page() = default;

double AiToolStyle5Page::panelHeight() { return su(828.6 + 48); }

void AiToolStyle5Page::render() {
  stage_->render();
  panel_->render();
  layoutPage();
}

// The panel takes its height from the bottom first and the stage gets the rest. In a window lower
// than the panel, the panel fills it and the stage shrinks to 0, a height its resize handler
// ignores. Resizing the stage here is what drives the title's fade.
void AiToolStyle5Page::layoutPage() {
  const int panelH = std::min(height(), int(std::ceil(panelHeight())));
  panel_->setGeometry(0, height() - panelH, width(), panelH);
  stage_->setGeometry(0, 0, width(), std::max(0, height() - panelH));
  panel_->raise();
}

void AiToolStyle5Page::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutPage();
}

void AiToolStyle5Page::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor background = pickThemeColor(colorPageBackground);
  QLinearGradient g(0, 0, 0, height());
  // The grey stays flat down to 80 % of the height and then fades into the page background at the
  // bottom edge.
  g.setColorAt(0, colorGreyPanel());
  g.setColorAt(0.8, colorGreyPanel());
  g.setColorAt(1, background);
  p.fillRect(rect(), g);
}

void AiToolStyle5Page::mousePressEvent(QMouseEvent* event) {
  Page::mousePressEvent(event);
  unfocusPrompt();
}

void AiToolStyle5Page::unfocusPrompt() { panel_->unfocusPrompt(); }

// Runs one pick for `entry` and stores the result through the logic. A given `source` answers the
// question where the picture comes from in advance; without one the settings' own choice applies.
// `accepted` runs after the picture is stored, so it may read the entry's new path.
Task<> AiToolStyle5Page::pickInto(Style5Picture entry, std::optional<ImageSource> source,
                                  std::function<void()> accepted, bool anyImage) {
  auto logic = logic_;
  unfocusPrompt();
  OwnPictureSettings s = ownPictureSettings(OwnPictureMember::style5Tool);
  s.minSide = logic->state.minImageSide;
  s.cropRatios = logic->state.cropRatios;
  if (source) {
    const ImageSource chosen = *source;
    s.chooseSource = [chosen]() -> Task<std::optional<ImageSource>> { co_return chosen; };
  }
  std::weak_ptr<Logic> weak = logic;
  s.handOn = [weak, entry, accepted, anyImage](PickedImage picked) -> Task<> {
    // The coroutine's own reference can keep the logic alive after the page has closed, so a
    // successful lock is not enough and isClosed() is tested too.
    auto me = std::static_pointer_cast<AiToolStyle5Logic>(weak.lock());
    if (!me || me->isClosed()) co_return;
    if (anyImage) me->setAnyImage(picked);
    else me->setPickedImage(entry, picked);
    if (accepted) accepted();
  };
  s.picked = [entry] { return entry->get(); };
  co_await ownpicture::start(std::move(s));
}

// The new entry stays outside the picture list until the pick is accepted, so a cancelled pick
// leaves no empty card. `picking_` keeps a second tap from starting another pick while this one
// waits.
Task<> AiToolStyle5Page::addImage() {
  auto logic = logic_;
  if (picking_ || !logic->checkCanAddImage()) co_return;
  picking_ = true;
  QPointer<AiToolStyle5Page> self(this);
  auto entry = std::make_shared<Obs<PickedImage>>();
  std::weak_ptr<Logic> weak = logic;
  std::function<void()> accepted = [weak, entry, self] {
    auto me = std::static_pointer_cast<AiToolStyle5Logic>(weak.lock());
    if (!me || entry->get().path.isEmpty()) return;
    // Taken before the append: with two pictures in the list, the new one gets index 2.
    const int index = int(me->state.pictures.size());
    me->addPicture(entry);
    // The scroll needs the new card's recorded size and the strip's new scroll range, both of
    // which come from the rebuild, so it waits a frame. The page may be gone by then, hence the
    // second test.
    if (self) afterNextFrame(self.data(), [self, index] {
      if (self) self->scrollToNewCard(index);
    });
  };
  co_await pickInto(entry, std::nullopt, std::move(accepted));
  if (self) picking_ = false;
}

Task<> AiToolStyle5Page::replaceImage(Style5Picture entry) {
  auto logic = logic_;
  if (picking_ || !entry) co_return;
  picking_ = true;
  QPointer<AiToolStyle5Page> self(this);
  // Read before the pick, which writes the new file into this same entry; replacedPicture()
  // compares the two paths to decide on a new upload.
  const QString oldPath = entry->get().path;
  std::weak_ptr<Logic> weak = logic;
  std::function<void()> accepted = [weak, entry, oldPath] {
    if (auto me = std::static_pointer_cast<AiToolStyle5Logic>(weak.lock())) me->replacedPicture(entry, oldPath);
  };
  co_await pickInto(entry, std::nullopt, std::move(accepted));
  if (self) picking_ = false;
}

// The tips type decides the way in: the two known types show a guide that returns the source, or
// nothing when it is left without a choice, which ends the pick. An empty type goes straight to
// the gallery, and an unknown one is only logged.
Task<> AiToolStyle5Page::pickAnyImage() {
  auto logic = logic_;
  const QString tips = logic->state.uploadTipsType;
  std::optional<ImageSource> source;
  if (tips == QLatin1String("full_body")) {
    source = co_await showFullBodyPhotoGuide();
    if (!source) co_return;
  } else if (tips == QLatin1String("full_clothes")) {
    source = co_await showOutfitPhotoGuide();
    if (!source) co_return;
  } else if (!tips.isEmpty()) {
    log("通用样式5 ", "upload tips ", tips, " offer no picture");
    co_return;
  }
  if (picking_) co_return;
  picking_ = true;
  QPointer<AiToolStyle5Page> self(this);
  const std::optional<ImageSource> from = source ? source : std::optional<ImageSource>(ImageSource::gallery);
  std::function<void()> none;
  co_await pickInto(logic->state.anyImage, from, none, true);
  if (self) picking_ = false;
}

void AiToolStyle5Page::deletePicture(int index) { logic_->removePicture(index); }

Task<> AiToolStyle5Page::openPromptEditor() {
  auto logic = logic_;
  QPointer<AiToolStyle5Page> self(this);
  // Asked before unfocusPrompt(), which would make the answer false.
  const bool hadFocus = panel_->promptHasFocus();
  unfocusPrompt();
  if (!hadFocus) {
    // No on-screen keyboard here: nothing visible changes; the flag follows the editor.
    resizeForKeyboard_ = false;
    render();
  }
  co_await PromptEditSheet::show(logic->state.prompt, logic->state.maxWords, logic);
  // The logic is held by this coroutine, so the submit state is checked again even when the page
  // has gone; the page's own members are touched only after the test below.
  logic->checkSubmitActive();
  if (!self) co_return;
  resizeForKeyboard_ = true;
  render();
}

Task<> AiToolStyle5Page::openModelSheet() {
  auto logic = logic_;
  unfocusPrompt();
  std::optional<PlayModel> model = co_await ModelSheet::show(logic->state.models, logic->state.selectedModel.get());
  // An empty result means that the sheet gave no model, and the present selection stays.
  if (model && !logic->isClosed()) logic->selectModel(*model);
}

Task<> AiToolStyle5Page::openTemplateSheet() {
  auto logic = logic_;
  unfocusPrompt();
  co_await panel_->openTemplateSheet();
}

void AiToolStyle5Page::scrollToNewCard(int index) {
  const auto& s = logic_->state;
  // Without an attached strip there is no scroll range to read, so the request is dropped.
  if (!s.pictureScroll || !s.pictureScroll->hasClients()) return;
  const double target = style5NewCardTarget(s.cardSizes, index, width(), s.pictureScroll->maxScrollExtent());
  s.pictureScroll->animateTo(target, kStyle5NewCardScrollMs);
}

// ---- Style5Stage

Style5Stage::Style5Stage(AiToolStyle5Page& page, AiToolStyle5State& state, QWidget* parent)
    : QWidget(parent), page_(page), state_(state) {
  column_ = new QWidget(this);
  strip_ = new QScrollArea(column_);
  strip_->setFrameShape(QFrame::NoFrame);
  // Scrolled by drag and wheel: a bar under the strip would lie outside the column.
  strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setWidgetResizable(true);
  // A placeholder, so that widget() is not null below and the first buildStrip() has something to
  // take out.
  strip_->setWidget(new QWidget);
  strip_->setAutoFillBackground(false);
  strip_->viewport()->setAutoFillBackground(false);
  strip_->widget()->setAutoFillBackground(false);
  QScrollBar* bar = strip_->horizontalScrollBar();
  QObject::connect(bar, &QScrollBar::valueChanged, this, [this](int v) {
    // Moves made by a running animation come from the controller itself; reporting them back as
    // the user's scrolling would mix the two up.
    if (state_.pictureScroll && !state_.pictureScroll->isAnimating()) state_.pictureScroll->userScrolled(v);
  });
  if (state_.pictureScroll) {
    // The controller knows the strip only through these three functions: its largest offset, its
    // visible width and a way to set the offset, rounded to whole pixels.
    state_.pictureScroll->attach(this, {[this] { return double(strip_->horizontalScrollBar()->maximum()); },
                                        [this] { return double(strip_->viewport()->width()); },
                                        [this](double offset) { strip_->horizontalScrollBar()->setValue(int(std::lround(offset))); }});
  }
  back_ = new AppBarBackButton(AppBarIcon::back, 40, {}, this);
  title_ = new QLabel(this);
  title_->setAlignment(Qt::AlignCenter);
  titleEffect_ = new QGraphicsOpacityEffect(title_);
  titleEffect_->setOpacity(1);
  title_->setGraphicsEffect(titleEffect_);
}

double Style5Stage::headerHeight() const { return appBarFullHeight(); }

void Style5Stage::render() {
  QFont f = title_->font();
  f.setPixelSize(std::max(1, int(sp(34))));
  f.setBold(true);
  title_->setFont(f);
  title_->setStyleSheet(QStringLiteral("background:transparent;"));
  followThemeColour(title_, QPalette::WindowText, colorBodyText);
  title_->setText(state_.moduleInfo ? state_.moduleInfo->title : QString());
  // Updates are frequent and a rebuild replaces the card widgets, so it happens only when
  // something the strip depends on has changed; the geometry is set either way.
  if (!stripIsCurrent()) buildStrip();
  place();
}

bool Style5Stage::stripIsCurrent() const {
  // The picture list compares its shared entries by pointer, so it notices added, removed or
  // reordered entries but not a new file inside one. The separate list of sizes catches a
  // replacement with other dimensions; one with equal dimensions is handled by the card itself.
  return builtFor_ == int(stripHeight_) && builtPictures_ == state_.pictures && builtMax_ == state_.maxImages &&
         builtSizes_ == pictureSizes();
}

QList<QSize> Style5Stage::pictureSizes() const {
  QList<QSize> sizes;
  for (const Style5Picture& p : state_.pictures) sizes << QSize(p->get().image_width, p->get().image_height);
  return sizes;
}

// Builds the whole row anew, then swaps it into the scroll area. It also refills state_.cardSizes,
// which scrollToNewCard() uses, so the sizes must match the cards in the row.
void Style5Stage::buildStrip() {
  const double S = stripHeight_;
  QWidget* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(suRounded(kStyle5StripGap));
  // Together with the stretch at the end this centres a row that is narrower than the strip.
  row->addStretch(1);
  row->addSpacing(0);
  cards_.clear();
  addTile_ = nullptr;
  state_.cardSizes.clear();
  const QString label = tr_("ai_tool_btn_add_image");
  // The tile and card callbacks hold the page weakly and do nothing once it is gone.
  QPointer<AiToolStyle5Page> page(&page_);
  auto add = [page] {
    if (page) page->addImage();
  };
  // Before the first real layout, or when the header takes all the height, the row stays empty; a
  // later resize builds it.
  if (S > 0) {
    if (state_.pictures.isEmpty()) {
      addTile_ = new AddImageTile(kStyle5EmptyTileWidthShare * S, S, label, add, std::nullopt, content);
      log("width: ", kStyle5EmptyTileWidthShare * S, ", height: ", S, ", ",
          page_.height() - statusBarInset() - appBarFullHeight() - su(560), " ", S);
      row->addWidget(addTile_);
    } else {
      row->addWidget(new QWidget(content));  // the box before the first card
      for (int i = 0; i < state_.pictures.size(); ++i) {
        Style5Picture entry = state_.pictures[i];
        auto* card = new Style5PictureCard(
            entry, i, S, [page, entry] { if (page) page->replaceImage(entry); },
            [page, i] { if (page) page->deletePicture(i); }, content);
        state_.cardSizes.insert(i, card->shownSize());
        cards_.append(card);
        row->addWidget(card);
      }
      // With a limit of 5 the tile is there for 4 pictures and gone at 5. Its last number argument
      // is the count of pictures already in the row.
      if (state_.pictures.size() < state_.maxImages) {
        addTile_ = new AddImageTile(kStyle5SlotWidthShare * S, S, label, add, int(state_.pictures.size()), content);
        row->addWidget(addTile_);
      }
      row->addWidget(new QWidget(content));  // the box after the last card
    }
  }
  row->addStretch(1);
  // The empty boxes stand for the gaps at both ends; they take no width of their own.
  for (int i = 0; i < row->count(); ++i)
    if (QWidget* w = row->itemAt(i)->widget(); w && !dynamic_cast<Style5PictureCard*>(w) && !dynamic_cast<AddImageTile*>(w))
      w->setFixedSize(0, int(S));
  // Read before the old content is taken out, as the swap can move the bar. Setting it again keeps
  // the user's place, within the new row's range.
  const int offset = strip_->horizontalScrollBar()->value();
  QWidget* old = strip_->takeWidget();
  strip_->setWidget(content);
  strip_->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  strip_->horizontalScrollBar()->setValue(offset);
  // Deleted later, not at once: a tap on a card's button can lead here while that button, a child
  // of the old content, is still handling its click.
  if (old) old->deleteLater();
  // From here to the end, what the row was built from is recorded for stripIsCurrent(); a new
  // input to the row needs a record and a comparison there too.
  builtFor_ = int(S);
  builtPictures_ = state_.pictures;
  builtMax_ = state_.maxImages;
  builtSizes_ = pictureSizes();
}

void Style5Stage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const double h = height();
  if (h < 1) return;  // not laid out yet
  // Must come first, since the strip height below depends on the updated largest height. With a
  // largest height of 900 and a header of 88 the strip is 812, and it stays 812 when the stage
  // shrinks to 600, so the cards are not rebuilt while it shrinks.
  opacity_ = heights_.take(h);
  log("constraints min:", heights_.smallest, ", h:", h, ", max:", heights_.largest, ", ", opacity_);
  titleEffect_->setOpacity(opacity_);
  stripHeight_ = std::max(0.0, heights_.largest - headerHeight());
  if (!stripIsCurrent()) buildStrip();
  place();
}

void Style5Stage::place() {
  const int header = int(std::ceil(headerHeight()));
  // The column keeps the largest height and slides up as the stage shrinks.
  const int top = int(height() - heights_.largest);
  column_->setGeometry(0, top, width(), int(heights_.largest));
  // In the column's coordinates, so the strip slides with it, while the back button and title are
  // children of the stage and stay in place.
  strip_->setGeometry(0, header, width(), int(stripHeight_));
  const int side = suRounded(kStyle5HeaderSide);
  back_->setGeometry(0, int(statusBarInset()), back_->sizeHint().width(), int(toolbarHeight()));
  // The same margin on both sides keeps the title centred on the page although only the left side
  // has a button.
  title_->setGeometry(side, int(statusBarInset()), std::max(0, width() - 2 * side), int(toolbarHeight()));
  back_->raise();
  title_->raise();
}

// ---- Style5PictureCard

Style5PictureCard::Style5PictureCard(Style5Picture entry, int index, double stripHeight, std::function<void()> onReplace,
                                     std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)), index_(index), stripHeight_(stripHeight) {
  const PickedImage& p = entry_->get();
  // Fixed for the card's lifetime. New picture dimensions do not resize a card; the stage sees
  // them in its size list and builds a new one.
  size_ = style5CardSize(p.image_width, p.image_height, stripHeight);
  setFixedSize(std::max(1, int(std::round(size_.boxWidth))), std::max(1, int(stripHeight)));
  PictureViewOptions options;
  options.fit = BoxFit::contain;
  picture_ = new PictureView({}, options, this);
  picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
  overlay_ = new Style5CardOverlay(entry_, index_, this);
  replace_ = new Style5CardButton(QStringLiteral("style5_replace"), QStringLiteral("replace"), std::move(onReplace), this);
  delete_ = new Style5CardButton(QStringLiteral("style5_delete"), QStringLiteral("delete"), std::move(onDelete), this);
  entry_->observe(this, [this] { follow(); });
  // Shows the entry's present state at once, as a rebuilt card may join an upload that is already
  // running.
  follow();
}

bool Style5PictureCard::showsProgress() const { return entry_->get().uploading; }

bool Style5PictureCard::showsMessage() const { return !entry_->get().uploading && !entry_->get().message.isEmpty(); }

void Style5PictureCard::follow() {
  const PickedImage& p = entry_->get();
  // Progress changes call this many times for the same file; comparing the path keeps the picture
  // from being set again at each step.
  if (p.path != shownPath_) {
    shownPath_ = p.path;
    // The program's own file: a pick, a crop or a download it made.
    picture_->setSource(p.path.isEmpty() ? ImageProvider() : imageProviderForFile(LocalFile::own(p.path)));
  }
  // Hidden during an upload, so the entry cannot be replaced or deleted from its card until the
  // upload ends.
  replace_->setVisible(!p.uploading);
  delete_->setVisible(!p.uploading);
  overlay_->update();
}

void Style5PictureCard::resizeEvent(QResizeEvent*) {
  const QSizeF shown = size_.shown;
  // Centres the picture in its box: a picture 240 wide in a box of 360 leaves 60 on each side.
  // toAlignedRect() rounds outwards, so no edge is cut.
  picture_->setGeometry(QRectF((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height()).toAlignedRect());
  overlay_->setGeometry(rect());
  const int b = suRounded(kStyle5CardButton), m = suRounded(kStyle5BadgeMargin);
  delete_->setGeometry(width() - m - b, m, b, b);
  // Left of the delete button with half a margin between them. For a width of 400, b = 56 and m =
  // 16, delete starts at 328 and replace at 264, ending at 320, 8 before delete.
  replace_->setGeometry(width() - 2 * m - 2 * b + m / 2, m, b, b);
  // The order matters: the overlay lies over the picture, and the buttons lie over the overlay so
  // that its dark layer does not cover them.
  overlay_->raise();
  replace_->raise();
  delete_->raise();
}

void Style5PictureCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), su(kStyle5CardRadius), su(kStyle5CardRadius));
  // This surface shows beside a picture narrower than its box and above and below a wide one.
  p.fillPath(clip, colorSurface());
}

void installStyle5Page() {
  setRoutePage(QStringLiteral("/aiToolStyle5"), [](const RouteArgs& args) -> Page* { return new AiToolStyle5Page(args); });
}

namespace {

// Its initialiser registers the route before the page can be opened; the value itself carries no
// information. The linker must keep this object file, which matters if it goes into a static
// library.
const bool kStyle5Installed = [] {
  installStyle5Page();
  return true;
}();

}  // namespace

#include "moc_style5_page.cpp"
