/*
 * Shows an example work, its picture or video, together with the prompt and pictures it was made
 * from, and lets the user take over its settings. The constructor parses item_.params into
 * settings_ and then builds the column; settings_ decides both whether the input section appears
 * and what makeSame returns. makeSame closes the enclosing MiSheet with those settings, and
 * showHotCaseSheet, which awaits that sheet, gives them to its caller or nullopt when there are
 * none. The button floats over the scrolling column, and resizeEvent places both.
 */
#include "app/widgets/sheets/hot_case_sheet.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QScrollArea>
#include <algorithm>
#include <exception>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/media/video_player_client.h"
#include "app/paint/colors.h"
#include "app/state/sora_post_data.h"
#include "app/widgets/animation/looping_animations.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/image_preview.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/video_preview.h"
#include "app/widgets/sheets/app_sheet.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

constexpr ColorPair kPromptColor{argb(0xFF888888), argb(0xFF999999)};
// Height over width, used when an item's size is missing, unreadable or has a zero side.
constexpr double kUnknownRatio = 1.56;
constexpr double kMaxContentWidth = 1024;
constexpr double kInputPictureWidth = 340;
constexpr double kCardPadding = 14;
constexpr double kSheetCardRadius = 40;
constexpr double kPictureRadius = 28;

PictureViewOptions pictureOptions() {
  PictureViewOptions o;
  o.fit = BoxFit::cover;
  o.radius = su(kPictureRadius);
  o.placeholder = [] { return newPictureLoadingMark(); };
  o.errorView = [] { return newBrokenPictureMark(); };
  return o;
}

// A rounded card with a light shadow and 14 units of padding round one view.
class MediaCard : public QWidget {
 public:
  MediaCard(QWidget* inner, QSizeF innerSize, QWidget* parent = nullptr) : QWidget(parent), inner_(inner) {
    inner_->setParent(this);
    const int pad = suPx(kCardPadding);
    setFixedSize(int(std::lround(innerSize.width())) + 2 * pad,
                 int(std::lround(innerSize.height())) + 2 * pad);
    inner_->setGeometry(pad, pad, width() - 2 * pad, height() - 2 * pad);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(su(20));
    shadow->setOffset(0, su(4));
    shadow->setColor(argb(0x14000000));
    setGraphicsEffect(shadow);
  }
  std::function<void()> onTap;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(colorCard));
    p.drawRoundedRect(QRectF(rect()), su(kSheetCardRadius), su(kSheetCardRadius));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release that ends outside the card cancels the tap; a card without a handler, like the
    // result's, does nothing.
    if (onTap && rect().contains(e->position().toPoint())) onTap();
  }

 private:
  QWidget* inner_;
};

// Clips its one child to rounded corners.
class RoundClip final : public QWidget {
 public:
  explicit RoundClip(double radius) : radius_(radius) {}

 protected:
  // The mask and the child's geometry are both set here, so the child must be in the clip before
  // the clip gets its size. The radius is in pixels, already scaled by the caller.
  void resizeEvent(QResizeEvent*) override {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    for (QObject* c : children())
      if (auto* w = qobject_cast<QWidget*>(c)) w->setGeometry(rect());
  }

 private:
  double radius_;
};

ThemedText* sectionTitle(const QString& key, const char* name) {
  auto* t = new ThemedText(tr_(key), colorBodyText, sp(32), QFont::DemiBold);
  t->setAlignment(Qt::AlignLeft);
  t->setObjectName(QString::fromLatin1(name));
  return t;
}

}  // namespace

// The item's size is JSON text holding width, then height. [720, 1280] gives a ratio of 1.78; at
// height 1200 the width would be 675, over the cap of 300, so the result is 300 by 533. With a
// ratio of 5 the width is 240 and the full height stays. The numbers are design units, which
// buildUi scales.
QSizeF exampleCardSize(const ExploreItem& item, double height) {
  double ratio = kUnknownRatio;
  try {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(item.image_size.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) throw std::runtime_error(error.errorString().toStdString());
    if (doc.isArray()) {
      const QJsonArray a = doc.array();
      if (a.size() < 2) throw std::runtime_error("RangeError (index): Invalid value: Only valid value is 0: 1");
      // A null side counts as 0, which keeps the fallback ratio without an error; a fraction or a
      // non-number throws and is logged below.
      auto side = [](const QJsonValue& v) -> double {
        if (v.isNull()) return 0;
        if (!v.isDouble() || v.toDouble() != std::trunc(v.toDouble()))
          throw std::runtime_error("type is not a subtype of type 'int?'");
        return v.toDouble();
      };
      const double w = side(a[0]), h = side(a[1]);
      if (w != 0 && h != 0) ratio = h / w;
    }
  } catch (const std::exception& e) {
    log("灵感 _buildItem error: ", e.what());
    ratio = kUnknownRatio;
  }
  QSizeF size(height / ratio, height);
  if (size.width() > 300) size = QSizeF(300, 300 * ratio);
  return size;
}

