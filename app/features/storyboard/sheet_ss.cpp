/*
 * Lets the user style the title and the subtitle of a video: font, colour preset, size and place,
 * tried out on a picture of one frame. Choices are kept per tab key in maps, and the controls edit
 * the entry of the current tab. A new font, preset or size runs render(), which refreshes the
 * controls and rebuilds both caption boxes; a drag writes just the stored place, and a tab change
 * refreshes controls and frame without a rebuild. openPreview() shows the same state in a larger
 * preview, and confirm() turns the maps into two CaptionStyle records.
 */
#include "app/features/storyboard/sheet_ss.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <memory>

#include "app/core/animation.h"
#include "app/core/hex_color.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/storyboard/caption_fonts.h"
#include "app/features/storyboard/sheet_parts.h"
#include "app/features/storyboard/sheet_sbg.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/frosted_panel.h"
#include "app/widgets/controls/themed_slider.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/layout/drag_move_box.h"
#include "app/widgets/lists/sideways_strip.h"
#include "app/widgets/lists/tab_slider.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

constexpr int kSsSliderSteps = 1000;
const QColor kSsTint(255, 255, 255, 26);
constexpr ColorPair kSsChipFill{argb(0xFFF5F6FA), argb(0xFF2C2C2E)};
constexpr QColor kSsChipOn = argb(0xFFE8F1FE);

// A caption's content inside its drag box: nothing for a preset that switches it off.
class CaptionView : public QWidget {
 public:
  // The view gets its final size here from the measured look, rounded up so that no edge is cut
  // off. An empty colour means the caption is off: the view is 0 x 0 and paints nothing.
  CaptionView(CaptionLook look, bool framed, QWidget* parent = nullptr)
      : QWidget(parent), look_(std::move(look)), framed_(framed) {
    setObjectName(QStringLiteral("ss_caption"));
    // Presses pass through to the drag box that holds the view.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QSizeF s = look_.color.isEmpty() ? QSizeF(0, 0) : captionSize(look_);
    setFixedSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
  }
  void setFramed(bool framed) {
    if (framed_ == framed) return;
    framed_ = framed;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (look_.color.isEmpty()) return;
    QPainter p(this);
    paintCaption(p, QRectF(rect()), look_);
    p.setPen(QPen(framed_ ? QColor(Qt::white) : QColor(Qt::transparent), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }

 private:
  CaptionLook look_;
  bool framed_;
};

class SsChip : public QAbstractButton {
 public:
  // The shared body of the font, style and preview buttons: it paints fill and border by checked
  // state, and draw_ adds the content on top. The chips are not exclusive by themselves; a click
  // toggles one, then renderControls() sets the checked state of them all.
  SsChip(QSize size, std::function<void(QPainter&, const QRect&)> draw, QWidget* parent)
      : QAbstractButton(parent), draw_(std::move(draw)) {
    setCheckable(true);
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(isChecked() ? kPrimaryColor : QColor(Qt::transparent), su(3)));
    p.setBrush(isChecked() ? (isDarkTheme() ? QColor(0x1C2A40) : kSsChipOn) : pickThemeColor(kSsChipFill));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), su(12), su(12));
    draw_(p, rect());
  }

 private:
  std::function<void(QPainter&, const QRect&)> draw_;
};

class SsTab : public QAbstractButton {
 public:
  SsTab(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(suRounded(180), suRounded(70));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(std::max(1, suRounded(30)));
    f.setBold(isChecked());
    p.setFont(f);
    p.setPen(pickThemeColor(colorBodyText));
    p.drawText(rect().adjusted(0, 0, 0, -suRounded(12)), Qt::AlignCenter, text());
    if (isChecked()) {
      QLinearGradient g(0, 0, width(), 0);
      g.setColorAt(0, QColor(0x1973F9));
      g.setColorAt(1, QColor(0x7B61FF));
      p.setPen(Qt::NoPen);
      p.setBrush(g);
      p.drawRoundedRect(QRectF(width() * 0.3, height() - su(10), width() * 0.4, su(6)), su(3), su(3));
    }
  }
};

}  // namespace

