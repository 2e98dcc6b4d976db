/*
 * Shows the dance templates as a carousel of video cards above a row of example photos, an
 * own-picture box and the create button. The page fills a controller from the route's arguments,
 * builds its widgets from that state and redraws in render() when the controller reports a change.
 * Swipes, example taps and the create button go to the controller; an own picture passes through
 * the shared picture sequence first. The card box is computed in layoutBody() and shared by the
 * cards, so the layout has to run before the carousel builds its first one.
 */
#include "app/features/lipsync_dance/dance_template_pager_page.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtGui/QWheelEvent>
#include <algorithm>
#include <exception>

#include "app/core/animation.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/lifetime.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/dance_template_pager_logic.h"
#include "app/features/lipsync_dance/picture_guide_sheet.h"
#include "app/media/own_picture.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/carousel.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/video_preview.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

// The lengths here, kPagerThumbW included, are design units and go through su() before they are
// used as pixels.
constexpr double kPagerTopGapSu = 45;
constexpr double kPagerRadiusSu = 24;
constexpr double kPagerMaxViewportSu = 900;
constexpr double kPagerWideBoxSu = 1200;
constexpr double kPagerFadeSu = 200;
constexpr double kPagerRowSu = 192;
constexpr double kPagerThumbW = 142;
constexpr double kPagerThumbGapSu = 18;
constexpr double kPagerRowLeftSu = 40;
constexpr double kPagerHeadingSu = 70;
constexpr double kPagerPanelBottomSu = 20;
constexpr double kPagerExampleShift = -1.6;
constexpr int kPagerStripMs = 300;
constexpr int kPagerPlayerDelayMs = 500;
constexpr ColorPair kPagerBorder{argb(0xFFDDDDDD), argb(0xFF444444)};
constexpr QRgb kPagerBlue = 0xFF1973F9;

// A widget mask has hard edges and clips child widgets too, which a rounded shape painted by the
// parent could not do.
QRegion pagerRoundedRegion(QSize size, double radius) {
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
  return QRegion(path.toFillPolygon().toPolygon());
}

// The own-picture box: a thin rounded border with the plus in the middle.
class PagerOwnBox final : public QWidget {
 public:
  PagerOwnBox(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pickThemeColor(kPagerBorder), 1));
    p.setBrush(Qt::NoBrush);
    // Half a pixel inwards on each side, so the one pixel pen lies wholly inside the widget and is
    // not cut at its edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), su(16), su(16));
    const int plus = qRound(su(56));
    p.drawPixmap(QRect((width() - plus) / 2, (height() - plus) / 2, plus, plus),
                 builtinPicture(QStringLiteral("dance_plus"), QSize(plus, plus), pickThemeColor(colorBodyText)));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The tap counts on release and only inside the box, so dragging off before letting go cancels
    // it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// One example thumbnail; chosen: a blue border and a blue tag with the tick in its corner.
