/*
 * Builds the sheet that shows what an inspiration item was made from, and the frame around it.
 * buildInspireSheetContent picks a view by the item's media and type, parses the item's params
 * into the matching record and hands its fields to a builder; a null result means there is nothing
 * to show. InspireDescriptionSheet puts that view in a scroll area under the item's label and adds
 * the close button. Sizes are design units turned into pixels by the su helpers, and builders
 * return widgets without a parent, which the layout or scroll area that takes them then owns.
 */
#include "app/features/inspiration/inspire_description_sheet.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/works/xingtu_task_lookup.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/state/lipsync_records.h"
#include "app/state/paint_config.h"
#include "app/state/sora_effect_records.h"
#include "app/state/sora_post_data.h"
#include "app/state/storyboard_records.h"
#include "app/state/xingtu_records.h"
#include "app/widgets/controls/xingtu_task_card.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/image_preview.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/video_preview.h"
#include "app/widgets/media/video_view_dialog.h"

namespace {

// Each pair holds one colour per theme. The paint handlers pick from the pair at every repaint and
// the labels follow it through followThemeColour, so no widget here stores a resolved colour.
constexpr ColorPair kSheetBackground{argb(0xFFF5F5F7), argb(0xFF1E1E1E)};
constexpr ColorPair kSheetHeading{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kSheetGrey{argb(0xFF888888), argb(0xFF888888)};
constexpr ColorPair kSheetBox{argb(0xFFFFFFFF), argb(0xFF555555)};
constexpr ColorPair kSheetCard{argb(0xFFFFFFFF), argb(0xFF2C2C2C)};
constexpr ColorPair kSheetCardText{argb(0xFF555555), argb(0xFFAAAAAA)};
constexpr ColorPair kSheetCloseFill{argb(0xFFDDDDDD), argb(0xFF555555)};
constexpr ColorPair kSheetChipBorder{argb(0xFFDDDDDD), argb(0xFF555555)};
constexpr ColorPair kSheetXingtuFill{argb(0xFFF4F5F7), argb(0xFF3D3D3D)};

// Design units of the content.
constexpr double kSheetBoxHeight = 190;
// Taken off on all four sides: a picture in a 190 unit box is 190 - 2 x 7 = 176 units high.
constexpr double kSheetBoxPadding = 7;
constexpr double kSheetBoxRadius = 20;
constexpr double kSheetPictureRadius = 14;
constexpr double kSheetStripHeight = 40;
// The width of the strip on the video box; centred in 190 units it leaves 5 free on each side.
constexpr double kSheetVideoStrip = 180;
constexpr double kSheetBoxGap = 10;
// The bottom inset the desktop does not report.
constexpr double kSheetBottomInset = 10;

// Texts from the back end are shown as they stand, never as markup.
QLabel* sheetLabel(const QString& text, double font, QFont::Weight weight, const ColorPair& color,
                   bool wrap = true) {
  // The label has no parent yet, so the caller must add it to a layout or set a parent. The plain
  // format is set before the text, so the text is never examined for markup.
  auto* label = new QLabel();
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(wrap);
  label->setFont(pixelFont(sp(font), weight));
  followThemeColour(label, QPalette::WindowText, color);
  return label;
}

void addSpace(QVBoxLayout* column, double units) { column->addSpacing(suRounded(units)); }

// Leaves 20 + 10 = 30 units under the last widget of a view.
void addBottomSpace(QVBoxLayout* column) { addSpace(column, 20 + kSheetBottomInset); }

// Margins and spacing are zeroed because the style's defaults would otherwise add to the gaps the
// builders insert with addSpace. The view owns the layout.
QVBoxLayout* newColumn(QWidget* view) {
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

// The strip along a picture's or video's bottom edge with its role.
class SheetStrip final : public QWidget {
 public:
  SheetStrip(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    // Lets presses fall through to the button underneath, so a tap on the strip counts as a tap on
    // the box.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(rect());
    // Limited to the strip's height, so that the lower curves never start above its top edge.
    const double radius = std::min(su(kSheetBoxRadius), r.height());
    QPainterPath path;
    // Runs clockwise from the top left: square corners at the top, curved ones at the bottom, to
    // follow the rounded lower edge of the box.
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - radius);
    path.quadTo(r.bottomRight(), QPointF(r.right() - radius, r.bottom()));
    path.lineTo(r.left() + radius, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - radius));
    path.closeSubpath();
    // Alpha 51 of 255 is 20% black, which keeps the picture visible behind the white text.
    p.fillPath(path, QColor(0, 0, 0, 51));
    p.setPen(Qt::white);
    p.setFont(pixelFont(sp(24), QFont::Medium));
    p.drawText(r, Qt::AlignCenter, text_);
  }

 private:
  QString text_;
};

// A picture the item was made from: 190 units high, as wide as the picture, framed; a tap
// shows it in the viewer with saving offered.
class SheetPictureBox final : public QAbstractButton {
 public:
  // `labelKey` serves twice, as the object name and as the translation key of the strip's text.
  // `beforeOpen` may be empty.
  SheetPictureBox(const QString& url, const QString& labelKey, std::function<void()> beforeOpen)
      : beforeOpen_(std::move(beforeOpen)) {
    setObjectName(labelKey);
    setCursor(Qt::PointingHandCursor);
    PictureViewOptions options;
    options.fit = BoxFit::cover;
    options.radius = su(kSheetPictureRadius);
    options.placeholder = [] { return newPictureLoadingMark(36); };
    options.errorView = [] { return newBrokenPictureMark(48); };
    picture_ = new NetImageView(url, options, this);  // http(s) only
    // The picture covers most of the button; without this it could take the clicks meant for the
    // button.
    picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    strip_ = new SheetStrip(tr_(labelKey), this);
    // The box starts square and takes its real width once the picture's size is known. 1600 x 900
    // gives a ratio of 1.78, so 176 x 1.78 + 14, about 327 units wide. The clamp keeps extreme
    // shapes usable: 100 x 1000 is 0.1, raised to 0.25, which makes 58 units. An empty size leaves
    // the box square and avoids a division by zero.
    picture_->onLoaded(this, [this](QSize size) {
      if (size.isEmpty()) return;
      aspect_ = std::clamp(double(size.width()) / size.height(), 0.25, 4.0);
      updateGeometry();
      // The constructor fixed the size for a ratio of 1, and a fixed size overrides the hint, so
      // it has to be set again for the row to make room.
      setFixedSize(sizeHint());
    });
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 26));
    shadow->setBlurRadius(su(7));
    shadow->setOffset(0, 0);
    // The widget takes ownership of the effect and can hold only one; setting another would delete
    // the shadow.
    setGraphicsEffect(shadow);
    setFixedSize(sizeHint());
    // The hook runs before the viewer opens, so whatever the page does on leaving is done by the
    // time the picture shows.
    connect(this, &QAbstractButton::clicked, this, [this] {
      if (beforeOpen_) beforeOpen_();
      showImagePreview(QStringList{picture_->url()}, true);
    });
  }

  NetImageView* picture() const { return picture_; }
  QString labelText() const { return strip_->text(); }

  // The height is constant and only the width follows `aspect_`. The padding is added after the
  // ratio is applied, so the ratio holds for the picture itself and not for the frame.
  QSize sizeHint() const override {
    const double inner = su(kSheetBoxHeight) - 2 * su(kSheetBoxPadding);
    return QSizeF(inner * aspect_ + 2 * su(kSheetBoxPadding), su(kSheetBoxHeight)).toSize();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QRect inner = rect().adjusted(suRounded(kSheetBoxPadding), suRounded(kSheetBoxPadding),
                                        -suRounded(kSheetBoxPadding), -suRounded(kSheetBoxPadding));
    picture_->setGeometry(inner);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With one pixel per unit
    // the picture covers rows 7 to 182 and the strip starts at 183 - 40 = 143, ending flush with
    // the picture.
    strip_->setGeometry(inner.left(), inner.bottom() + 1 - suRounded(kSheetStripHeight), inner.width(),
                        suRounded(kSheetStripHeight));
  }
  // Paints only the frame; the picture child covers everything inside the padding.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kSheetBox));
    p.drawRoundedRect(QRectF(rect()), su(kSheetBoxRadius), su(kSheetBoxRadius));
  }

 private:
  NetImageView* picture_ = nullptr;
  SheetStrip* strip_ = nullptr;
  std::function<void()> beforeOpen_;
  double aspect_ = 1;
};