// A landscape video is limited by the window's width, a portrait or square one by its height, and
// neither is enlarged beyond its own size. In a 1200 x 800 window 1920 x 1080 gives 1200 x 675,
// and 1080 x 1920 gives 450 x 800. A video without a positive size gets the whole window.
QSize ssPreviewWindowSize(QSizeF window, QSizeF video) {
  const double vw = video.width(), vh = video.height();
  if (!(vw > 0 && vh > 0)) return window.toSize();
  double w = std::min(window.width(), vw);
  double h = w * vh / vw;
  log("SheetSS preview window: ", window.width(), "x", window.height(), ", video: ", vw, "x", vh);
  if (!(vh < vw)) {
    h = std::min(window.height(), vh);
    w = h * vw / vh;
  }
  log("SheetSS viewSize ", w, ", ", h);
  return {int(std::lround(w)), int(std::lround(h))};
}

// A size outside the limits is replaced by their middle, rounded up, not by the nearer limit: 10
// with limits 20 and 45 gives 33.
double ssOpeningSize(double size, double min, double max) {
  if (size >= min && size <= max) return size;
  return std::ceil((min + max) / 2);
}

QString ssTitleDemo(int length) {
  const QString demo = tr_("aivideo_create_title_s_t_sheet_demo_tit");
  return length < 1 ? demo.left(7) : demo.left(length);
}