class PagerThumb final : public QWidget {
 public:
  PagerThumb(const QString& address, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), address_(address), onTap_(std::move(onTap)) {
    PictureViewOptions o;
    o.fit = BoxFit::cover;
    o.radius = su(16);
    picture_ = new NetImageView(address, o, this);
    // The picture covers the whole thumbnail; without this it could take the mouse events meant
    // for the thumbnail's own tap handling.
    picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark_ = new Mark(this);
    setCursor(Qt::PointingHandCursor);
  }
  void setChosen(bool chosen) {
    if (chosen_ == chosen) return;
    chosen_ = chosen;
    mark_->update();
  }
  bool isChosen() const { return chosen_; }
  const QString& address() const { return address_; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    picture_->setGeometry(rect());
    mark_->setGeometry(rect());
    // The mark has to lie above the picture or its border and tick would be hidden.
    mark_->raise();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  // The border and tick are a child widget of their own because Qt paints children over their
  // parent: drawn by the thumbnail itself they would end up under the picture.
  class Mark final : public QWidget {
   public:
    explicit Mark(PagerThumb* thumb) : QWidget(thumb), thumb_(thumb) { setAttribute(Qt::WA_TransparentForMouseEvents); }

   protected:
    void paintEvent(QPaintEvent*) override {
      if (!thumb_->chosen_) return;
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      const double b = su(2);
      p.setPen(QPen(QColor::fromRgba(kPagerBlue), b));
      p.setBrush(Qt::NoBrush);
      // Inset by half the pen width, for the same reason as the own-picture box: a stroke is
      // centred on its path.
      p.drawRoundedRect(QRectF(rect()).adjusted(b / 2, b / 2, -b / 2, -b / 2), su(16), su(16));
      const int tag = qRound(su(36));
      const QRect box(width() - tag, 0, tag, tag);
      QPainterPath path;
      path.addRoundedRect(QRectF(box), su(12), su(12));
      p.fillPath(path, QColor::fromRgba(kPagerBlue));
      p.drawPixmap(box, builtinPicture(QStringLiteral("dance_tick"), box.size()));
    }

   private:
    PagerThumb* thumb_;
  };

  QString address_;
  std::function<void()> onTap_;
  NetImageView* picture_;
  Mark* mark_;
  bool chosen_ = false;
};

// A fade over one end of the wide carousel: the page colour at the outer edge to clear.
class PagerFade final : public QWidget {
 public:
  PagerFade(bool left, QWidget* parent) : QWidget(parent), left_(left) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QColor c = pickThemeColor(colorPageBackground);
    // The gradient runs from the outer edge inwards, so the right fade starts at its full width
    // and ends at 0. On a left fade 100 pixels wide the page colour is solid at x = 0, half clear
    // at 66 and gone at 100.
    QLinearGradient g(left_ ? 0 : width(), 0, left_ ? width() : 0, 0);
    const double stops[][2] = {{0, 1.0}, {0.33, 0.8}, {0.66, 0.5}, {1, 0}};
    for (const auto& s : stops) {
      QColor k = c;
      k.setAlphaF(float(s[1]));
      g.setColorAt(s[0], k);
    }
    QPainter(this).fillRect(rect(), g);
  }

 private:
  bool left_;
};

}  // namespace

// ---- the example strip

