/*
 * Shows example works as video cards in a modal dialog and hands the chosen one to a callback.
 * Opening closes the previous example dialog, stores the list and callback in process-wide values,
 * then puts a new dialog in an overlay. One example gives a single card, and several give a
 * carousel with one card per page. A card's button closes the overlay first and then runs the
 * callback, which is looked up at the moment of the choice.
 */
#include "app/features/storyboard/example_dialog.h"

#include <QtCore/QPointer>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>

#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/lists/carousel.h"
#include "app/widgets/media/video_preview.h"

namespace {

constexpr ColorPair kExampleTop{argb(0xFFDFFFF0), argb(0xFF1C3329)};
constexpr ColorPair kExampleBottom{argb(0xFFFFFFFF), argb(0xFF2C2C2C)};
constexpr ColorPair kExampleTitle{argb(0xFF1A1A1A), argb(0xFFEEEEEE)};
constexpr ColorPair kExampleButton{kPrimaryColor, kPrimaryColor};
constexpr int kExampleFadeMs = 200;

// The card's panel: light green at the top fading to white halfway down.
class ExampleCardPanel final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, height());
    // Colours are picked at paint time, so a repaint is enough to follow a theme change.
    fill.setColorAt(0, pickThemeColor(kExampleTop));
    fill.setColorAt(0.5, pickThemeColor(kExampleBottom));
    fill.setColorAt(1, pickThemeColor(kExampleBottom));
    QPainterPath shape;
    const double r = su(ExampleDialog::kRadius);
    shape.addRoundedRect(QRectF(rect()), r, r);
    p.fillPath(shape, fill);
  }
};

// The process-wide values: the list on show, the choice callback and the open dialog.
QList<ExampleWork>& shownExamples() {
  // Allocated on first use and never freed, as are the three values below, so no Qt object among
  // them is destroyed during static teardown at exit.
  static QList<ExampleWork>* list = new QList<ExampleWork>();
  return *list;
}

ExampleChoice& exampleCallback() {
  static ExampleChoice* fn = new ExampleChoice();
  return *fn;
}

Overlay& exampleOverlay() {
  static Overlay* overlay = new Overlay();
  return *overlay;
}

QPointer<ExampleDialog>& exampleDialogView() {
  static QPointer<ExampleDialog>* view = new QPointer<ExampleDialog>();
  return *view;
}

}  // namespace

ExampleDialog::ExampleDialog(QList<ExampleWork> examples, ExampleChoice onChoose, QWidget* parent)
    : QWidget(parent), examples_(std::move(examples)), onChoose_(std::move(onChoose)) {
  setObjectName(QStringLiteral("example_dialog"));
  const int cardWidth = suPx(kCardWidth), cardHeight = suPx(kCardHeight);
  // A single example needs no paging, so carousel_ stays null, the dialog has no dots strip and
  // currentIndex() answers 0.
  if (examples_.size() == 1) {
    setFixedSize(cardWidth, cardHeight);
    buildCard(0, this)->setGeometry(0, 0, cardWidth, cardHeight);
    return;
  }
  // The dots sit on the dark backdrop under the cards, where white shows.
  const int height = cardHeight + suPx(kDotsHeight);
  setFixedSize(cardWidth, height);
  CarouselOptions options;
  options.loop = false;
  options.autoPlay = false;  // the cards play their videos; the user turns the pages
  options.dots.size = 12;
  options.dots.currentWidth = 30;
  options.dots.currentHeight = 12;
  options.dots.gap = 12;
  // Centres the 12-unit dots vertically in the strip below the cards.
  options.dots.bottom = (kDotsHeight - 12) / 2;
  options.dots.current = QColor(255, 255, 255);
  options.dots.other = QColor(255, 255, 255, 128);
  carousel_ = new Carousel(options, this);
  carousel_->setObjectName(QStringLiteral("example_carousel"));
  carousel_->setGeometry(0, 0, cardWidth, height);
  // The builder reads examples_ through this when the carousel asks for a page, so the list must
  // keep its order and length while the dialog lives.
  carousel_->setItems(int(examples_.size()), [this, cardWidth, cardHeight](int i) {
    auto* page = new QWidget();
    buildCard(i, page)->setGeometry(0, 0, cardWidth, cardHeight);
    return page;
  });
}

int ExampleDialog::currentIndex() const { return carousel_ ? carousel_->currentIndex() : 0; }