// The preview of one frame: the picture (and the background layers when one is given), the
// guide lines and the two caption boxes. Drawn from cached layers.
class SheetSS::Preview : public QWidget {
 public:
  Preview(SheetSS* sheet, QSize size, double radius, QWidget* parent)
      : QWidget(parent), sheet_(sheet), radius_(radius) {
    setObjectName(QStringLiteral("ss_preview"));
    setFixedSize(size);
    const SheetSSInputs& in = sheet_->in_;
    const double s = in.videoSize.width() > 0 ? width() / in.videoSize.width() : 1;
    inner_ = size;
    if (in.material) {
      const double t = sbgSide(in.material->width) * s, u = sbgSide(in.material->height) * s;
      inner_ = sbgFittedSize(size, t, u);
    }
    // The sample is shown until the screenshot has arrived, and stays if there is none or its
    // loading gives no image.
    setPicture(subtitleSample(width() > height()));
    if (in.material && !in.material->screenshot.isEmpty()) {
      // A hidden one-pixel view that serves purely as a loader; its image is copied into the
      // layers and the view itself is not shown.
      loader_ = new NetImageView(in.material->screenshot, {}, this);
      loader_->setFixedSize(1, 1);
      loader_->hide();
      loader_->onLoaded(this, [this](QSize) {
        if (!loader_->image().isNull()) setPicture(loader_->image().convertToFormat(QImage::Format_ARGB32_Premultiplied));
      });
    }
    rebuildBoxes();
  }
  void setPicture(const QImage& picture) {
    // The layers are painted here once, so that a repaint just copies one finished image. Without
    // a chosen background the picture simply covers the frame.
    base_ = coverImage(picture, size());
    const SheetSSInputs& in = sheet_->in_;
    layered_ = base_;
    if (in.subtitleBackground && !base_.isNull()) {
      // The order matters: blur, then a light tint, then the chosen colour, and the sharp picture
      // in its own shape on top. A colour that cannot be read leaves the tinted blur. The blur
      // radius grows with the screen's pixel ratio.
      layered_ = gaussianBlur(base_, 22 * devicePixelRatioF());
      QPainter p(&layered_);
      p.fillRect(layered_.rect(), kSsTint);
      if (in.subtitleBackground->color != QLatin1String("blur"))
        if (const std::optional<QColor> c = tryHexToColor(in.subtitleBackground->color)) p.fillRect(layered_.rect(), *c);
      const QImage fitted = coverImage(picture, inner_);
      p.drawImage((width() - inner_.width()) / 2, (height() - inner_.height()) / 2, fitted);
    }
    update();
  }
  // A redraw places both boxes from the stored positions.
  void rebuildBoxes() {
    // A box may be rebuilt from inside its own press (a touch selects its tab).
    for (DragMoveBox* old : {title_, subtitle_})
      if (old) {
        // deleteLater() waits for the event loop, so without hide() the old box would still show
        // beside the new one.
        old->hide();
        old->deleteLater();
      }
    log("SheetSS _offsets ", width(), " ", height(), " ", sheet_->positions_.value(kSubtitleTab).y());
    title_ = makeBox(kTitleTab);
    subtitle_ = makeBox(kSubtitleTab);
  }
  DragMoveBox* box(const QString& key) const { return key == kTitleTab ? title_ : subtitle_; }
  // The white frame follows the current tab without rebuilding the boxes.
  void frameTab(const QString& key) {
    // CaptionView has no Q_OBJECT, so findChildren() cannot look for it by type. The object name
    // is what makes the cast valid, and no other kind of widget inside a box may use it.
    for (auto [k, b] : {std::pair{kTitleTab, title_}, std::pair{kSubtitleTab, subtitle_}})
      if (b)
        for (QWidget* w : b->findChildren<QWidget*>())
          if (w->objectName() == QLatin1String("ss_caption")) static_cast<CaptionView*>(w)->setFramed(k == key);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius_, radius_);
    // The clip rounds the picture and the guide lines; the caption boxes are child widgets and are
    // not clipped by it.
    p.setClipPath(clip);
    if (!layered_.isNull()) p.drawImage(0, 0, layered_);
    p.setPen(QPen(QColor(255, 255, 255, 128), 1));
    p.drawLine(QPointF(0, height() / 2.0), QPointF(width(), height() / 2.0));
    p.drawLine(QPointF(width() / 2.0, 0), QPointF(width() / 2.0, height()));
  }

 private:
  DragMoveBox* makeBox(const QString& key) {
    const SheetSSInputs& in = sheet_->in_;
    const double s = in.videoSize.width() > 0 ? width() / in.videoSize.width() : 1;
    const FontStylePresetPtr preset = sheet_->presetOf(key);
    const FontOptionPtr font = sheet_->fontOf(key);
    CaptionLook look;
    look.text = key == kTitleTab ? ssTitleDemo(in.titleLength) : tr_("aivideo_create_title_s_t_sheet_demo_sub");
    look.color = preset ? preset->color : QString();
    look.stcolor = preset ? preset->stcolor : QString();
    look.shcolor = preset ? preset->shcolor : QString();
    look.family = captionFamilyOf(font ? font->name : QString());
    look.size = sheet_->fontSizeOf(key);
    look.scale = s;
    auto* view = new CaptionView(look, sheet_->currentTab() == key);
    // Each preview places the caption from the shared fractions against its own size.
    const QPointF start = caption_place::offsetIn(sheet_->positions_.value(key), size());
    // The callback needs the box, which does not exist until its constructor has returned, so it
    // finds it through this shared pointer. The QPointer turns null if the box is deleted.
    auto placed = std::make_shared<QPointer<DragMoveBox>>();
    auto dragged = std::make_shared<bool>(false);
    auto* box = new DragMoveBox(
        key == kTitleTab ? QStringLiteral("drag_move_box_title") : QStringLiteral("drag_move_box_subtitles"), view,
        key == kTitleTab ? LockType::unknown : LockType::lockX, start, [this, key] { sheet_->selectTab(key); },
        [this, key, start, placed, dragged](QPointF offset) {
          // A box also reports where it placed itself after each layout: that only shows the
          // stored place. The place changes from the first drag on.
          const DragMoveBox* b = placed->data();
          // With a start of y = 100 and a box 40 high, a first report of 120 is such a placement
          // and is dropped. Storing it would shift the caption at the next rebuild although nobody
          // dragged it.
          if (!*dragged && b && b->boxSize() && b->offset() == start + QPointF(0, b->boxSize()->height() / 2)) return;
          *dragged = true;
          sheet_->moveCaption(key, caption_place::placeOf(offset, size()));
        },
        this);
    *placed = box;
    // Offsets count from the frame's centre to the middle of the box.
    box->setOrigin(QPointF((width() - view->width()) / 2.0, (height() - view->height()) / 2.0));
    // A child added to a parent that is already visible stays hidden until it is shown.
    box->show();
    return box;
  }

  SheetSS* sheet_;
  double radius_;
  QSize inner_;
  QImage base_, layered_;
  NetImageView* loader_ = nullptr;
  DragMoveBox* title_ = nullptr;
  DragMoveBox* subtitle_ = nullptr;
};