class DanceTemplatePagerPage::ExampleStrip final : public QWidget {
 public:
  // The strip is a window onto row_, a wider child that holds the thumbnails and is moved left by
  // the offset. Wheel, animation and relayout all go through setOffset(), which keeps the offset
  // in range.
  explicit ExampleStrip(QWidget* parent) : QWidget(parent), row_(new QWidget(this)) {
    anim_.onValue(life_, [this] { setOffset(anim_.value()); });
    // The animated values are pixel offsets, so the bounds are set far outside any real row and
    // the limiting is left to setOffset().
    anim_.setBounds(-1e9, 1e9);
  }
  void setExamples(const QStringList& examples, std::function<void(QString)> onTap) {
    // deleteLater() leaves a thumbnail alive until control is back in the event loop, so the list
    // may be replaced even from inside a thumbnail's own tap.
    for (PagerThumb* t : thumbs_) t->deleteLater();
    thumbs_.clear();
    for (const QString& address : examples)
      thumbs_.push_back(new PagerThumb(address, [onTap, address] { onTap(address); }, row_));
    place();
  }
  void markChosen(const QString& image) {
    // Compares by address, so an example listed twice is marked twice. An empty address, as when
    // nothing is chosen, marks none.
    for (PagerThumb* t : thumbs_) t->setChosen(!image.isEmpty() && t->address() == image);
  }
  PagerThumb* thumb(int i) const { return i >= 0 && i < int(thumbs_.size()) ? thumbs_[size_t(i)] : nullptr; }
  // A row of 800 pixels in a strip of 300 can move by 500; a row that fits cannot move at all.
  double maxOffset() const { return std::max(0, row_->width() - width()); }
  double offset() const { return offset_; }
  void setOffset(double o) {
    offset_ = std::clamp(o, 0.0, maxOffset());
    row_->move(-qRound(offset_), 0);
  }
  void animateTo(double target) {
    anim_.stop();
    // Starts from the present offset, since the wheel moves the row without telling the animation.
    anim_.setValue(offset_);
    anim_.animateTo(std::clamp(target, 0.0, maxOffset()), kPagerStripMs, Curve::cubic(0.42, 0, 0.58, 1));
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  void wheelEvent(QWheelEvent* e) override {
    const QPoint d = e->angleDelta();
    // A sideways wheel movement wins over a vertical one, so a plain mouse wheel scrolls the row
    // too. A notch of 120 moves it by 60 pixels, and a positive delta goes back towards the start.
    setOffset(offset_ - (d.x() != 0 ? d.x() : d.y()) / 2.0);
    e->accept();
  }

 private:
  void place() {
    const int w = qRound(su(kPagerThumbW)), h = height(), gap = qRound(su(kPagerThumbGapSu));
    int x = 0;
    for (PagerThumb* t : thumbs_) {
      t->setGeometry(x, 0, w, h);
      x += w + gap;
    }
    // The last gap is taken off again: three thumbnails of 142 with gaps of 18 leave x at 480 and
    // a row of 462. Without thumbnails x - gap is negative, hence the lower limit of 0.
    row_->resize(std::max(0, x - gap), h);
    // Applies the old offset again, because a wider strip or a shorter row may have lowered the
    // maximum.
    setOffset(offset_);
  }

  QWidget* row_;
  std::vector<PagerThumb*> thumbs_;
  double offset_ = 0;
  AnimationController anim_;
  Lifetime life_;
};

// ---- DanceTemplateCard

DanceTemplateCard::DanceTemplateCard(const DanceTemplate& t, QSizeF boxSize, bool isCurrent, QWidget* parent)
    : QWidget(parent), template_(t), box_(boxSize), size_(boxSize), current_(isCurrent) {
  // The frame holds the cover and the video together, so that one mask rounds both and one
  // geometry places them.
  frame_ = new QWidget(this);
  PictureViewOptions o;
  o.fit = BoxFit::cover;
  o.radius = su(kPagerRadiusSu);
  cover_ = new NetImageView(t.cover_url, o, frame_);
  cover_->onLoaded(this, [this](QSize picture) {
    // A side of 0 would divide by zero or flatten the card, so such a picture leaves the box size
    // in use.
    if (picture.width() <= 0 || picture.height() <= 0) return;
    // Keeps the width and lets the height follow the picture: at 300 wide, a picture of 600 by
    // 1000 gives 300 by 500. place() then limits the height to the box.
    size_ = QSizeF(size_.width(), size_.width() * picture.height() / picture.width());
    place();
  });
  if (!t.video_url.isEmpty()) {
    VideoPreviewOptions v;
    v.url = t.video_url;  // a back-end text: only http(s) plays
    v.autoplay = true;
    v.looping = true;
    v.initDelayMs = kPagerPlayerDelayMs;
    v.visibleThreshold = 0.9;
    v.tapToToggle = true;
    v.showPlayIcon = true;
    v.fit = BoxFit::cover;
    // The player callback can outlive the card, so it checks a guarded pointer before calling
    // back.
    QPointer<DanceTemplateCard> card(this);
    v.onController = [card](VideoPlayerController* player) {
      if (card) card->onPlayer(player);
    };
    video_ = new VideoPreview(v, frame_);
    // A card built as a neighbour starts held; setCurrent() lets it go when it comes to the
    // middle.
    video_->setHeld(!current_);
  }
  place();
}

DanceTemplateCard::~DanceTemplateCard() { log("视频模板 销毁 ", template_.title, ", ", addressForLog(template_.video_url)); }

void DanceTemplateCard::setCurrent(bool current) {
  if (current_ == current) return;
  current_ = current;
  if (video_) video_->setHeld(!current_);
}

void DanceTemplateCard::setBoxSize(QSizeF box) {
  if (box == box_) return;
  // Read from the old size before it is overwritten below, so a resize keeps the proportions the
  // cover gave.
  const double ratio = size_.width() > 0 ? size_.height() / size_.width() : box.height() / std::max(1.0, box.width());
  box_ = box;
  // Until the cover has loaded its proportions are unknown and the card fills the box. With a
  // loaded cover of 300 by 500, a box width of 240 gives a height of 400.
  size_ = QSizeF(box.width(), cover_->state() == PictureState::loaded ? box.width() * ratio : box.height());
  place();
}

void DanceTemplateCard::pause() {
  if (video_) video_->pause();
}

void DanceTemplateCard::onPlayer(VideoPlayerController* player) {
  player_ = player;
  // The cover stays up until the preview is initialised, so the card is not blank while the video
  // starts. videoReady_ makes the switch happen once, however often the player reports.
  if (!video_ || !video_->isInitialised() || videoReady_) return;
  videoReady_ = true;
  cover_->hide();
}

void DanceTemplateCard::resizeEvent(QResizeEvent*) { place(); }

void DanceTemplateCard::place() {
  // The carousel scales its neighbouring pages: the box scales with the page.
  const double scale = box_.height() > 0 ? std::min(1.0, height() / box_.height()) : 1.0;
  // The height is cut to the box before scaling, so a tall cover cannot run out of the page. At
  // least one pixel is kept on each side for the geometry and the mask.
  const QSize s(std::max(1, qRound(size_.width() * scale)), std::max(1, qRound(std::min(size_.height(), box_.height()) * scale)));
  frame_->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
  // The mask is in the frame's own coordinates and has to be set again with each new size; the
  // radius shrinks with the card.
  frame_->setMask(pagerRoundedRegion(s, su(kPagerRadiusSu) * scale));
  cover_->setGeometry(QRect(QPoint(0, 0), s));
  if (video_) video_->setGeometry(QRect(QPoint(0, 0), s));
}

// ---- DanceTemplatePagerPage

DanceTemplatePagerPage::DanceTemplatePagerPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  tag_ = danceTemplatePagerTag();
  auto fresh = std::make_shared<DanceTemplatePagerLogic>();
  // The arguments go in before the controller is registered and before buildUi(), which reads the
  // title, start index, examples and templates straight from the state.
  fresh->applyArgs(args);
  logic_ = putLogic(fresh, tag_);
  logic_->onUpdate(this, [this] { render(); });
  // Moves the tick as soon as the photo changes, without waiting for a full render().
  logic_->state.pickedPicture.observe(this, [this] {
    if (strip_) strip_->markChosen(logic_->state.pickedPicture.get().image);
  });
  buildUi();
  QPointer<DanceTemplatePagerPage> page(this);
  // The strip can only tell how far it may scroll once it has its laid-out width, so the start
  // scroll waits a frame. The page may be gone by then, hence the guarded pointer.
  afterNextFrame(this, [page] {
    if (page) page->scrollExamplesOnStart();
  });
}

