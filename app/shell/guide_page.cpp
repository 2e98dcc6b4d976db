#include "app/shell/guide_page.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/media/media_source.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_logic.h"
#include "app/shell/guide_logic.h"
#include "app/widgets/media/video_preview.h"

namespace {

// Design units of one page.
constexpr double kPanelHeightUnits = 1136;
constexpr double kTitleUnits = 60;
constexpr double kTitleGapUnits = 16;
constexpr double kTextUnits = 26;
constexpr double kTextGapUnits = 57;
constexpr double kButtonWidthUnits = 670 * 1.2;
constexpr double kButtonHeightUnits = 100 * 1.2;
constexpr double kButtonRadiusUnits = 20;
constexpr double kButtonTextUnits = 34;
constexpr double kButtonGapUnits = 58;
// The clip plays once a fifth of it shows; its player is made 200 ms after the view.
constexpr double kVisibleThreshold = 0.2;
constexpr int kPlayerDelayMs = 200;
// The bottom safe inset when the platform reports none (the desktop never does).
constexpr double kBottomInsetUnits = 10;

constexpr QColor kBackground = argb(0xFF2C2C2C);
constexpr QColor kGuideWhite = argb(0xFFFFFFFF);

// The display face of the titles; a bold CJK face stands in for it.
QFont titleFont(const QFont& base, double px) {
  QFont f = pixelFont(base, px, QFont::Bold);
  f.setFamilies({QStringLiteral("PuHui"), QStringLiteral("Noto Sans CJK SC"), base.family()});
  return f;
}


// The cover under the clip: fitted to the width, aligned to the top centre. It shows while
// the player starts (and where none can), decoded when its page first shows.
class CoverView : public QWidget {
 public:
  CoverView(const QString& cover, QWidget* parent) : QWidget(parent), cover_(cover) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  const QImage& picture() {
    if (!tried_) {
      tried_ = true;
      const std::optional<QString> file = assetFilePath(cover_);
      if (!file || !picture_.load(*file)) log("GuidePage cover missing ", cover_);
    }
    return picture_;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QImage& image = picture();
    if (image.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, width(), image.height() * double(width()) / image.width()), image);
  }

 private:
  QString cover_;
  QImage picture_;
  bool tried_ = false;
};

class NextButton : public QAbstractButton {
 public:
  explicit NextButton(QWidget* parent) : QAbstractButton(parent) {
    setText(guideNextButtonText());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  QSize sizeHint() const override { return QSize(suRounded(kButtonWidthUnits), suRounded(kButtonHeightUnits)); }

 protected:
  // No press highlight: the box looks the same pressed or not.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kPrimaryColor);
    p.drawRoundedRect(QRectF(rect()), su(kButtonRadiusUnits), su(kButtonRadiusUnits));
    p.setPen(kGuideWhite);
    p.setFont(pixelFont(font(), sp(kButtonTextUnits), QFont::Bold));
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

// The bottom panel: the gradient, the title, the text and the next button.
class IntroPanel : public QWidget {
 public:
  IntroPanel(const GuideIntroItem& item, QWidget* parent) : QWidget(parent), item_(item) {
    button_ = new NextButton(this);
    button_->setObjectName(QStringLiteral("guide_next_button"));
  }
  NextButton* button() const { return button_; }
  const GuideIntroItem& item() const { return item_; }

  // The column from the bottom up: inset, gap, button, gap, text, gap, title.
  void place() {
    const QSize b = button_->sizeHint();
    const int buttonTop = height() - suRounded(kBottomInsetUnits) - suRounded(kButtonGapUnits) - b.height();
    button_->setGeometry((width() - b.width()) / 2, buttonTop, b.width(), b.height());
    update();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(0.53, QColor(0, 0, 0, 0));
    shade.setColorAt(0.70, QColor(0, 0, 0, int(std::lround(0.678 * 255))));
    shade.setColorAt(0.86, QColor(0, 0, 0, 255));
    shade.setColorAt(1, QColor(0, 0, 0, 255));
    p.fillRect(rect(), shade);

    const QFont textFont = pixelFont(font(), sp(kTextUnits), QFont::Normal);
    const QFont headFont = titleFont(font(), sp(kTitleUnits));
    const QFontMetricsF textMetrics(textFont);
    const QFontMetricsF headMetrics(headFont);
    const double textBottom = button_->geometry().top() - su(kTextGapUnits);
    const double textTop = textBottom - textMetrics.height();
    const double titleBottom = textTop - su(kTitleGapUnits);
    const double titleTop = titleBottom - headMetrics.height();
    p.setPen(kGuideWhite);
    p.setFont(textFont);
    p.drawText(QRectF(0, textTop, width(), textMetrics.height()), Qt::AlignCenter,
               textMetrics.elidedText(item_.text, Qt::ElideRight, width()));
    p.setFont(headFont);
    p.drawText(QRectF(0, titleTop, width(), headMetrics.height()), Qt::AlignCenter,
               headMetrics.elidedText(item_.title, Qt::ElideRight, width()));
  }

 private:
  GuideIntroItem item_;
  NextButton* button_;
};

}  // namespace

// One page of the pager: the clip at the top, the panel at the bottom, clipped to the page.
class GuidePage::IntroPage : public QWidget {
 public:
  IntroPage(int index, const GuideIntroItem& item, QWidget* parent)
      : QWidget(parent), index_(index), video_(item.video) {
    setObjectName(QStringLiteral("guide_intro_page_%1").arg(index));
    cover_ = new CoverView(item.cover, this);
    panel_ = new IntroPanel(item, this);
  }
  VideoPreview* media() const { return media_; }