// The lip-sync video: a still square preview; a tap opens the full-screen video view.
class SheetVideoBox final : public QAbstractButton {
 public:
  // The preview is set up to stay still: no autoplay, no loop, no toggling on tap and no play
  // icon. Playback happens in the full-screen view that a click opens.
  explicit SheetVideoBox(const QString& url) : url_(url) {
    setObjectName(QStringLiteral("inspire_detail_origin_video"));
    setCursor(Qt::PointingHandCursor);
    // Computed once and used for the box, the preview, the strip and the mask, so that they agree
    // to the pixel.
    const int d = suPx(kSheetBoxHeight);
    setFixedSize(d, d);
    VideoPreviewOptions o;
    o.url = url;  // http(s) only
    o.autoplay = false;
    o.looping = false;
    o.width = d;
    o.height = d;
    o.fit = BoxFit::contain;
    o.tapToToggle = false;
    o.showPlayIcon = false;
    o.initDelayMs = 300;
    preview_ = new VideoPreview(o, this);
    preview_->setGeometry(0, 0, d, d);
    // Passes clicks on to the button, whose handler opens the full-screen view.
    preview_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* strip = new SheetStrip(tr_("inspire_detail_origin_video"), this);
    const int stripW = suRounded(kSheetVideoStrip), stripH = suRounded(kSheetStripHeight);
    strip->setGeometry((d - stripW) / 2, d - stripH, stripW, stripH);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, d, d), su(kSheetBoxRadius), su(kSheetBoxRadius));
    // A mask also clips child widgets, which rounding in paintEvent could not do for the preview.
    // It is built for the fixed size `d`, so a box that could be resized would need a new mask
    // each time.
    setMask(QRegion(clip.toFillPolygon().toPolygon()));
    connect(this, &QAbstractButton::clicked, this, [this] { showVideoView(url_, true); });
  }
  VideoPreview* preview() const { return preview_; }

 protected:
  // The preview is fitted with BoxFit::contain, so a video that is not square leaves bars, and
  // this black fill shows there.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
  }

 private:
  QString url_;
  VideoPreview* preview_ = nullptr;
};

