/*
 * Builds the image-to-image tab: an upload box placed into the shared painting form, plus the
 * scrolling that follows the keyboard. The box draws itself from the controller's pickedImage and
 * downloadingPicture, which it observes, so picking, removing and downloading change the state and
 * the redraw follows. The page gives the controller its module and renew data before starting the
 * load. Once the load is done it measures where the prompt ends, and the keyboard callback uses
 * that position for scrolling.
 */
#include "app/features/painting/paint_image2image_page.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <exception>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/painting/paint_form_sections.h"
#include "app/features/painting/paint_image2image_logic.h"
#include "app/media/permissions.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/keyboard_hook.h"
#include "app/widgets/animation/creating_animation.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/image_preview.h"

namespace {

constexpr ColorPair kBoxFill{argb(0xFFF5F6F8), argb(0xFF2A2A2A)};


// A round translucent grey button with a white cross; without the built-in picture only the disc
// is drawn. The 30 unit icon is centred in the 40 unit button, leaving 5 units on each side.
class RemoveButton : public QAbstractButton {
 public:
  explicit RemoveButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(128, 128, 128, 153));
    p.drawEllipse(QRectF(rect()));
    const QSize icon(suRounded(30), suRounded(30));
    if (hasBuiltinPicture(QStringLiteral("close"))) {
      p.drawPixmap(QRect(QPoint((width() - icon.width()) / 2, (height() - icon.height()) / 2), icon),
                   builtinPicture(QStringLiteral("close"), icon, Qt::white));
    }
  }
};

// A picked or created work's module picture: the tab picks from the gallery.
Task<> pickFromGallery(std::shared_ptr<AiPaintImage2ImageLogic> logic) {
  // The coroutine owns a share of the controller, which therefore outlives the wait for the
  // gallery. A cancelled pick is passed on too, because onPicturePicked then dismisses the busy
  // indicator.
  std::optional<LocalFile> file = co_await pickImage();
  co_await logic->onPicturePicked(std::move(file));
}

}  // namespace

// ---- upload box

PaintUploadBox::PaintUploadBox(AiPaintImage2ImageLogic& logic, std::function<void()> onPick,
                               QWidget* parent)
    : PaintSection(parent), logic_(logic), onPick_(std::move(onPick)) {
  auto* endBox = new QWidget;
  endBox->setFixedSize(1, suRounded(60));
  setHeader(PaintHeaderKind::full, tr_("aivideo_image_ai_video_upload"), nullptr, endBox);
  auto* band = new QWidget;
  // The 380 unit band has a top margin of 10, which leaves 370 units of height for the box.
  band->setFixedHeight(suRounded(380));
  auto* bandLayout = new QVBoxLayout(band);
  bandLayout->setContentsMargins(suRounded(30), suRounded(10), suRounded(30), 0);
  box_ = new QWidget;
  box_->setObjectName(QStringLiteral("paint_upload_box"));
  box_->setAttribute(Qt::WA_StyledBackground);
  box_->setCursor(Qt::PointingHandCursor);
  // A plain widget has no click signal, so the filter supplies the taps; it also reports the
  // resizes that place the remove button.
  box_->installEventFilter(this);
  bandLayout->addWidget(box_);
  body()->addWidget(band);

  // The empty, busy and picture views share this layout. render() shows one at a time, and that
  // one gets the whole box.
  auto* boxLayout = new QVBoxLayout(box_);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  empty_ = new QWidget;
  auto* emptyCol = new QVBoxLayout(empty_);
  emptyCol->addStretch(1);
  icon_ = new QLabel;
  icon_->setAlignment(Qt::AlignCenter);
  emptyCol->addWidget(icon_);
  emptyCol->addSpacing(suRounded(24));
  desc_ = new QLabel(tr_("aivideo_image_ai_video_upload_desc"));
  desc_->setAlignment(Qt::AlignCenter);
  QFont f;
  f.setPixelSize(std::max(1, suRounded(26)));
  desc_->setFont(f);
  emptyCol->addWidget(desc_);
  emptyCol->addStretch(1);
  // Mouse events pass through the icon and the text, so a tap on them still counts as a tap on the
  // box.
  for (QWidget* w : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(desc_)})
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
  boxLayout->addWidget(empty_);
  busy_ = new QWidget;
  auto* busyCol = new QVBoxLayout(busy_);
  busyCol->addWidget(buildCreatingAnimation(su(60)), 0, Qt::AlignCenter);
  boxLayout->addWidget(busy_);
  picture_ = new PictureView({}, {.fit = BoxFit::contain, .radius = su(16)});
  picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
  boxLayout->addWidget(picture_);
  // A child of the box outside its layout, so it can lie over the picture; eventFilter gives it
  // its position.
  remove_ = new RemoveButton(box_);
  remove_->setFixedSize(suRounded(40), suRounded(40));
  QObject::connect(remove_, &QAbstractButton::clicked, this, [this] { logic_.removePicture(); });

  logic_.state.pickedImage.observe(this, [this] { render(); });
  logic_.state.downloadingPicture.observe(this, [this] { render(); });
  render();
}