  // Only the page in view and the one being turned to hold a player: six players at once
  // reserve gigabytes of address space and a hundred threads. A released page shows its cover.
  void setMediaWanted(bool wanted) {
    if (wanted == (media_ != nullptr)) return;
    if (!wanted) {
      delete std::exchange(media_, nullptr);
      return;
    }
    VideoPreviewOptions o;
    o.url = video_;
    o.autoplay = true;
    o.looping = true;
    o.fit = BoxFit::fitWidth;
    o.alignment = Qt::AlignTop | Qt::AlignHCenter;
    o.visibleThreshold = kVisibleThreshold;
    o.initDelayMs = kPlayerDelayMs;
    media_ = new VideoPreview(std::move(o), this);
    media_->setObjectName(QStringLiteral("guide_media_%1").arg(index_));
    panel_->raise();
    place();
    media_->show();
  }
  CoverView* cover() const { return cover_; }
  IntroPanel* panel() const { return panel_; }

  void place() {
    const int w = width();
    const QRect clip(0, 0, w, int(std::lround(w * kClipHeight / kClipWidth)));
    cover_->setGeometry(clip);
    if (media_) media_->setGeometry(clip);
    const int panelHeight = suRounded(kPanelHeightUnits);
    panel_->setGeometry(0, height() - panelHeight, w, panelHeight);
    panel_->place();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  int index_;
  QString video_;
  CoverView* cover_;
  VideoPreview* media_ = nullptr;
  IntroPanel* panel_;
};

GuidePage::GuidePage(const RouteArgs& args) : Page(args) {
  setObjectName(QStringLiteral("guide_page"));
  logic_ = putLogic(std::make_shared<GuideLogic>(registry().tryFind<AppLogic>()));
  const QList<GuideIntroItem>& items = guideIntroItems();
  for (int i = 0; i < items.size(); ++i) {
    auto* page = new IntroPage(i, items[i], this);
    connect(page->panel()->button(), &QAbstractButton::clicked, this, [this] { logic_->nextView(); });
    pages_ << page;
  }
  PagerController& pager = *logic_->state.pagerController;
  pager.onPosition(this, [this] { placePages(); });
  pager.onPageChanged(this, [this](int index) { onPageChanged(index); });
  Units::observe(this, [this] {
    for (IntroPage* page : pages_) page->place();
  });
  placePages();
}

void GuidePage::onPageChanged(int index) {
  logic_->state.pageIndex = index;
  log("当前页数: ", index);
}

int GuidePage::pageCount() const { return int(pages_.size()); }

QWidget* GuidePage::introPage(int index) const {
  return index >= 0 && index < pages_.size() ? pages_[index] : nullptr;
}

QAbstractButton* GuidePage::nextButton(int index) const {
  return index >= 0 && index < pages_.size() ? pages_[index]->panel()->button() : nullptr;
}

VideoPreview* GuidePage::mediaView(int index) const {
  return index >= 0 && index < pages_.size() ? pages_[index]->media() : nullptr;
}

QWidget* GuidePage::coverView(int index) const {
  return index >= 0 && index < pages_.size() ? pages_[index]->cover() : nullptr;
}

void GuidePage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), kBackground); }

void GuidePage::resizeEvent(QResizeEvent*) { placePages(); }

// Pages side by side, the pager's position at the left edge; pages out of sight are hidden and
// release their players (at most two pages show: the one in view and the one turned to).
void GuidePage::placePages() {
  const double position = logic_->state.pagerController->position();
  const int w = width();
  for (int i = 0; i < pages_.size(); ++i) {
    const int x = int(std::lround((i - position) * w));
    const bool shown = x > -w && x < w;
    pages_[i]->setGeometry(x, 0, w, height());
    pages_[i]->setVisible(shown);
    pages_[i]->setMediaWanted(shown || (w <= 0 && i == int(std::lround(position))));
  }
}