// The lyrics' copy chip at the end of the lyrics heading.
class SheetCopyChip final : public QAbstractButton {
 public:
  // Takes the lyrics as they are displayed, with their line breaks already converted by
  // inspireLyricsText, so the copied text matches the card.
  explicit SheetCopyChip(QString lyrics) : lyrics_(std::move(lyrics)) {
    setObjectName(QStringLiteral("aimusic_detail_lyrics_copy"));
    setText(tr_("aimusic_detail_lyrics_copy"));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
      if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(lyrics_);
      showToast(tr_("global_action_success_copy"));
    });
  }
  // The text plus 18 units on each side and 8 above and below. It is measured with the same font
  // that paintEvent draws with; change both together or the text will no longer fit the chip.
  QSize sizeHint() const override {
    const QFontMetricsF m(pixelFont(su(26)));
    return QSizeF(m.horizontalAdvance(text()) + 2 * su(18), m.height() + 2 * su(8)).toSize();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double border = su(2);
    // A pen stroke is centred on its path, so the outline is moved in by half the border;
    // otherwise the outer half of the line would be cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(QPen(pickThemeColor(kSheetChipBorder), border));
    p.setBrush(isDarkTheme() ? QColor(0x55, 0x55, 0x55) : QColor(Qt::transparent));
    p.drawRoundedRect(r, su(12), su(12));
    p.setPen(pickThemeColor(kSheetHeading));
    p.setFont(pixelFont(su(26)));
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  QString lyrics_;
};

// A filled rounded block (the song's cards, the Xingtu block).
class SheetBlock final : public QWidget {
 public:
  // `radius` is in design units and is converted at each paint, so callers must not pass pixels.
  SheetBlock(ColorPair fill, double radius) : fill_(fill), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(fill_));
    p.drawRoundedRect(QRectF(rect()), su(radius_), su(radius_));
  }

 private:
  ColorPair fill_;
  double radius_;
};

// Lays out (url, label key) pairs from left to right in list order. Each box gets its own copy of
// the pause hook, and the closing stretch keeps the boxes together at the left.
QWidget* buildPictureRow(const QList<QPair<QString, QString>>& pictures, const InspireSheetHooks& hooks) {
  auto* row = new QWidget();
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (const auto& [url, labelKey] : pictures) {
    layout->addWidget(new SheetPictureBox(url, labelKey, hooks.pauseLeaving));
    layout->addSpacing(suRounded(kSheetBoxGap));
  }
  layout->addStretch(1);
  return row;
}