// Called in the destructor's body, while the members of this class still exist.
DanceTemplatePagerPage::~DanceTemplatePagerPage() { dispose(); }

QWidget* DanceTemplatePagerPage::exampleThumb(int index) const { return strip_ ? strip_->thumb(index) : nullptr; }

QWidget* DanceTemplatePagerPage::exampleStrip() const { return strip_; }

double DanceTemplatePagerPage::exampleStripOffset() const { return strip_ ? strip_->offset() : 0; }

// Creates the widgets in three steps whose order matters: first the bar, carousel, panel and
// create button, then layoutBody(), which touches all of them, and last the carousel's items,
// whose cards need box_. Callbacks kept by child widgets hold guarded or weak pointers to the page
// and the controller.
void DanceTemplatePagerPage::buildUi() {
  const DanceTemplatePagerState& s = logic_->state;
  AppBarOptions bar;
  bar.title = s.currentTemplate.title;
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  area_ = new QWidget(this);
  CarouselOptions o;
  o.loop = false;
  o.autoPlay = false;
  o.showDots = false;
  o.enlargeCenter = true;
  // The carousel opens on the card tapped in the tab, the same index that decides below which card
  // is built as current.
  o.initialPage = s.currentIndex;
  o.buildVisibleOnly = true;
  carousel_ = new Carousel(o, area_);
  fades_[0] = new PagerFade(true, area_);
  fades_[1] = new PagerFade(false, area_);

  panel_ = new QWidget(this);
  auto* heading = new ThemedText(tr_("aivideo_videoshow_template_select"), colorBodyText, sp(30), QFont::Bold, panel_);
  heading->setAlignment(Qt::AlignLeft);
  heading_ = heading;
  QPointer<DanceTemplatePagerPage> page(this);
  ownBox_ = new PagerOwnBox([page] {
    if (page) page->pickOwnPicture();
  }, panel_);
  ownBox_->setObjectName(QStringLiteral("dance_template_own_picture"));
  strip_ = new ExampleStrip(panel_);
  std::weak_ptr<DanceTemplatePagerLogic> weak = logic_;
  strip_->setExamples(s.examples, [weak](QString address) {
    if (auto logic = weak.lock()) logic->selectVideoShowExample(address);
  });

  CreateButtonOptions create;
  create.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create.audit = [] { return AppLogic::ensureRegistered()->state.isAudit; };
  create_ = buildCreateButton(this, s.credits, tr_("aivideo_videoshow_template_btn"), [page] {
    if (page) page->onCreate();
  }, create);

  layoutBody();
  // The builder can run again later, when swiping brings in a card or more items are appended, so
  // it reads the state afresh instead of capturing a list that onMoreLoaded() may have replaced.
  carousel_->setItems(int(s.templates->size()), [this](int i) -> QWidget* {
    const DanceTemplatePagerState& st = logic_->state;
    auto* card = new DanceTemplateCard(st.templates->value(i), box_, i == st.currentIndex);
    // The map holds guarded pointers: a card the carousel has destroyed reads as null and is
    // cleared out in render().
    cards_.insert(i, card);
    return card;
  });
  // The number of items the carousel has been told of; render() appends only what goes beyond it.
  shownCount_ = int(s.templates->size());
  carousel_->controller()->onPageChanged(this, [page](int i) {
    if (page) page->onPageChanged(i);
  });
}