// The maps are filled before the preview is created because its constructor reads them, and the
// tab observer is added after the parts that it uses exist.
SheetSS::SheetSS(SheetSSInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
  installCaptionFamilies();
  log("SheetSS defaultTitle ", in_.titleStyle.toText());
  log("SheetSS defaultSubtitles ", in_.subtitleStyle.toText());
  struct Side {
    QString key;
    const CaptionStyle& style;
    int min, max;
  };
  // Both captions start from the saved styles. An id is kept even when no such option is offered;
  // fontOf() and presetOf() then choose a replacement.
  for (const Side& side : {Side{kSubtitleTab, in_.subtitleStyle, in_.subtitleFontMin, in_.subtitleFontMax},
                           Side{kTitleTab, in_.titleStyle, in_.titleFontMin, in_.titleFontMax}}) {
    fontIds_[side.key] = side.style.font_id;
    styleIds_[side.key] = side.style.font_style_id;
    minSizes_[side.key] = side.min;
    maxSizes_[side.key] = side.max;
    positions_[side.key] = {side.style.x, side.style.y};
    fontSizes_[side.key] = ssOpeningSize(side.style.font_size, side.min, side.max);
  }
  log("SheetSS initData fontSize ", fontSizes_.value(kSubtitleTab), " ", fontSizes_.value(kTitleTab));

  auto* column = new QVBoxLayout(this);
  // The sheet frame has no side padding of its own: the controls keep 40 units from its edges.
  column->setContentsMargins(suRounded(40), 0, suRounded(40), suRounded(10));
  column->setSpacing(suRounded(16));
  preview_ = new Preview(this, previewSize(), su(24), this);
  column->addWidget(preview_, 0, Qt::AlignHCenter);

  auto* header = new QHBoxLayout();
  for (const auto& [key, label] : {std::pair{kSubtitleTab, "aivideo_create_title_s_t_sheet_s"},
                                   std::pair{kTitleTab, "aivideo_create_title_s_t_sheet_t"}}) {
    auto* tab = new SsTab(tr_(label), this);
    tab->setObjectName(QStringLiteral("ss_tab_") + key);
    connect(tab, &QAbstractButton::clicked, this, [this, k = key] { selectTab(k); });
    header->addWidget(tab);
    tabs_.append(tab);
  }
  header->addStretch(1);
  auto* pill = new SsChip(QSize(suRounded(104), suRounded(50)), [](QPainter& p, const QRect& r) {
    QFont f;
    f.setPixelSize(std::max(1, suRounded(24)));
    p.setFont(f);
    p.setPen(kPrimaryColor);
    p.drawText(r, Qt::AlignCenter, tr_("aivideo_create_title_s_t_sheet_preview"));
  }, this);
  pill->setCheckable(false);
  pill->setObjectName(QStringLiteral("ss_preview_button"));
  connect(pill, &QAbstractButton::clicked, this, [this] { openPreview(); });
  header->addWidget(pill);
  column->addLayout(header);

  // The tab view: one page per tab, both showing the current tab's sections, slid sideways
  // from one to the other when the tab changes.
  tabPages_ = new QWidget(this);
  tabPages_->setObjectName(QStringLiteral("ss_tab_pages"));
  tabPages_->setFixedHeight(suRounded(kSsTabViewHeight));
  tabPages_->installEventFilter(this);
  // Each page gets its own full set of controls, collected in shared lists, so renderControls()
  // keeps both alike and the page sliding in already shows the new tab.
  for (QWidget*& page : tabPage_) page = buildSections(tabPages_);
  column->addWidget(tabPages_);
  tabSlider_ = std::make_unique<TabSlider>(tabPages_, 2, kSsTabSlideMs, 0, [this](int i) { return tabPage_[i]; });
  auto* confirmButton = new StoryboardSheetButton(tr_("aivideo_create_sheet_btn_confirm"), StoryboardSheetButton::Kind::primary, this);
  confirmButton->setObjectName(QStringLiteral("sheet_confirm"));
  connect(confirmButton, &QAbstractButton::clicked, this, [this] { confirm(); });
  column->addLayout(centredFullWidth(confirmButton));
  // The boxes are not rebuilt here: a touch on a box selects its tab, and a rebuild would replace
  // the box in the middle of that press.
  currentTab_.observe(this, [this] {
    log("SheetSS tab change ", currentTab());
    renderControls();
    preview_->frameTab(currentTab());
    tabSlider_->show(tabIndexOf(currentTab()));
  });
  render();
}