// What buildInputView shows. Callers fill it by position, so the order of the fields matters;
// those that leave out the labels get the general picture label for both.
struct SheetInput {
  QString imageNum;
  QString first, second, prompt;
  QString firstLabel = QStringLiteral("inspire_detail_origin_image");
  QString secondLabel = QStringLiteral("inspire_detail_origin_image");
};

// Heading, then pictures, then prompt; null when all three inputs are empty. The prompt can be
// selected with the mouse.
QWidget* buildInputView(const SheetInput& in, const InspireSheetHooks& hooks) {
  if (in.prompt.isEmpty() && in.first.isEmpty() && in.second.isEmpty()) return nullptr;
  auto* view = new QWidget();
  view->setObjectName(QStringLiteral("inspire_sheet_input"));
  QVBoxLayout* column = newColumn(view);
  column->addWidget(sheetLabel(tr_("aivideo_detail_sora_title"), 32, QFont::Medium, kSheetHeading));
  addSpace(column, 30);
  QList<QPair<QString, QString>> pictures;
  // The number is compared as text. With "2" each picture that has a url gets a box, so an empty
  // first and a filled second give one box with the second label. With any other value, an empty
  // one included, the second url is ignored.
  if (in.imageNum == QLatin1String("2")) {
    if (!in.first.isEmpty()) pictures.append({in.first, in.firstLabel});
    if (!in.second.isEmpty()) pictures.append({in.second, in.secondLabel});
  } else if (!in.first.isEmpty()) {
    pictures.append({in.first, in.firstLabel});
  }
  if (!pictures.isEmpty()) {
    QWidget* row = buildPictureRow(pictures, hooks);
    // Only a row with two pictures carries the name; a single picture's row has an empty one.
    row->setObjectName(pictures.size() > 1 ? QStringLiteral("inspire_sheet_row") : QString());
    column->addWidget(row);
  }
  if (!in.prompt.isEmpty()) {
    addSpace(column, 20);
    QLabel* prompt = sheetLabel(in.prompt, 28, QFont::Normal, kSheetGrey);
    prompt->setObjectName(QStringLiteral("inspire_sheet_prompt"));
    prompt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(prompt);
  }
  addBottomSpace(column);
  return view;
}

// Without text the result is null even when the item has a Xingtu task, so the task block never
// appears alone.
QWidget* buildTextView(const ExploreItem& item, const QString& text, const QString& heading,
                       const InspireSheetHooks& hooks) {
  if (text.isEmpty()) return nullptr;
  auto* view = new QWidget();
  view->setObjectName(QStringLiteral("inspire_sheet_text"));
  QVBoxLayout* column = newColumn(view);
  if (item.xingtuTask) {
    auto* block = new SheetBlock(kSheetCard, 40);
    block->setObjectName(QStringLiteral("inspire_sheet_xingtu"));
    auto* inner = new QVBoxLayout(block);
    inner->setContentsMargins(suRounded(25), suRounded(28), suRounded(25), suRounded(26));
    // The lambda below outlives this call, while `hooks` is only a reference, so it has to hold
    // its own copy.
    std::function<void()> pause = hooks.pauseLeaving;
    // The hook is wrapped because it may be empty, and calling an empty std::function throws.
    inner->addWidget(buildActions(
        *item.xingtuTask, [pause] { if (pause) pause(); }, kSheetXingtuFill,
        [](const QString& url) { openXingtuTaskLink(url); }));
    column->addWidget(block);
    addSpace(column, 36);
  }
  // The first non-empty of the given heading, the item's own title and the translated default.
  // Callers that pass an empty heading therefore start at the item's title.
  QString title = heading;
  if (title.isEmpty()) title = item.title;
  if (title.isEmpty()) title = tr_("aivideo_detail_text_title");
  column->addWidget(sheetLabel(title, 32, QFont::Medium, kSheetHeading));
  addSpace(column, 20);
  QLabel* body = sheetLabel(text, 28, QFont::Normal, kSheetGrey);
  body->setObjectName(QStringLiteral("inspire_sheet_body"));
  body->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(body);
  addBottomSpace(column);
  return view;
}