// Chooses the first example at the start, so pressing create without picking anything submits that
// one. Without examples nothing is chosen.
void DanceTemplatePagerPage::scrollExamplesOnStart() {
  const QStringList& examples = logic_->state.examples;
  if (examples.isEmpty()) return;
  logic_->selectVideoShowExample(examples.first());
  const double target = std::clamp(kPagerExampleShift * su(kPagerThumbW + 50), 0.0, strip_->maxOffset());
  log("灵感PageView 示例跳转: ", 0, " ", kPagerExampleShift, ", ", target);
  strip_->animateTo(target);
}

void DanceTemplatePagerPage::onPageChanged(int index) { logic_->onPageChanged(index); }

void DanceTemplatePagerPage::render() {
  const DanceTemplatePagerState& s = logic_->state;
  if (auto* title = dynamic_cast<ThemedText*>(appBar_->titleView())) title->setText(s.currentTemplate.title);
  const int count = int(s.templates->size());
  // Growing from 10 templates to 20 appends 10 and leaves the existing cards and the position
  // alone. The carousel is not shrunk, which is why the count below keeps the larger number.
  if (count > shownCount_) carousel_->appendItems(count - shownCount_);
  shownCount_ = std::max(shownCount_, count);
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (!it.value()) {
      // erase() returns the next entry, so the loop must not step on as well, or it would skip
      // one.
      it = cards_.erase(it);
      continue;
    }
    // Holds the video of each card but the current one, so a swipe stops the old card and starts
    // the new one.
    it.value()->setCurrent(it.key() == s.currentIndex);
    ++it;
  }
  create_->setCredits(s.credits);
  strip_->markChosen(s.pickedPicture.get().image);
}

// Runs the shared picture sequence: choose a source, pick and crop under this page's limits, then
// hand the picture to the controller, which submits it. After the first suspension nothing here
// touches the page, so it may close while the sequence is open.
Task<> DanceTemplatePagerPage::pickOwnPicture() {
  // The card's video would otherwise go on playing behind the sheet. The map gives null for an
  // index without a card.
  if (DanceTemplateCard* c = cards_.value(logic_->state.currentIndex)) c->pause();
  std::shared_ptr<DanceTemplatePagerLogic> logic = logic_;
  OwnPictureSettings s = ownPictureSettings(OwnPictureMember::danceTemplate);
  s.minSide = logic->state.minPictureSide;
  s.cropRatios = logic->state.imageCrop;
  s.chooseSource = []() -> Task<std::optional<ImageSource>> {
    MiSheetOptions o;
    o.title = tr_("aivideo_videoshow_template_sheet_select");
    const QVariant result = co_await MiSheet::show(new PictureGuideSheet, o);
    log("视频舞蹈秀模板 _showSelectGuid ", result);
    // Closing the sheet, or any result other than the gallery choice, gives no source.
    if (result.toString() != kPictureGuideGallery) co_return std::nullopt;
    co_return ImageSource::gallery;
  };
  std::weak_ptr<DanceTemplatePagerLogic> weak = logic;
  s.handOn = [weak](PickedImage picked) -> Task<> {
    // The locked pointer lives in the coroutine's frame and so keeps the controller alive until
    // the submission has ended.
    if (auto l = weak.lock()) co_await l->acceptPicture(picked);
  };
  s.picked = [weak]() {
    auto l = weak.lock();
    // An empty picture stands in when the controller has gone.
    return l ? l->state.pickedPicture.get() : PickedImage();
  };
  co_await ownpicture::start(std::move(s));
}

// The loading layer goes up first; submit() takes it down once the answer has come or an error has
// ended the attempt.
void DanceTemplatePagerPage::onCreate() {
  showLoading();
  logic_->submit();
}