SheetSS::~SheetSS() = default;

QWidget* SheetSS::buildSections(QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(suRounded(16));
  auto section = [&](const char* key) {
    auto* t = new ThemedText(tr_(key), colorBodyText, su(28), QFont::DemiBold, page);
    t->setAlignment(Qt::AlignLeft);
    column->addWidget(t);
  };
  section("aivideo_create_title_s_t_sheet_font");
  column->addLayout(buildChips(true, page));
  section("aivideo_create_title_s_t_sheet_style");
  column->addLayout(buildChips(false, page));
  section("aivideo_create_title_s_t_sheet_fontsize");
  auto* sizeRow = new QHBoxLayout();
  auto* slider = new QSlider(Qt::Horizontal, page);
  slider->setObjectName(QStringLiteral("ss_size_slider"));
  styleThemedSlider(slider);
  slider->setRange(0, kSsSliderSteps);
  // The handler asks for the current tab when it runs, not when it is built, so the slider of
  // either page edits the current caption. With limits 20 and 60, step 260 gives 30.4.
  connect(slider, &QSlider::valueChanged, this, [this](int step) {
    if (settingSlider_) return;
    const double lo = minSizes_.value(currentTab()), hi = maxSizes_.value(currentTab());
    onFontSizeChanged(lo + (hi - lo) * step / kSsSliderSteps);
  });
  sizeRow->addWidget(slider, 1);
  auto* sizeText = new QLabel(page);
  sizeText->setFixedWidth(suRounded(70));
  sizeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  sizeRow->addWidget(sizeText);
  column->addLayout(sizeRow);
  column->addStretch(1);
  sliders_.append(slider);
  sizeTexts_.append(sizeText);
  return page;
}

bool SheetSS::eventFilter(QObject* watched, QEvent* event) {
  // TabSlider places the pages, not a layout, so they must be placed again when the container
  // changes size. The filter is installed before the slider is created, hence the test for null.
  if (watched == tabPages_ && event->type() == QEvent::Resize && tabSlider_) tabSlider_->place();
  return QWidget::eventFilter(watched, event);
}

int SheetSS::tabIndexOf(const QString& key) { return key == kTitleTab ? 1 : 0; }

double SheetSS::tabSlidePosition() const { return tabSlider_ ? tabSlider_->position() : 0; }