// The picture is required: a submit with only a video gives null.
QWidget* buildLipSyncView(const LipSyncSubmit& submit, const InspireSheetHooks& hooks) {
  if (submit.image_url.isEmpty()) return nullptr;
  auto* view = new QWidget();
  view->setObjectName(QStringLiteral("inspire_sheet_lipsync"));
  QVBoxLayout* column = newColumn(view);
  column->addWidget(sheetLabel(tr_("aivideo_detail_sora_title"), 32, QFont::Medium, kSheetHeading));
  addSpace(column, 30);
  auto* row = new QWidget();
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(
      new SheetPictureBox(submit.image_url, QStringLiteral("inspire_detail_origin_image"), hooks.pauseLeaving));
  layout->addSpacing(suRounded(kSheetBoxGap));
  // The video is optional; without it the row holds just the picture.
  if (!submit.video_url.isEmpty()) {
    layout->addWidget(new SheetVideoBox(submit.video_url));
    layout->addSpacing(suRounded(kSheetBoxGap));
  }
  layout->addStretch(1);
  column->addWidget(row);
  addBottomSpace(column);
  return view;
}

// `headingKey` is both the translation key and the card's object name. `chip` may be null;
// otherwise the card's layout takes it over.
QWidget* buildSongCard(const char* headingKey, const QString& text, QWidget* chip) {
  auto* card = new SheetBlock(kSheetCard, 20);
  card->setObjectName(QString::fromLatin1(headingKey));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(suRounded(34), suRounded(33), suRounded(23), suRounded(33));
  column->setSpacing(suRounded(20));
  auto* head = new QHBoxLayout();
  head->setContentsMargins(0, 0, 0, 0);
  // The stretch of 1 gives the heading all the spare width, which pushes the chip to the right
  // edge.
  head->addWidget(sheetLabel(tr_(headingKey), 30, QFont::Medium, kSheetHeading), 1);
  if (chip) head->addWidget(chip, 0, Qt::AlignRight | Qt::AlignVCenter);
  column->addLayout(head);
  QLabel* body = sheetLabel(text, 30, QFont::Normal, kSheetCardText);
  body->setObjectName(QStringLiteral("inspire_sheet_card_text"));
  body->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(body);
  return card;
}

// Null only when there is no music record. Style, inspiration and lyrics each get a card if they
// have text; a record with none of them still gives a view, holding just the bottom space.
QWidget* buildSongView(const std::optional<MusicWorksInfo>& music) {
  if (!music) return nullptr;
  auto* view = new QWidget();
  view->setObjectName(QStringLiteral("inspire_sheet_song"));
  QVBoxLayout* column = newColumn(view);
  auto addCard = [&](const char* key, const QString& text, QWidget* chip = nullptr) {
    if (text.isEmpty()) return;
    addSpace(column, 20);
    column->addWidget(buildSongCard(key, text, chip));
  };
  addCard("aimusic_detail_style", music->music_style);
  addCard("aimusic_detail_prompt", music->inspiration);
  const QString lyrics = inspireLyricsText(music->lyrics);
  // Checked here as well as in addCard because the chip is created before the call: for empty
  // lyrics addCard would return early and leave the chip without an owner.
  if (!lyrics.isEmpty()) addCard("aimusic_detail_lyrics", lyrics, new SheetCopyChip(lyrics));
  addBottomSpace(column);
  return view;
}

// Throws for text that is not JSON and also for valid JSON of another kind, such as an array.
// buildInspireSheetContent catches it, so any other caller needs a handler of its own.
QJsonObject paramsObject(const QString& params) {
  const QJsonDocument doc = QJsonDocument::fromJson(params.toUtf8());
  if (!doc.isObject()) throw std::invalid_argument("params is not a JSON object");
  return doc.object();
}

}  // namespace

// Replaces a backslash followed by the letter n, two characters in the text, with one real line
// break. Breaks that are already real stay as they are.
QString inspireLyricsText(const QString& lyrics) {
  QString text = lyrics;
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  return text;
}