// Gives the bar, heading, example row and create button their fixed heights and leaves the rest to
// the carousel. From that rest come the card box, the viewport fraction and the fades, so a change
// to one height moves everything below it.
void DanceTemplatePagerPage::layoutBody() {
  // A resize can arrive before buildUi() has made the widgets.
  if (!appBar_) return;
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  const int createH = create_->sizeHint().height();
  const int headingH = qRound(su(kPagerHeadingSu));
  const int rowH = qRound(su(kPagerRowSu));
  const int panelH = headingH + rowH + qRound(su(kPagerPanelBottomSu));
  const int top = barH + qRound(su(kPagerTopGapSu));
  // On a very low window the fixed parts need more than there is; the area then becomes 0 high
  // instead of negative.
  const int areaH = std::max(0, height() - top - panelH - createH);
  area_->setGeometry(0, top, width(), areaH);
  const bool wide = AppLogic::ensureRegistered()->state.isWideLayout;
  const double h = wide ? std::min(areaH, kWideMaxHeightPx) : areaH;
  // The width follows from the height, so the cards keep one aspect whatever the window's width.
  const double w = kCardAspect * h;
  box_ = QSizeF(w, h);
  const int boxW = wide ? std::min(width(), qRound(su(kPagerWideBoxSu))) : width();
  const QRect carousel((width() - boxW) / 2, (areaH - qRound(h)) / 2, boxW, qRound(h));
  // The share of the viewport one card takes. With one pixel per unit, a card 450 wide in a box of
  // 1200 is measured against 900 and gives 0.5. The inner limit of 1 avoids dividing by zero while
  // the page has no width.
  const double f = w / std::max(1.0, std::min(double(boxW), su(kPagerMaxViewportSu)));
  log("视频舞蹈秀模板 boxSize: ", w, "x", h, ", height: ", h, ", scale: ", f);
  // A card wider than the viewport gets the whole of it, and a tiny one still gets a twentieth.
  carousel_->setViewportFraction(std::clamp(f, 0.05, 1.0));
  carousel_->setGeometry(carousel);
  const int fade = qRound(su(kPagerFadeSu));
  fades_[0]->setGeometry(carousel.left(), carousel.top(), fade, carousel.height());
  // QRect::right() is the last pixel inside, hence the + 1: a carousel from 100 to 899 with a fade
  // of 200 puts it at 700, ending exactly at 899.
  fades_[1]->setGeometry(carousel.right() + 1 - fade, carousel.top(), fade, carousel.height());
  for (QWidget* f2 : fades_) {
    f2->setVisible(wide);
    // The fades share their parent with the carousel and must lie above it to cover its ends.
    f2->raise();
  }
  // Cards already built took the old box in their constructor, so they are given the new one here;
  // entries whose card is gone are skipped.
  for (const QPointer<DanceTemplateCard>& c : cards_)
    if (c) c->setBoxSize(box_);

  // The heading, own-picture box and strip below are children of the panel, so their positions
  // count from its corner and not from the page's.
  panel_->setGeometry(0, top + areaH, width(), panelH);
  heading_->setGeometry(qRound(su(kPagerRowLeftSu)), 0, width() - qRound(su(kPagerRowLeftSu)), headingH);
  const int thumbW = qRound(su(kPagerThumbW));
  const int left = qRound(su(kPagerRowLeftSu));
  ownBox_->setGeometry(left, headingH, thumbW, rowH);
  // With one pixel per unit the strip starts at 40 + 142 + 18 = 200 and runs to the right edge of
  // the page, so only the examples scroll and the own-picture box stays put.
  const int stripLeft = left + thumbW + qRound(su(kPagerThumbGapSu));
  strip_->setGeometry(stripLeft, headingH, std::max(0, width() - stripLeft), rowH);
  // Over the page area's width, the button centred in it.
  placeCentredCreateBar(create_, QRect(0, 0, width(), height()));
}

void DanceTemplatePagerPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}

void DanceTemplatePagerPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The same colour the fades start from, so the ends of the wide carousel blend into the page.
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}

void installDanceTemplatePagerPage() {
  setRoutePage(QStringLiteral("/aiVideoShowCreateTemplate"),
               [](const RouteArgs& args) -> Page* { return new DanceTemplatePagerPage(args); });
}

namespace {

// The initialiser runs during static initialisation, so the route is registered without an
// explicit call; the constant exists only to carry it. The registration therefore cannot count on
// other files' globals that need construction at run time.
const bool kDanceTemplatePagerInstalled = [] {
  installDanceTemplatePagerPage();
  return true;
}();

}  // namespace