QWidget* ExampleDialog::buildCard(int index, QWidget* parent) {
  const ExampleWork& example = examples_[index];
  const int width = suPx(kCardWidth), pad = suRounded(kPad);
  auto* card = new ExampleCardPanel(parent);
  card->setObjectName(QStringLiteral("example_card"));

  auto* close = new RoundCloseButton(card);
  close->setObjectName(QStringLiteral("example_close"));
  close->move(width - pad - close->width(), pad + (suPx(kTitleHeight) - close->height()) / 2);
  QObject::connect(close, &QAbstractButton::clicked, this, [this] { OverlayHost::closeOverlayOf(this); });

  // The close button is made before the title because its width is taken off the title's line; the
  // floor of 1 keeps the width valid on a very narrow card.
  const int titleWidth = std::max(1, width - 2 * pad - close->width() - suRounded(kGap));
  auto* title = new ThemedText(example.title, kExampleTitle, sp(32), QFont::Bold, card);
  title->setObjectName(QStringLiteral("example_title"));
  title->setAlignment(Qt::AlignLeft);
  title->setMaxLines(1);
  // Centres the title within the title row by its measured height, as the close button is centred
  // above, so the two line up whatever their heights.
  title->setGeometry(pad, pad + (suPx(kTitleHeight) - int(title->heightForWidth(titleWidth))) / 2, titleWidth,
                     title->heightForWidth(titleWidth));

  VideoPreviewOptions o;
  o.url = example.video_url;
  o.cover = example.cover_url;
  o.autoplay = true;
  o.looping = false;
  o.width = su(kVideoWidth);
  o.height = su(kVideoHeight);
  o.fit = BoxFit::cover;
  auto* video = new VideoPreview(o, card);
  video->setObjectName(QStringLiteral("example_video"));
  const int videoTop = pad + suRounded(kTitleHeight + kGap);
  video->setGeometry(pad, videoTop, suPx(kVideoWidth), suPx(kVideoHeight));

  const int buttonTop = videoTop + suPx(kVideoHeight) + pad;
  const int buttonHeight = suPx(kButtonHeight);
  // A radius of half the height gives the bar fully round ends; the flat button inside covers it
  // completely and takes the clicks.
  auto* bar = new RoundedPanel(kExampleButton, buttonHeight / 2.0, false, card);
  bar->setObjectName(QStringLiteral("example_button_bar"));
  bar->setGeometry(pad, buttonTop, suPx(kVideoWidth), buttonHeight);
  auto* choose = new FlatTextButton(tr_("dialog_video_template_btn"), colorWhite, sp(30), QFont::Bold, bar);
  choose->setObjectName(QStringLiteral("example_choose"));
  choose->setGeometry(0, 0, bar->width(), bar->height());
  // The index is captured by value, so each card's button chooses its own example whichever page
  // is current.
  QObject::connect(choose, &QAbstractButton::clicked, this, [this, index] { this->choose(index); });

  // These lists grow in the order cards are built, so a position in them equals the example's
  // index only when pages are built in order.
  cards_.append(card);
  previews_.append(video);
  buttons_.append(choose);
  closers_.append(close);
  return card;
}

void ExampleDialog::choose(int index) {
  // Copies first: closing lets the dialog go.
  const ExampleWork example = examples_.value(index);
  // The copied function stays callable even if closing destroys this dialog and its onChoose_.
  // Running it last also lets the callback open another dialog without this one still being up.
  const ExampleChoice fn = onChoose_;
  OverlayHost::closeOverlayOf(this);
  if (fn) fn(example);
}

std::function<void()> showExampleDialog(const QList<ExampleWork>& examples, ExampleChoice onChoose) {
  // An empty list changes nothing: a dialog already open stays, the stored list and callback are
  // kept, and the caller gets a closer that does nothing.
  if (examples.isEmpty()) return [] {};
  exampleOverlay().close();
  shownExamples() = examples;
  exampleCallback() = std::move(onChoose);
  log("AVTC example dialog ", examples.size());
  auto* dialog = new ExampleDialog(examples, [](const ExampleWork& e) {
    // Works on a copy of the stored callback, so a callback that opens the dialog again can
    // replace the stored one while it is still running.
    if (const ExampleChoice fn = exampleCallback()) fn(e);
  });
  exampleDialogView() = dialog;
  DialogOptions options;
  // Other overlays stay open beneath this one; only an earlier example dialog is closed, by the
  // explicit call above.
  options.closeOthers = false;
  // Black at alpha 153 of 255, which is 60% opaque.
  options.maskColor = QColor(0, 0, 0, 153);
  options.closeOnMaskTap = true;
  options.back = BackBehavior::Close;
  options.fadeMs = kExampleFadeMs;
  exampleOverlay() = openDialog(dialog, options);
  return exampleOverlay().closer();
}

// Closing does not clear this list, so it holds the examples last shown even when no dialog is
// open.
const QList<ExampleWork>& exampleDialogList() { return shownExamples(); }

// Gives null once the overlay is no longer open, and the QPointer also turns null if the widget
// has been deleted.
ExampleDialog* openExampleDialog() { return exampleOverlay().isOpen() ? exampleDialogView().data() : nullptr; }