// Audio items are decided first and use only `music`, so their params are not read. For the rest,
// empty params give null, and the type must match one of the names exactly. The caller owns the
// returned widget until it is placed in a layout.
QWidget* buildInspireSheetContent(const ExploreItem& item, const std::optional<MusicWorksInfo>& music,
                                  const InspireSheetHooks& hooks) {
  if (item.media == QLatin1String("audio")) return buildSongView(music);
  if (item.params.isEmpty()) return nullptr;
  const QString& type = item.type;
  // Covers building as well as parsing, so an exception from a record's fromJson ends in a log
  // line and a null result rather than reaching the sheet's constructor.
  try {
    // The count is fixed at "2" so that both frames are shown, labelled as the first and the last.
    if (type == QLatin1String("sora_image2frame")) {
      const SoraFramesPostData d = SoraFramesPostData::fromJson(paramsObject(item.params));
      return buildInputView({QStringLiteral("2"), d.image_url, d.image_url2, d.prompt,
                             QStringLiteral("inspire_detail_origin_frames_first"),
                             QStringLiteral("inspire_detail_origin_frames_last")},
                            hooks);
    }
    if (type == QLatin1String("sora")) {
      const SoraImagePostData d = SoraImagePostData::fromJson(paramsObject(item.params));
      return buildInputView({d.image_num, d.image_url, d.image_url2, d.prompt}, hooks);
    }
    // No prompt is passed on, so an effect item without picture urls gives null.
    if (type == QLatin1String("sora_image2effect")) {
      const SoraEffectPostData d = SoraEffectPostData::fromJson(paramsObject(item.params));
      return buildInputView({d.image_num, d.image_url, d.image_url2, QString()}, hooks);
    }
    if (type == QLatin1String("sora_text2video"))
      return buildTextView(item, SoraTextPostData::fromJson(paramsObject(item.params)).prompt, QString(), hooks);
    if (type == QLatin1String("text2image"))
      return buildTextView(item, PaintText2ImagePostData::fromJson(paramsObject(item.params)).prompt, QString(),
                           hooks);
    // The count "1" limits the view to the single source picture.
    if (type == QLatin1String("image2image")) {
      const PaintImage2ImagePostData d = PaintImage2ImagePostData::fromJson(paramsObject(item.params));
      return buildInputView({QStringLiteral("1"), d.image_url, QString(), d.prompt}, hooks);
    }
    // The title from the settings is passed as the heading and so comes before the item's own
    // title.
    if (type == QLatin1String("text2video") || type == QLatin1String("videomix")) {
      const AVTCPostData d = AVTCPostData::fromJson(paramsObject(item.params));
      return buildTextView(item, d.text, d.title, hooks);
    }
    if (type == QLatin1String("lips_sync"))
      return buildLipSyncView(LipSyncSubmit::fromJson(paramsObject(item.params)), hooks);
  } catch (const std::exception& e) {
    // Settings that cannot be read show nothing.
    log("灵感详情 params error ", QString::fromUtf8(e.what()));
    return nullptr;
  }
  // Each branch above returns, so only a type that none of them names gets here. Item and params
  // are logged to make such a type traceable; a new type needs a branch before this point.
  log("灵感详情: ", item.toJson());
  log("灵感详情 params: ", item.params);
  return nullptr;
}

// ---- the sheet's frame