QStringList HotCaseSheet::InputSummary::shownPictures() const {
  QStringList shown;
  // The second picture counts for a pictureCount of exactly "2"; any other value, also an empty
  // one, shows at most the first.
  if (pictureCount == QLatin1String("2")) {
    if (!firstPicture.isEmpty()) shown << firstPicture;
    if (!secondPicture.isEmpty()) shown << secondPicture;
  } else if (!firstPicture.isEmpty()) {
    shown << firstPicture;
  }
  return shown;
}

// The type picks the parser, and types other than the two named are read as SoraImagePostData. An
// exception while parsing yields an empty summary, so the sheet still opens and makeSame still
// returns the full settings.
HotCaseSheet::InputSummary HotCaseSheet::inputSummaryFor(const QString& type, const QJsonObject& settings) {
  InputSummary s;
  try {
    if (type == QLatin1String("sora_image2frame")) {
      const SoraFramesPostData d = SoraFramesPostData::fromJson(settings);
      s = {QStringLiteral("2"), d.image_url, d.image_url2, d.prompt};
    } else if (type == QLatin1String("image2image")) {
      // The image-to-image post data: only its picture and prompt are shown.
      s = {QStringLiteral("1"), json::text(settings, QStringLiteral("image_url")), QString(),
           json::text(settings, QStringLiteral("prompt"))};
    } else {
      const SoraImagePostData d = SoraImagePostData::fromJson(settings);
      s = {d.image_num, d.image_url, d.image_url2, d.prompt};
    }
  } catch (const std::exception& e) {
    log("HotCaseSheet params error ", e.what());
    s = {};
  }
  return s;
}

HotCaseSheet::HotCaseSheet(ExploreItem item, QWidget* parent) : QWidget(parent), item_(std::move(item)) {
  setObjectName(QStringLiteral("hot_case_sheet"));
  // settings_ stays unset unless the item allows reuse and its params parse to an object. It must
  // be decided before buildUi, which reads it.
  if (item_.use_params == QLatin1String("1") && !item_.params.isEmpty()) {
    const QJsonDocument doc = QJsonDocument::fromJson(item_.params.toUtf8());
    // Settings that are not a JSON object cannot be reused: the sheet shows only the result.
    if (doc.isObject()) settings_ = doc.object();
    else log("HotCaseSheet params not a map ", item_.params.left(200));
  }
  buildUi();
}

HotCaseSheet::~HotCaseSheet() = default;

HotCaseSheet::InputSummary HotCaseSheet::inputSummary() const {
  if (!settings_) return {};
  return inputSummaryFor(item_.type, *settings_);
}

double HotCaseSheet::contentWidthFor(double width) { return std::min(width, su(kMaxContentWidth)); }