// Returns the strip wrapped in a layout. Both kinds of chip store their option's id as a property,
// by which renderControls() finds the one to check.
QHBoxLayout* SheetSS::buildChips(bool fonts, QWidget* parent) {
  // A horizontal list: as many chips as the configuration offers, scrolled sideways within
  // the sheet's width instead of widening it.
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(suRounded(20));
  if (fonts) {
    for (const FontOptionPtr& f : in_.fonts) {
      const QString family = captionFamilyOf(f->name);
      auto* chip = new SsChip(QSize(suRounded(170), suRounded(80)), [name = f->name, family](QPainter& p, const QRect& r) {
        QFont font(family);
        font.setPixelSize(std::max(1, suRounded(28)));
        p.setFont(font);
        p.setPen(pickThemeColor(colorBodyText));
        p.drawText(r, Qt::AlignCenter, name);
      }, parent);
      chip->setProperty("option_id", f->font_id);
      connect(chip, &QAbstractButton::clicked, this, [this, id = f->font_id] { selectFont(id); });
      row->addWidget(chip);
      fontChips_.append(chip);
    }
  } else {
    for (const FontStylePresetPtr& s : in_.stylePresets) {
      auto* chip = new SsChip(QSize(suRounded(74), suRounded(74)), [preset = *s](QPainter& p, const QRect& r) {
        if (preset.color.isEmpty()) {
          // The caption switched off: a slashed circle.
          p.setPen(QPen(captionGreyColor, std::max(1.5, su(3))));
          p.setBrush(Qt::NoBrush);
          // An inset of 28 percent on each side leaves a circle 44 percent of the chip's width.
          // The line joins two corners of its bounding square, so it sticks out at both ends.
          const QRectF c = QRectF(r).adjusted(r.width() * 0.28, r.height() * 0.28, -r.width() * 0.28, -r.height() * 0.28);
          p.drawEllipse(c);
          p.drawLine(c.bottomLeft(), c.topRight());
          return;
        }
        CaptionLook look{QStringLiteral("T"), preset.color, preset.stcolor, preset.shcolor, QStringLiteral("PuHui"), 21, 1, 900};
        const QSizeF size = captionSize(look);
        paintCaption(p, QRectF(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2, size.width(), size.height()), look);
      }, parent);
      connect(chip, &QAbstractButton::clicked, this, [this, id = s->font_style_id] { selectStyle(id); });
      chip->setProperty("option_id", s->font_style_id);
      row->addWidget(chip);
      styleChips_.append(chip);
    }
  }
  row->addStretch(1);
  auto* strip = buildSidewaysStrip(content, suRounded(fonts ? 80 : 74), parent);
  strip->setObjectName(fonts ? QStringLiteral("ss_font_strip") : QStringLiteral("ss_style_strip"));
  auto* outer = new QHBoxLayout();
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(strip);
  return outer;
}

// Takes a third of the window's height and the width that the video's shape asks for. While the
// sheet is its own window, a height of 800 is assumed: the preview is then 267 high, and 1920 x
// 1080 makes it 475 wide. An unknown shape gives a square.
QSize SheetSS::previewSize() const {
  const double vw = in_.videoSize.width(), vh = in_.videoSize.height();
  const int screenH = window() && window() != this ? window()->height() : 800;
  const int h = int(std::lround(screenH / 3.0));
  if (!(vw > 0 && vh > 0)) return {h, h};
  return {int(std::lround(vw * h / vh)), h};
}

QWidget* SheetSS::preview() const { return preview_; }

DragMoveBox* SheetSS::captionBox(const QString& key) const { return preview_->box(key); }

// A saved id that is not among the options falls back to the first font, so an empty list is what
// makes the result null.
FontOptionPtr SheetSS::fontOf(const QString& key) const {
  for (const FontOptionPtr& f : in_.fonts)
    if (f->font_id == fontIds_.value(key)) return f;
  return in_.fonts.isEmpty() ? nullptr : in_.fonts.first();
}

// The fallback skips presets without a colour, so an unknown id does not switch the caption off;
// such a preset is returned when its own id was chosen. Null means that no id matched and no
// preset has a colour.
FontStylePresetPtr SheetSS::presetOf(const QString& key) const {
  for (const FontStylePresetPtr& p : in_.stylePresets)
    if (p->font_style_id == styleIds_.value(key)) return p;
  for (const FontStylePresetPtr& p : in_.stylePresets)
    if (!p->color.isEmpty()) return p;
  return nullptr;
}

int SheetSS::fontSizeOf(const QString& key) const { return int(std::lround(fontSizes_.value(key))); }

void SheetSS::selectTab(const QString& key) { currentTab_.set(key); }

// A different font can change the caption's measured size, which CaptionView fixes when it is
// built, so the boxes are rebuilt.
void SheetSS::selectFont(const QString& fontId) {
  fontIds_[currentTab()] = fontId;
  render();
}

void SheetSS::selectStyle(const QString& styleId) {
  styleIds_[currentTab()] = styleId;
  render();
}

// Keeps whole sizes: a slider value of 30.4 is stored as 30, and render() then moves the handle
// back to the step for 30.
void SheetSS::onFontSizeChanged(double value) {
  // std::lround rounds halves away from zero.
  fontSizes_[currentTab()] = double(std::lround(value));
  render();
}