// A tap is a left release inside the box, so dragging out before letting go cancels it. The remove
// button accepts its own clicks, which therefore don't open the preview as well. Events are
// watched, not consumed.
bool PaintUploadBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_) {
    if (event->type() == QEvent::MouseButtonRelease) {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() == Qt::LeftButton && box_->rect().contains(m->position().toPoint())) tapBox();
    }
    if (event->type() == QEvent::Resize) {
      // Keeps the button 15 units from the top and right edges: in a box 600 units wide, its left
      // edge is at 600 - 15 - 40 = 545.
      remove_->move(box_->width() - suRounded(15) - remove_->width(), suRounded(15));
      remove_->raise();
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Acts on what the last render() showed, so a tap during a download does nothing.
void PaintUploadBox::tapBox() {
  switch (shown_) {
    case Shown::empty:
      if (onPick_) onPick_();
      break;
    case Shown::picture:
      previewPictureThumbnail(LocalFile::own(logic_.state.pickedImage.get().path));
      break;
    case Shown::busy:
      break;
  }
}

void PaintUploadBox::render() {
  const QString style = QStringLiteral("#paint_upload_box{background:%1;border-radius:%2px;}")
                            .arg(pickThemeColor(kBoxFill).name())
                            .arg(suRounded(16));
  // Setting a style sheet makes Qt restyle the widget and its children, so an unchanged one is
  // skipped.
  if (box_->styleSheet() != style) box_->setStyleSheet(style);
  setGreyText(desc_);
  const QColor grey = pickThemeColor(kPaintGreyText);
  if (iconColour_ != grey) {
    iconColour_ = grey;
    icon_->setPixmap(builtinPicture(QStringLiteral("upload"), QSize(suRounded(80), suRounded(80)), grey));
  }
  const PickedImage& picked = logic_.state.pickedImage.get();
  // A chosen picture wins over a download in progress.
  shown_ = !picked.path.isEmpty()             ? Shown::picture
           : logic_.state.downloadingPicture.get() ? Shown::busy
                                                  : Shown::empty;
  empty_->setVisible(shown_ == Shown::empty);
  busy_->setVisible(shown_ == Shown::busy);
  picture_->setVisible(shown_ == Shown::picture);
  remove_->setVisible(shown_ == Shown::picture);
  box_->setCursor(shown_ == Shown::busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
  // render() also runs for theme and download changes; comparing paths avoids loading the same
  // file again.
  if (shown_ == Shown::picture && shownPath_ != picked.path) {
    shownPath_ = picked.path;
    picture_->setSource(imageProviderForFile(LocalFile::own(picked.path)));
  }
  // The button and the picture are siblings, so it has to be on top to be seen and clicked.
  remove_->raise();
}

// ---- page

AiPaintImage2ImagePage::AiPaintImage2ImagePage(ModuleInfo module, std::optional<QJsonObject> renewData,
                                               QWidget* parent)
    : PaintFormPage(parent) {
  logic_ = putLogic(std::make_shared<AiPaintImage2ImageLogic>());
  logic_->state.moduleInfo = module;
  // Must happen before loadPageData below, so the load finds the data in the state. Renew data
  // that can't be parsed is logged, and the page opens without it.
  if (renewData) {
    try {
      logic_->state.renewData = PaintImage2ImagePostData::fromJson(*renewData);
    } catch (const std::exception& e) {
      log("图生图 renewData error ", QString::fromUtf8(e.what()));
    }
  }
  setAutoFillBackground(false);
  // Needs the controller to exist, since the box keeps a reference to it and observes its state.
  // The prompt loses the focus before the gallery is opened.
  upload_ = new PaintUploadBox(*logic_, [this] {
    unfocusPrompt();
    pickPicture();
  });
  buildForm(logic_, PaintHeaderKind::full, upload_, nullptr);
  new KeyboardHook(this, QStringLiteral("文成图页面"), -1, [this](const KeyboardChange& c) {
    if (c.closedFully()) unfocusPrompt();
    // scrollY_ is set after the load; until then, or when the prompt was hidden at that moment,
    // there is no position to scroll to.
    if (scrollY_ > 0) {
      const QPoint top = list()->mapTo(window(), QPoint(0, 0));
      if (auto y = caretScrollTarget(c, scrollY_ + top.y(), list()->verticalScrollBar()->maximum()))
        list()->verticalScrollBar()->setValue(int(*y));
    }
    // The list's end space grows with the keyboard.
    keyboardHeight_ = std::max(0.0, c.height);
    // If su(260) is 130 and the keyboard is 300 high, the end space becomes 430; it returns to 130
    // when the keyboard closes.
    bottomSpace()->setFixedHeight(int(std::lround(su(260) + keyboardHeight_)));
  });
  // Told after the end space's own scale follow (added earlier), so the keyboard's share stays.
  Units::observe(this, [this] {
    if (keyboardHeight_ > 0) bottomSpace()->setFixedHeight(int(std::lround(su(260) + keyboardHeight_)));
  });
  // The load and the frame after it can both outlast the page, so the pointer is tested after each
  // of them.
  QPointer<AiPaintImage2ImagePage> page(this);
  Task<> load = logic_->loadPageData();
  load.then([page] {
    if (!page) return;
    // Positions are valid only once the loaded sections have been laid out, hence the wait for a
    // frame.
    afterNextFrame(page.data(), [page] {
      if (!page) return;
      const QWidget* p = page->prompt();
      // The prompt's lower edge in page coordinates: a box at y 200 that is 150 high gives 350.
      page->scrollY_ = p->isVisible() ? p->mapTo(page.data(), QPoint(0, 0)).y() + p->height() : 0;
      log("scrollY: ", page->scrollY_);
    });
  });
}

AiPaintImage2ImagePage::~AiPaintImage2ImagePage() { dispose(); }

// The box picks its colours while rendering, so a theme change reaches it through this call.
void AiPaintImage2ImagePage::renderOwn() { upload_->render(); }

void AiPaintImage2ImagePage::pickPicture() { pickFromGallery(logic_); }