void HotCaseSheet::buildUi() {
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("hot_case_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  column_ = new QWidget();
  column_->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(column_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  if (settings_) {
    layout->addWidget(sectionTitle(QStringLiteral("aivideo_image_ai_video_sheet_title"), "hot_case_inputs_title"));
    const InputSummary summary = inputSummary();
    const QStringList pictures = summary.shownPictures();
    if (!pictures.isEmpty()) {
      auto* row = new QHBoxLayout();
      row->setContentsMargins(0, suPx(24), 0, 0);
      row->setSpacing(suPx(30));
      for (const QString& url : pictures) {
        // The padding comes off the side so that the finished card measures 340 units: 340 - 2 *
        // 14 = 312 for the picture.
        const double side = su(kInputPictureWidth - 2 * kCardPadding);
        auto* view = new NetImageView(url, pictureOptions());
        // The view lets mouse events through, so the tap reaches the card's onTap.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* card = new MediaCard(view, QSizeF(side, side));
        card->setObjectName(QStringLiteral("hot_case_input_picture"));
        card->setCursor(Qt::PointingHandCursor);
        // QPointer turns null when the sheet is destroyed, so a tap callback that outlives it does
        // nothing.
        QPointer<HotCaseSheet> self(this);
        card->onTap = [self, url] {
          if (self) self->openInputPicture(url);
        };
        row->addWidget(card);
      }
      row->addStretch(1);
      layout->addLayout(row);
    }
    if (!summary.prompt.isEmpty()) {
      layout->addSpacing(suPx(40));
      auto* prompt = new ThemedText(summary.prompt, kPromptColor, sp(28), QFont::Normal);
      prompt->setAlignment(Qt::AlignLeft);
      prompt->setObjectName(QStringLiteral("hot_case_prompt"));
      layout->addWidget(prompt);
    }
    layout->addSpacing(suPx(40));
  }

  layout->addWidget(sectionTitle(QStringLiteral("aivideo_image_ai_video_sheet_res_title"), "hot_case_result_title"));
  layout->addSpacing(suPx(40));
  const QSizeF box = exampleCardSize(item_, 1200);
  const QSizeF boxPx(su(box.width()), su(box.height()));
  auto* clip = new RoundClip(su(kPictureRadius));
  // Media other than "video" is shown as a picture. Either view is created as a child of the clip,
  // which sizes and rounds it.
  if (item_.media == QLatin1String("video")) {
    VideoPreviewOptions o;
    o.url = item_.video_url;
    o.width = boxPx.width();
    o.height = boxPx.height();
    o.autoplay = true;
    o.looping = true;
    o.visibleThreshold = 0.2;
    o.tapToToggle = true;
    o.showPlayIcon = true;
    o.showProgress = true;
    o.progressBottom = 0;
    o.initDelayMs = 300;
    QPointer<HotCaseSheet> self(this);
    o.onController = [self](VideoPlayerController* c) {
      if (self) self->onVideoControllerReady(c);
    };
    video_ = new VideoPreview(o, clip);
    video_->setObjectName(QStringLiteral("hot_case_video"));
  } else {
    PictureViewOptions o = pictureOptions();
    o.radius = 0;  // the clip rounds it
    auto* picture = new NetImageView(item_.image_url, o, clip);
    picture->setObjectName(QStringLiteral("hot_case_result_picture"));
  }
  auto* card = new MediaCard(clip, boxPx);
  card->setObjectName(QStringLiteral("hot_case_result"));
  layout->addWidget(card, 0, Qt::AlignLeft);
  layout->addSpacing(suPx(40));
  // Room for the end of the column to scroll above the button.
  layout->addSpacing(suPx(120));
  scroll->setWidget(column_);
  column_->setAutoFillBackground(false);  // setWidget turns it on

  QPointer<HotCaseSheet> self(this);
  // A child of the sheet and not of the column, so it stays at the bottom while the content
  // scrolls beneath it.
  auto* button = new WideButton(tr_("aivideo_image_ai_video_sheet_btn"), [self] {
    if (self) self->makeSame();
  }, false, this);
  button->setObjectName(QStringLiteral("hot_case_make_same"));
  button_ = button;
}

// The sheet is as tall as its column up to a limit, beyond which the column scrolls. With a host
// 1000 px high at a scale of 1 the limit is 1000 - 88 - 72 = 840: a column of 600 gets 600, one of
// 1500 gets 840.
QSize HotCaseSheet::sizeHint() const {
  const int w = width() > 0 ? width() : suPx(Units::kDesignWidth);
  const int columnH = column_ ? column_->sizeHint().height() : 0;
  int maxH = suPx(Units::kDesignHeight);
  if (Router* r = installedRouter(); r && r->host()) maxH = r->host()->height();
  // At most the window less a standard top bar and the sheet's own frame above the content.
  maxH = std::max(1, maxH - suPx(88) - suPx(38 + 24 + 10));
  return {w, std::min(columnH, maxH)};
}

// The column is centred once the sheet is wider than the content limit: 1400 px at a scale of 1
// leaves 1024 for the column and 188 on both sides.
void HotCaseSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int c = int(contentWidthFor(width()));
  if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("hot_case_scroll")))
    scroll->setGeometry((width() - c) / 2, 0, c, height());
  placeButton();
}

void HotCaseSheet::placeButton() {
  if (!button_) return;
  const int c = int(contentWidthFor(width()));
  const int w = std::max(1, c - suPx(80));
  const int h = suPx(106);
  button_->setGeometry((width() - w) / 2, height() - h, w, h);
  button_->raise();
}

// Closing starts from this widget, since MiSheet::close looks for the sheet among its parents.
// Without settings the empty value ends up as nullopt in showHotCaseSheet.
void HotCaseSheet::makeSame() {
  MiSheet::close(this, settings_ ? QVariant::fromValue(*settings_) : QVariant());
}

void HotCaseSheet::openInputPicture(const QString& url) {
  // The video is paused so that it does not play on behind the preview; a picture result has no
  // controller to pause.
  if (controller_) controller_->pause();
  showImagePreview(QStringList{url});
}

void HotCaseSheet::onVideoControllerReady(VideoPlayerController* controller) {
  controller_ = controller;
  log("作品详情页面 videoController ", QString::number(quintptr(controller), 16));
}

Task<std::optional<QJsonObject>> showHotCaseSheet(const ExploreItem& item) {
  MiSheetOptions options;
  options.resultType = QMetaType::fromType<QJsonObject>();
  // The sheet gets its own copy of the item before the wait for the sheet begins, so the reference
  // is not needed after that. MiSheet empties a value that is not a QJsonObject, and closing
  // without one gives nullopt.
  auto* sheet = new HotCaseSheet(item);
  QVariant value = co_await MiSheet::show(sheet, options);
  if (!value.isValid() || !value.canConvert<QJsonObject>()) co_return std::nullopt;
  co_return value.value<QJsonObject>();
}