// Does not redraw, since a rebuild would replace the box in the middle of its drag. The place is
// read by the next rebuild and by styleOf().
void SheetSS::moveCaption(const QString& key, QPointF place) {
  positions_[key] = place;
  log(key == kTitleTab ? "SheetSS title: " : "SheetSS subtitle: ", place.y());
}

// Takes the values from the options really in use, fallbacks included, so a saved id that is not
// offered is replaced in the result. Without a font or preset those fields keep the defaults of
// CaptionStyle.
CaptionStyle SheetSS::styleOf(const QString& key) const {
  CaptionStyle s;
  if (const FontOptionPtr f = fontOf(key)) {
    s.font_id = f->font_id;
    s.font_name = f->name;
  }
  s.font_size = fontSizeOf(key);
  if (const FontStylePresetPtr p = presetOf(key)) {
    s.font_style_id = p->font_style_id;
    s.color = p->color;
    s.stcolor = p->stcolor;
    s.shcolor = p->shcolor;
  }
  s.x = positions_.value(key).x();
  s.y = positions_.value(key).y();
  return s;
}

// Passes the title's style first, then the subtitle's. The callback runs at most once, but closing
// is asked for in either case.
void SheetSS::confirm() {
  if (!confirmed_ && in_.onConfirm) {
    confirmed_ = true;
    in_.onConfirm(styleOf(kTitleTab), styleOf(kSubtitleTab));
  }
  MiSheet::close(this);
}

// Shows the large preview and waits until it is closed. Drags in it are stored in the sheet's
// positions, so the render() at the end moves the small preview's captions to match. The sheet may
// be gone by then, which is why self is tested.
Task<> SheetSS::openPreview() {
  QWidget* host = window();
  const QSize area = host ? host->size() : QSize(1200, 800);
  const QSize size = ssPreviewWindowSize(QSizeF(area), in_.videoSize);
  Router* router = installedRouter();
  if (!router) co_return;
  QPointer<SheetSS> self(this);
  ModalOptions options;
  options.maskArgb = 0xFF1B1B1B;
  options.placement = ModalOptions::Placement::center;
  // The window grows from nothing to its full size as it opens.
  options.scaleIn = true;
  options.curve = Curve::cubic(0.42, 0, 0.58, 1);
  co_await router->pushModal([this, size]() -> QWidget* {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("font_style_view"));
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new Preview(this, size, 0, page), 0, Qt::AlignCenter);
    auto* close = new RoundCloseButton(page);
    close->setObjectName(QStringLiteral("ss_preview_close"));
    connect(close, &QAbstractButton::clicked, page, [] {
      if (Router* r = installedRouter()) r->back();
    });
    close->move(size.width() - close->sizeHint().width() - suRounded(20), suRounded(20));
    return page;
  }, options);
  if (self) render();
}

void SheetSS::render() {
  renderControls();
  preview_->rebuildBoxes();
}

void SheetSS::renderControls() {
  const QString tab = currentTab();
  for (QAbstractButton* t : tabs_) t->setChecked(t->objectName().endsWith(tab));
  const FontOptionPtr font = fontOf(tab);
  // Compared with the font in use, not with the saved id, so a fallback is marked too.
  for (QAbstractButton* c : fontChips_) c->setChecked(font && c->property("option_id").toString() == font->font_id);
  const FontStylePresetPtr preset = presetOf(tab);
  for (QAbstractButton* c : styleChips_)
    c->setChecked(preset && c->property("option_id").toString() == preset->font_style_id);
  const double lo = minSizes_.value(tab), hi = maxSizes_.value(tab);
  // setValue() emits valueChanged, which without this flag would store a size and call render()
  // again from inside this one.
  settingSlider_ = true;
  for (QSlider* slider : std::as_const(sliders_)) {
    slider->setEnabled(hi > lo);
    // The inverse of the slider's handler: 30 with limits 20 and 60 gives step 250. Equal limits
    // would divide by zero, so the slider is then disabled and set to 0.
    slider->setValue(hi > lo ? int(std::lround((fontSizes_.value(tab) - lo) / (hi - lo) * kSsSliderSteps)) : 0);
  }
  settingSlider_ = false;
  for (QLabel* text : std::as_const(sizeTexts_)) text->setText(QString::number(fontSizeOf(tab)));
}