namespace {

// The round close button at the sheet's top right.
class SheetCloseButton final : public QAbstractButton {
 public:
  SheetCloseButton() {
    setObjectName(QStringLiteral("inspire_sheet_close"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(suPx(InspireDescriptionSheet::kCloseSize), suPx(InspireDescriptionSheet::kCloseSize));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kSheetCloseFill));
    p.drawEllipse(QRectF(rect()));
    // The cross, 30 units across its glyph box.
    const double arm = su(30) * 0.28;
    const QPointF c = QRectF(rect()).center();
    // Drawn in the sheet's background colour, so the cross looks cut out of the disc. The line
    // stays at least 1.5 pixels wide however small the scale.
    p.setPen(QPen(pickThemeColor(kSheetBackground), std::max(1.5, su(3)), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
    p.drawLine(c + QPointF(arm, -arm), c + QPointF(-arm, arm));
  }
};

}  // namespace

// The order matters: sizeHint() and place() read `labelView_`, `area_`, `close_` and `window_`, so
// all of them must be set before the last two calls. Of the item only the label is kept.
// `content_` stays null when there is nothing to show, and the sheet then has its label above an
// empty area.
InspireDescriptionSheet::InspireDescriptionSheet(const ExploreItem& item, const std::optional<MusicWorksInfo>& music,
                                                 InspireSheetHooks hooks, QSize windowSize, bool wideLayout,
                                                 std::function<void()> close, QWidget* parent)
    : QWidget(parent), label_(item.label), window_(windowSize), wide_(wideLayout) {
  setObjectName(QStringLiteral("inspire_description_sheet"));
  labelView_ = sheetLabel(label_, kLabelFont, QFont::DemiBold, kSheetHeading, false);
  labelView_->setParent(this);
  area_ = new QScrollArea(this);
  area_->setObjectName(QStringLiteral("inspire_sheet_content"));
  area_->setFrameShape(QFrame::NoFrame);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The holder follows the viewport's width, so long texts wrap again instead of running off the
  // side, where no scroll bar is offered.
  area_->setWidgetResizable(true);
  auto* holder = new QWidget();
  auto* column = newColumn(holder);
  column->setContentsMargins(suRounded(kContentSide), 0, suRounded(kContentSide), 0);
  content_ = buildInspireSheetContent(item, music, hooks);
  if (content_) column->addWidget(content_);
  // Takes up the spare height, so that short content stays at the top.
  column->addStretch(1);
  area_->setWidget(holder);
  // Transparent over the sheet's own fill (after setWidget, which turns the fill on again).
  area_->viewport()->setAutoFillBackground(false);
  holder->setAutoFillBackground(false);
  auto* closeButton = new SheetCloseButton();
  closeButton->setParent(this);
  // The callback is captured by value because the parameter is gone when the click comes; it may
  // be empty.
  connect(closeButton, &QAbstractButton::clicked, this, [close] {
    if (close) close();
  });
  close_ = closeButton;
  resize(sizeHint());
  // Qt holds back the resize event of a hidden widget until it is shown, so the children are
  // placed here once by hand.
  place();
}

double InspireDescriptionSheet::cornerRadius() const { return su(wide_ ? kWideCorner : kNarrowCorner); }

// At least one line of the font, so an empty label still keeps its row and the content below does
// not move up.
double InspireDescriptionSheet::labelHeight() const {
  return std::max<double>(labelView_->sizeHint().height(), QFontMetricsF(labelView_->font()).height());
}

// The fixed parts plus three fifths of the window: a window 1000 pixels high gives a scroll area
// of 600. The sum must match the positions in place(), or the area would be cut off or leave a gap
// at the bottom.
QSize InspireDescriptionSheet::sizeHint() const {
  const double h = su(kTopSpace) + 2 * su(kLabelSpace) + labelHeight() + su(kContentGap) + window_.height() * 3.0 / 5.0;
  return QSizeF(window_.width(), h).toSize();
}

// Stacks the label and the scroll area from the top and sets the close button from the right edge.
// The area's height comes from the window size given at construction, not from the sheet's current
// height.
void InspireDescriptionSheet::place() {
  const double top = su(kTopSpace) + su(kLabelSpace);
  labelView_->setGeometry(QRectF(su(kContentSide), top, std::max(0.0, width() - 2 * su(kContentSide)), labelHeight())
                              .toRect());
  const double areaTop = top + labelHeight() + su(kLabelSpace) + su(kContentGap);
  area_->setGeometry(QRectF(0, areaTop, width(), window_.height() * 3.0 / 5.0).toRect());
  close_->move(int(width() - su(kCloseInset) - close_->width()), suRounded(kCloseInset));
  // The label spans the full width between the side margins, so the button is raised to stay
  // visible and clickable where they overlap.
  close_->raise();
}

void InspireDescriptionSheet::resizeEvent(QResizeEvent*) { place(); }

void InspireDescriptionSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(kSheetBackground));
  const QRectF r(rect());
  const double radius = cornerRadius();
  // Rounded at the top only.
  p.drawRoundedRect(r, radius, radius);
  // Fills in the two lower corners that the rounded shape left open: with a radius of 20 and a
  // height of 500 it covers the lower 480. The max stops a sheet lower than its radius from giving
  // a negative height.
  p.drawRect(QRectF(r.left(), r.top() + radius, r.width(), std::max(0.0, r.height() - radius)));
}

void InspireDescriptionSheet::mousePressEvent(QMouseEvent* event) {
  // A tap that no control takes removes the keyboard focus.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  // The base class ignores the press, so it travels on to the parent widget.
  QWidget::mousePressEvent(event);
}
