/*
 * Builds the page's widgets once, over a logic object that holds the editable state, and then
 * keeps them in step with it. Input goes to the logic's methods; its updates and observed values
 * come back through render or one of its parts. The render methods compare the state with what was
 * last shown, so unchanged title text, size tiles and shot blocks stay in place. Callbacks given
 * to tiles, sheets and the submit button hold the logic weakly, while openFootage holds it
 * strongly so that it can reload the shots after the opened page returns. The route is registered
 * during static initialisation, at the end.
 */
#include "app/features/storyboard/ai_video_modify_page.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/storyboard/ai_video_modify_logic.h"
#include "app/features/storyboard/sheet_select_list.h"
#include "app/features/storyboard/sheet_ss.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/option_row.h"
#include "app/widgets/forms/section_header.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "app/widgets/text/typed_limit.h"

namespace {

// In each pair the light theme's colour comes first and the dark theme's second. Painting code
// asks pickThemeColor for one at draw time, so a repaint is enough to follow a theme switch there.
constexpr ColorPair kAvmPage{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr ColorPair kAvmCard{argb(0xFFF6F7F9), argb(0xFF1E1E20)};
constexpr ColorPair kAvmText{argb(0xFF222222), argb(0xFFEDEDED)};
constexpr ColorPair kAvmGrey{argb(0xFF999999), argb(0xFF8E8E93)};
constexpr ColorPair kAvmTileIdle{argb(0xFFBBBBBB), argb(0xFF5A5A5E)};
constexpr ColorPair kAvmField{argb(0xFFF6F7F9), argb(0xFF1E1E20)};
constexpr double kAvmSide = 40;  // design units from both sides

void avmFill(QWidget* w) {
  fillWithThemeColour(w, kAvmPage);
}

// Takes a size in design units and rounds it to whole pixels. The lower bound of 1 matters because
// QFont::setPixelSize rejects zero and negative sizes, which a very small scale could otherwise
// produce.
QFont avmFont(const QFont& base, double units, bool bold = false) {
  QFont f = base;
  f.setPixelSize(std::max(1, static_cast<int>(sp(units) + 0.5)));
  f.setBold(bold);
  return f;
}

// The result is true for a number above zero, with spaces around it ignored: " 1080 " passes, "0",
// "-5" and "abc" do not. out is written in the failing cases too (0 for text that is no number),
// so the caller has to test the result before using it.
bool avmPositive(const QString& text, double* out = nullptr) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (out) *out = v;
  return ok && v > 0;
}

// One size: its aspect frame and, under it, its size text; blue while selected.
class AvmSizeTile : public QWidget {
 public:
  AvmSizeTile(VideoSizeOptionPtr item, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), item_(std::move(item)), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("size_tile"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(suRounded(118), suRounded(118));
  }
  const VideoSizeOptionPtr& item() const { return item_; }
  // The early return spares a repaint, since renderSizes calls this on every tile at each pass.
  void setSelected(bool on) {
    if (on == selected_) return;
    selected_ = on;
    update();
  }
  bool selected() const { return selected_; }
  // The frame in the tile's pixels.
  QRectF frameRect() const {
    const QSizeF f = aiVideoSizeFrame(item_->size);
    const double w = su(f.width()), h = su(f.height());
    // The bottom 36 of the tile's 118 units belong to the size text, which leaves 82 for the
    // frame. A "9:16" frame is 32 by about 56.9 units, so it starts about 12.6 units down. A frame
    // taller than 82 would get a negative offset; the lower bound puts it at the top edge instead.
    const double areaH = su(118 - 36);
    return {(width() - w) / 2, std::max(0.0, (areaH - h) / 2), w, h};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = selected_ ? kPrimaryColor : pickThemeColor(kAvmTileIdle);
    p.setPen(QPen(c, std::max(1.0, su(3))));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frameRect(), su(6), su(6));
    p.setFont(avmFont(font(), 24));
    p.setPen(selected_ ? kPrimaryColor : pickThemeColor(kAvmGrey));
    p.drawText(QRectF(0, height() - su(36), width(), su(36)), Qt::AlignCenter, item_->size);
  }
  // QWidget ignores a press by default and passes it to the parent, and the release would then go
  // there too. Accepting it brings the release to this tile.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The tap counts at release and inside the tile, so dragging off before letting go cancels it.
    if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  VideoSizeOptionPtr item_;
  std::function<void()> onTap_;
  bool selected_ = false;
};

// The small film-frame mark before a shot's number.
void avmShotIcon(QPainter& p, const QRectF& r) {
  // The pen and brush set below would leak into the caller's next drawing without this save and
  // the matching restore.
  p.save();
  p.setPen(QPen(kPrimaryColor, std::max(1.0, r.width() / 12)));
  p.setBrush(Qt::NoBrush);
  const QRectF body = r.adjusted(r.width() * 0.08, r.height() * 0.2, -r.width() * 0.08, -r.height() * 0.2);
  p.drawRoundedRect(body, r.width() * 0.1, r.width() * 0.1);
  p.setPen(Qt::NoPen);
  p.setBrush(kPrimaryColor);
  // The triangle is sized from the frame's height: its left edge stands 0.2 of it left of the
  // centre and its tip 0.25 right. For a 32 px icon the frame is 19.2 px high, so these are 3.84
  // and 4.8 px.
  QPolygonF play({QPointF(body.center().x() - body.height() * 0.2, body.center().y() - body.height() * 0.25),
                  QPointF(body.center().x() + body.height() * 0.25, body.center().y()),
                  QPointF(body.center().x() - body.height() * 0.2, body.center().y() + body.height() * 0.25)});
  p.drawPolygon(play);
  p.restore();
}

// A pencil, the edit mark.
void avmEditIcon(QPainter& p, const QRectF& r, const QColor& c) {
  p.save();
  p.setPen(QPen(c, std::max(1.0, r.width() / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(r.left() + r.width() * 0.2, r.bottom() - r.height() * 0.2),
             QPointF(r.right() - r.width() * 0.2, r.top() + r.height() * 0.2));
  p.drawLine(QPointF(r.left() + r.width() * 0.1, r.bottom() - r.height() * 0.1),
             QPointF(r.left() + r.width() * 0.3, r.bottom() - r.height() * 0.1));
  p.restore();
}

// One shot: its header line with the delete or restore action, and its card (picture, text,
// edit label, the changed badge). Drawn in one widget; only the picture is a child.
// The "edited" badge over the card's top-left corner, a widget of its own so that it stands
// above the shot's picture (a child paints over whatever its parent painted).
class AvmModifiedBadge final : public QWidget {
 public:
  explicit AvmModifiedBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shot_modified_badge"));
    // Taps on the badge fall through to the shot block, so they open the shot like the rest of the
    // card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), su(16), su(16));
    // Black at an alpha of 89 out of 255, about 35 percent, so the picture shows through under the
    // white text.
    p.fillPath(path, QColor(0, 0, 0, 89));
    p.setPen(Qt::white);
    p.setFont(avmFont(font(), 22));
    p.drawText(rect(), Qt::AlignCenter, tr_("aivideo_modify_footage_edit_label"));
  }
};

// The block keeps its own FootagePtr and reads the shot's text, deleted state and changed flag
// from it again at each relayout or paint. A shot changed in place therefore needs just a
// relayout, not a new block. The header action and the card are painted areas, told apart by
// position when the mouse is released.
class AvmShotBlock : public QWidget {
 public:
  AvmShotBlock(FootagePtr shot, std::function<void(const FootagePtr&, const QString&)> onDelete,
               std::function<void(const FootagePtr&)> onOpen, QWidget* parent)
      : QWidget(parent), shot_(std::move(shot)), onDelete_(std::move(onDelete)), onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("shot_block"));
    PictureViewOptions o;
    o.fit = BoxFit::cover;
    o.radius = su(12);
    o.errorView = [] { return newBrokenPictureMark(64); };
    // The picture's address is read here once, at creation; relayout moves the picture but does
    // not load it again.
    picture_ = new NetImageView(shot_->painting_url, o, this);
    // Without this the picture could take the mouse events over its area instead of leaving them
    // to the block's own card test.
    picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_ = new AvmModifiedBadge(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  const FootagePtr& shot() const { return shot_; }
  QRectF actionRect() const { return action_; }
  QRectF cardRect() const { return card_; }
  bool badgeShown() const { return shot_->is_modify == QLatin1String("1"); }
  QString actionText() const {
    return shot_->deleted() ? tr_("aivideo_modify_footage_btn_restore") : tr_("aivideo_modify_footage_btn_del");
  }
  void tapAction() {
    // The value sent is the state wanted next, not the present one: a deleted shot sends "0" to be
    // restored, a present one "1" to be deleted.
    if (onDelete_) onDelete_(shot_, shot_->deleted() ? QStringLiteral("0") : QStringLiteral("1"));
  }
  void tapCard() {
    if (onOpen_) onOpen_(shot_);
  }
  // Works out all the rectangles that painting and hit testing use, then the block's height. The
  // order counts: layoutText sets editLine_, which the card's height needs, and placeAction starts
  // from header_. It must run again whenever the shot's text, deleted state or changed flag may
  // differ.
  void relayout() {
    const double w = width();
    const double side = su(kAvmSide);
    header_ = QRectF(side, 0, w - 2 * side, su(72));
    const double pic = su(176), pad = su(20);
    // In design units the text begins at 40 + 20 + 176 + 20 = 256 and ends 60 before the right
    // edge, so a block 750 wide leaves 434 for it. The bound of 10 on the next line keeps the
    // wrapping width positive in a very narrow block.
    const double textLeft = side + pad + pic + pad;
    const double textW = std::max(10.0, w - side - pad - textLeft);
    textLines_ = layoutText(textW);
    const double textH = textLines_.isEmpty() ? 0 : textLines_.last().bottom();
    // The card is as tall as the larger of the picture and the text; the text side includes an
    // extra row when the edit label did not fit after the last line.
    const double inner = std::max(pic, textH + editLine_);
    card_ = QRectF(side, header_.bottom(), w - 2 * side, inner + 2 * pad);
    picture_->setGeometry(QRectF(side + pad, card_.top() + pad, pic, pic).toRect());
    badge_->setGeometry(QRectF(card_.left(), card_.top(), su(96), su(42)).toRect());
    badge_->setVisible(badgeShown());
    badge_->raise();
    textOrigin_ = QPointF(textLeft, card_.top() + pad);
    placeAction();
    const int h = static_cast<int>(card_.bottom() + su(16) + 0.5);
    // Setting the height causes a resize event, which calls relayout again. The comparison ends
    // that cycle, because the second pass finds the height already right.
    if (height() != h) setFixedHeight(h);
    update();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { relayout(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Header.
    const double icon = su(32);
    avmShotIcon(p, QRectF(header_.left(), header_.center().y() - icon / 2, icon, icon));
    p.setFont(avmFont(font(), 28, true));
    p.setPen(pickThemeColor(kAvmText));
    p.drawText(header_.adjusted(icon + su(10), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("镜头") + shot_->text_index);
    p.setFont(avmFont(font(), 24));
    // Measured again here because the action's text depends on the deleted state, so the painted
    // text and the area that takes the tap stay the same rectangle.
    placeAction();
    const QString act = actionText();
    if (!shot_->deleted()) {
      p.setPen(pickThemeColor(kAvmGrey));
      p.drawText(action_, Qt::AlignVCenter | Qt::AlignRight, act);
    } else {
      p.setPen(kPrimaryColor);
      p.drawText(action_, Qt::AlignVCenter | Qt::AlignRight, act);
      const QString lead = tr_("aivideo_modify_footage_btn_deleted") + QStringLiteral("  |  ");
      p.setPen(pickThemeColor(kAvmGrey));
      // The grey "deleted" note is aligned right against the action's left edge, so the two read
      // as one line whatever the width of the translated action text.
      p.drawText(QRectF(header_.left(), header_.top(), action_.left() - header_.left(), header_.height()),
                 Qt::AlignVCenter | Qt::AlignRight, lead);
    }
    // Card.
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kAvmCard));
    p.drawRoundedRect(card_, su(16), su(16));
    p.setFont(avmFont(font(), 26));
    p.setPen(pickThemeColor(kAvmText));
    // The line positions in lines_ start at zero, so textOrigin_ moves them into the card. The
    // wrapping is the one made by the last relayout.
    for (int i = 0; i < lines_.lineCount(); ++i) lines_.lineAt(i).draw(&p, textOrigin_);
    // The edit label after the text's last line, or under it when it does not fit there.
    p.setFont(avmFont(font(), 24));
    p.setPen(kPrimaryColor);
    const QRectF edit = editRect();
    avmEditIcon(p, QRectF(edit.left(), edit.center().y() - su(12), su(24), su(24)), kPrimaryColor);
    p.drawText(edit.adjusted(su(30), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, tr_("aivideo_modify_footage_edit"));
  }
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const QPointF at = e->position();
    // The action lies in the header and is tested first; the card begins at the header's bottom
    // edge. One release therefore runs one of the two callbacks at most, and a release elsewhere
    // in the block does nothing.
    if (action_.contains(at))
      tapAction();
    else if (card_.contains(at))
      tapCard();
  }

 private:
  // Wraps the shot's text into lines_ and returns one rectangle per line, relative to the text's
  // own top left. It also decides where the edit label goes, leaving editW_, editInline_ and
  // editLine_ for relayout and editRect.
  QList<QRectF> layoutText(double width) {
    lines_.setText(shot_->text);
    lines_.setFont(avmFont(font(), 26));
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    lines_.setTextOption(opt);
    QList<QRectF> out;
    lines_.beginLayout();
    double y = 0;
    const double leading = su(8);
    for (QTextLine line = lines_.createLine(); line.isValid(); line = lines_.createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      // The gap goes into the next line's position and not into this line's rectangle, so the last
      // rectangle's bottom is the text height without a trailing gap.
      y += line.height() + leading;
      out.append(line.rect());
    }
    lines_.endLayout();
    textWidth_ = width;
    const QFontMetricsF fm(avmFont(font(), 24));
    editW_ = su(30) + fm.horizontalAdvance(tr_("aivideo_modify_footage_edit"));
    const double lastW = out.isEmpty() ? 0 : lines_.lineAt(lines_.lineCount() - 1).naturalTextWidth();
    // The label stays on the last line if that line, a gap of 12 and the label fit the width. In
    // 434 units a last line of 300 with a label of 80 needs 392 and fits; one of 350 needs 442, so
    // the label gets a row of its own and editLine_ adds its height to the card.
    editInline_ = !out.isEmpty() && lastW + su(12) + editW_ <= width;
    editLine_ = editInline_ ? 0 : fm.height() + su(8);
    return out;
  }
  // The delete or restore action at the header's right end; its text changes with the shot.
  void placeAction() {
    // Needs header_ to be set already. The 8 extra units widen the tap area to the left of the
    // right-aligned text.
    const double w = QFontMetricsF(avmFont(font(), 24)).horizontalAdvance(actionText());
    action_ = QRectF(header_.right() - w - su(8), header_.top(), w + su(8), header_.height());
  }
  QRectF editRect() const {
    const double h = su(36);
    if (editInline_ && !textLines_.isEmpty()) {
      // Line rectangles span the full wrapping width, so the label's left edge has to come from
      // the natural width of the text in the last line.
      const QTextLine last = lines_.lineAt(lines_.lineCount() - 1);
      const QRectF r = textLines_.last().translated(textOrigin_);
      return {textOrigin_.x() + last.naturalTextWidth() + su(12), r.center().y() - h / 2, editW_, h};
    }
    const double top = textLines_.isEmpty() ? textOrigin_.y() : textLines_.last().translated(textOrigin_).bottom();
    return {textOrigin_.x(), top, editW_, h};
  }

  FootagePtr shot_;
  std::function<void(const FootagePtr&, const QString&)> onDelete_;
  std::function<void(const FootagePtr&)> onOpen_;
  NetImageView* picture_ = nullptr;
  AvmModifiedBadge* badge_ = nullptr;
  QTextLayout lines_;
  QList<QRectF> textLines_;
  QRectF header_, card_, action_;
  QPointF textOrigin_;
  double textWidth_ = 0, editW_ = 0, editLine_ = 0;
  bool editInline_ = false;
};

QWidget* avmSpacer(double units) {
  auto* w = new QWidget;
  w->setFixedHeight(suRounded(units));
  return w;
}

// The child gets its parent when the returned layout is put into a widget's layout, as avmSection
// does with its body.
QHBoxLayout* avmInset(QWidget* child) {
  auto* row = new QHBoxLayout();
  row->setContentsMargins(suRounded(kAvmSide), 0, suRounded(kAvmSide), 0);
  row->addWidget(child);
  return row;
}

// A section: its header and its body, hidden together.
QWidget* avmSection(const char* name, const QString& title, QLayout* body) {
  auto* w = new QWidget;
  // The object name is what AiVideoModifyPage::section looks up, so the two have to agree.
  w->setObjectName(QString::fromLatin1(name));
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addSpacing(suRounded(24));
  col->addWidget(buildCreateSectionTitle(title));
  col->addLayout(body);
  return w;
}

}  // namespace

QSizeF aiVideoSizeFrame(const QString& size) {
  const QStringList parts = size.split(QLatin1Char(':'));
  bool okA = false, okB = false;
  // Text that does not split into exactly two parts, such as "1080P" or "1:2:3", leaves both flags
  // false and so ends in the square below.
  const int a = parts.size() == 2 ? parts[0].trimmed().toInt(&okA) : 0;
  const int b = parts.size() == 2 ? parts[1].trimmed().toInt(&okB) : 0;
  // "1080P", "0:1" or "a:b" would divide by zero: the square base frame instead.
  if (!okA || !okB || a <= 0 || b <= 0) return {50, 50};
  // This is the length of the shorter side. The 3 is tested before the 9, so "9:3" gets 40.
  // Examples: "3:4" gives 40 by 53.3, "16:9" gives 56.9 by 32, "1:1" gives 50 by 50.
  const double base = (a == 3 || b == 3) ? 40 : (a == 9 || b == 9) ? 32 : 50;
  // The product with the double comes first on purpose of precision: base * (a / b) would divide
  // whole numbers and turn 16 / 9 into 1.
  if (a > b) return {base * a / b, base};
  return {base, base * b / a};
}

AiVideoModifyPage::AiVideoModifyPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  avmFill(this);
  logic_ = putLogic(std::make_shared<AiVideoModifyLogic>());
  buildUi();
  logic_->onUpdate(this, [this] { render(); });
  AiVideoModifyState& s = logic_->state;
  // Each observed value refreshes just the rows or the tiles that show it, so typing a title does
  // not lay out every shot again. Everything else on the page waits for the logic's update and a
  // full render.
  for (auto* obs : {&s.titleLength}) obs->observe(subscriptions(), [this] { renderRows(); });
  s.bgm.observe(subscriptions(), [this] { renderRows(); });
  s.size.observe(subscriptions(), [this] { renderSizes(); });
  s.titleStyle.observe(subscriptions(), [this] { renderRows(); });
  s.subtitleStyle.observe(subscriptions(), [this] { renderRows(); });
  // Fills the widgets from the state as it stands now; later passes come from the callbacks
  // registered above.
  render();
}

AiVideoModifyPage::~AiVideoModifyPage() { dispose(); }

void AiVideoModifyPage::buildUi() {
  AppBarOptions bar;
  bar.title = tr_("aivideo_modify_appbar_title");
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  body_ = new QScrollArea(this);
  body_->setObjectName(QStringLiteral("modify_body"));
  body_->setFrameShape(QFrame::NoFrame);
  body_->setWidgetResizable(true);
  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_ = new QWidget;
  avmFill(content_);
  // Lets eventFilter see presses that land on the content's background.
  content_->installEventFilter(this);
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(avmSpacer(10));

  // Title.
  auto* field = new QWidget;
  field->setObjectName(QStringLiteral("title_field"));
  field->setFixedHeight(suRounded(96));
  field->setAttribute(Qt::WA_StyledBackground);
  // Sheets of picked colours, made again after a theme switch.
  followThemeStyleSheet(field, [] {
    return QStringLiteral("#title_field { background: %1; border-radius: %2px; }")
        .arg(pickThemeColor(kAvmField).name())
        .arg(suRounded(16));
  });
  auto* fieldRow = new QHBoxLayout(field);
  fieldRow->setContentsMargins(suRounded(24), 0, suRounded(24), 0);
  titleEdit_ = new QLineEdit(field);
  titleEdit_->setObjectName(QStringLiteral("title_edit"));
  titleEdit_->setFrame(false);
  titleEdit_->setFont(avmFont(titleEdit_->font(), 28));
  followThemeStyleSheet(titleEdit_, [] {
    return QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(pickThemeColor(kAvmText).name());
  });
  counter_ = new QLabel(field);
  counter_->setObjectName(QStringLiteral("title_counter"));
  counter_->setFont(avmFont(counter_->font(), 24));
  followThemeStyleSheet(counter_, [] { return QStringLiteral("color: %1;").arg(pickThemeColor(kAvmGrey).name()); });
  fieldRow->addWidget(titleEdit_, 1);
  fieldRow->addWidget(counter_);
  // textEdited reports the user's edits and not setText, so the corrections in onTitleEdited and
  // the refresh in render do not call back into this handler.
  connect(titleEdit_, &QLineEdit::textEdited, this, [this](const QString& t) { onTitleEdited(t); });
  connect(titleEdit_, &QLineEdit::returnPressed, this, [this] { logic_->videoTitleChange(titleEdit_->text()); });
  titleSection_ = avmSection("title_section", tr_("aivideo_create_title_vtitle"), avmInset(field));
  col->addWidget(titleSection_);

  // Size.
  auto* sizeScroll = new QScrollArea;
  sizeScroll->setObjectName(QStringLiteral("size_row"));
  sizeScroll->setFrameShape(QFrame::NoFrame);
  sizeScroll->setFixedHeight(suRounded(118));
  sizeScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sizeScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sizeScroll->setWidgetResizable(true);
  auto* tiles = new QWidget;
  avmFill(tiles);
  sizeLayout_ = new QHBoxLayout(tiles);
  sizeLayout_->setContentsMargins(suRounded(kAvmSide), 0, suRounded(kAvmSide), 0);
  sizeLayout_->setSpacing(suRounded(20));
  // This stretch stays the last item and pushes the tiles to the left. renderSizes and sizeTile
  // both count on it being there.
  sizeLayout_->addStretch(1);
  sizeScroll->setWidget(tiles);
  auto* sizeBody = new QHBoxLayout();
  sizeBody->setContentsMargins(0, 0, 0, 0);
  sizeBody->addWidget(sizeScroll);
  sizeSection_ = avmSection("size_section", tr_("aivideo_modify_title_size"), sizeBody);
  col->addWidget(sizeSection_);

  // Music.
  bgmRow_ = buildOptionRow(tr_("aivideo_create_title_config_bgm"), QString(), [this] { openBgmSheet(); });
  bgmRow_->setObjectName(QStringLiteral("bgm_row"));
  bgmSection_ = avmSection("bgm_section", tr_("aivideo_modify_title_bgm"), avmInset(bgmRow_));
  col->addWidget(bgmSection_);

  // Caption styles.
  styleRow_ = buildOptionRow(tr_("aivideo_create_title_s_t_sheet"), QString(), [this] { openStyleSheet(); });
  styleRow_->setObjectName(QStringLiteral("style_row"));
  styleSection_ = avmSection("style_section", tr_("aivideo_create_title_s_t"), avmInset(styleRow_));
  col->addWidget(styleSection_);

  // Shots.
  col->addWidget(avmSpacer(24));
  col->addWidget(buildCreateSectionTitle(tr_("aivideo_modify_footage")));
  shotsLayout_ = new QVBoxLayout();
  shotsLayout_->setContentsMargins(0, 0, 0, 0);
  shotsLayout_->setSpacing(0);
  col->addLayout(shotsLayout_);
  col->addWidget(avmSpacer(220));
  col->addStretch(1);
  body_->setWidget(content_);

  CreateButtonOptions options;
  options.account = &AppLogic::ensureRegistered()->state.accountInfo;
  // The button receives the address of submitActive, not its present value, whereas the credits
  // are handed over again at each render.
  options.enabled = &logic_->state.submitActive;
  std::weak_ptr<AiVideoModifyLogic> weak = logic_;
  submit_ = buildCreateButton(this, logic_->state.credits, tr_("aivideo_modify_submit_btn"),
                              [this, weak] {
                                titleEdit_->clearFocus();
                                if (auto l = weak.lock()) l->submitData();
                              },
                              options);
  avmFill(submit_);
  placeBar();
  // A change of the design unit's scale can alter the bar's height without resizing the page, so
  // the placing is done again here.
  Units::observe(this, [this] { placeBar(); });
}

void AiVideoModifyPage::placeBar() {
  // Placing needs all three parts, so a call before buildUi has made them does nothing.
  if (!appBar_ || !body_ || !submit_) return;
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  // The body and the submit bar share the area under the app bar. The bound keeps its height from
  // going negative when the page is shorter than the bar.
  placeCreateBar(body_, submit_, QRect(0, barH, width(), std::max(0, height() - barH)));
}

void AiVideoModifyPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  placeBar();
}

bool AiVideoModifyPage::eventFilter(QObject* watched, QEvent* event) {
  // A tap on the body's background takes the focus from the title.
  if (watched == content_ && event->type() == QEvent::MouseButtonPress) titleEdit_->clearFocus();
  // The press is passed on, not consumed; taking the focus is a side effect.
  return Page::eventFilter(watched, event);
}

// Handles one edit by the user: line breaks are removed, growth beyond the limit is undone, and
// accepted text goes to the logic. shownTitle_ holds the last accepted text, which is both the
// measure for growth and what a refused edit returns to.
void AiVideoModifyPage::onTitleEdited(const QString& typed) {
  QString text = typed;
  text.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
  // The limit stops typing; a longer title loaded from the work stays whole.
  const qsizetype max = logic_->state.titleConfig.max_length;
  // Both conditions are needed. With a limit of 20 and a loaded title of 25, typing gives 26 and
  // is refused, while deleting gives 24 and is accepted although still over the limit. Lengths are
  // in UTF-16 units, so many emoji count as two or more.
  if (text.size() > max && text.size() > shownTitle_.size()) {
    // Steps the cursor back by the number of characters the edit added: one typed at position 5
    // leaves it at 6, and 6 - 1 puts it back at 5. It is read before setText, which moves the
    // cursor to the end.
    const int cursor = titleEdit_->cursorPosition() - static_cast<int>(typed.size() - shownTitle_.size());
    titleEdit_->setText(shownTitle_);
    titleEdit_->setCursorPosition(std::clamp(cursor, 0, static_cast<int>(shownTitle_.size())));
    return;
  }
  if (text != typed) {
    const int cursor = titleEdit_->cursorPosition();
    titleEdit_->setText(text);
    titleEdit_->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
  }
  // The new baseline for the next edit's growth test.
  shownTitle_ = text;
  logic_->videoTitleChange(text);
}

void AiVideoModifyPage::render() {
  const AiVideoModifyState& s = logic_->state;
  titleSection_->setVisible(s.showTitle);
  sizeSection_->setVisible(s.showSize);
  bgmSection_->setVisible(s.showBgm);
  styleSection_->setVisible(s.showStyle);
  // Text that already matches is left alone, because setText would move the cursor and drop the
  // undo history while the user types.
  if (titleEdit_->text() != s.titleController.text) {
    titleEdit_->setText(s.titleController.text);
    titleEdit_->setCursorPosition(static_cast<int>(s.titleController.cursor));
  }
  // Makes a title set from the state the baseline of onTitleEdited, so a long loaded title does
  // not count as typed growth.
  shownTitle_ = titleEdit_->text();
  titleEdit_->setPlaceholderText(s.titleConfig.placeholder);
  submit_->setCredits(s.credits);
  renderRows();
  renderSizes();
  renderShots();
}

void AiVideoModifyPage::renderRows() {
  const AiVideoModifyState& s = logic_->state;
  counter_->setText(LengthCount{s.titleLength.get(), int(s.titleConfig.max_length)}.text());
  bgmRow_->setValue(s.bgm.get() ? s.bgm.get()->bgm_name : QString());
  // An empty colour marks a caption as switched off. The row then names what is off: both, the
  // title or the subtitle; with both on its value stays empty.
  const bool titleOff = s.titleStyle.get().color.isEmpty();
  const bool subOff = s.subtitleStyle.get().color.isEmpty();
  styleRow_->setValue(titleOff && subOff ? tr_("aivideo_create_title_s_t_close_all")
                      : titleOff         ? tr_("aivideo_create_title_s_t_close_t")
                      : subOff           ? tr_("aivideo_create_title_s_t_close_s")
                                         : QString());
}

void AiVideoModifyPage::renderSizes() {
  const AiVideoModifyState& s = logic_->state;
  // The addresses serve as identities: the tiles are rebuilt when the options or their order
  // differ, and otherwise just their selection is refreshed. Each tile holds its own pointer to
  // its option, so a listed address cannot pass to a new option while the tile exists.
  QList<const void*> ids;
  for (const auto& item : s.sizes) ids.append(item.get());
  if (ids != shownSizes_) {
    // Stops at one item to spare the stretch. Taking an item out of a layout does not delete its
    // widget, so both are deleted.
    while (sizeLayout_->count() > 1) {
      QLayoutItem* item = sizeLayout_->takeAt(0);
      delete item->widget();
      delete item;
    }
    std::weak_ptr<AiVideoModifyLogic> weak = logic_;
    int at = 0;
    for (const VideoSizeOptionPtr& item : s.sizes) {
      auto* tile = new AvmSizeTile(item, [this, weak, item] {
        titleEdit_->clearFocus();
        haptic();
        if (auto l = weak.lock()) l->sizeSelect(item);
      }, sizeLayout_->parentWidget());
      sizeLayout_->insertWidget(at++, tile);
    }
    shownSizes_ = ids;
  }
  // The selected size is matched by its id, so it may be a different object from the one in the
  // list. No selection or an empty id leaves every tile idle.
  const QString selected = s.size.get() ? s.size.get()->size_id : QString();
  for (int i = 0; i < sizeLayout_->count(); ++i)
    if (auto* tile = dynamic_cast<AvmSizeTile*>(sizeLayout_->itemAt(i)->widget()))
      tile->setSelected(!selected.isEmpty() && tile->item()->size_id == selected);
}

void AiVideoModifyPage::renderShots() {
  const QList<FootagePtr>& shots = *logic_->state.footages;
  QList<const void*> ids;
  for (const auto& f : shots) ids.append(f.get());
  // The same shots in the same order may still have changed inside, for instance in text, deleted
  // state or changed flag. The blocks are kept, and relayout reads those fields again.
  if (ids == shownShots_) {
    for (int i = 0; i < shotsLayout_->count(); ++i)
      if (auto* block = dynamic_cast<AvmShotBlock*>(shotsLayout_->itemAt(i)->widget())) block->relayout();
    return;
  }
  while (QLayoutItem* item = shotsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  std::weak_ptr<AiVideoModifyLogic> weak = logic_;
  auto onDelete = [weak](const FootagePtr& f, const QString& value) {
    if (auto l = weak.lock()) l->deleteFootage(f, value);
  };
  auto onOpen = [this](const FootagePtr& f) { openFootage(f); };
  for (const FootagePtr& f : shots) {
    auto* block = new AvmShotBlock(f, onDelete, onOpen, content_);
    // A widget that is not yet shown gets its resize event later, so the width is set and relayout
    // called by hand. The text then wraps at the real width and the block enters the layout with
    // its proper height.
    block->resize(std::max(1, body_->viewport()->width()), 1);
    block->relayout();
    shotsLayout_->addWidget(block);
  }
  // Stored together with the new blocks, so the list matches what the layout holds.
  shownShots_ = ids;
}

QWidget* AiVideoModifyPage::sizeTile(int index) const {
  // The last item is the stretch and not a tile, hence the - 1; shotBlock has no such item to
  // leave out.
  if (index < 0 || index >= sizeLayout_->count() - 1) return nullptr;
  return sizeLayout_->itemAt(index)->widget();
}

QWidget* AiVideoModifyPage::shotBlock(int index) const {
  if (index < 0 || index >= shotsLayout_->count()) return nullptr;
  return shotsLayout_->itemAt(index)->widget();
}

int AiVideoModifyPage::shotBlockCount() const { return shotsLayout_->count(); }

QWidget* AiVideoModifyPage::section(const char* name) const {
  // Searches all descendants by object name and returns null when none has it.
  return content_->findChild<QWidget*>(QString::fromLatin1(name));
}

Task<> AiVideoModifyPage::openBgmSheet() {
  titleEdit_->clearFocus();
  std::weak_ptr<AiVideoModifyLogic> weak = logic_;
  // The choice reaches the logic through the callback while the sheet is handled, not through the
  // awaited result. A missing item is logged as empty text and passed on as null.
  auto* sheet = new SheetSelectBgmList(logic_->state.bgms, logic_->state.bgm.get(), [weak](const BgmOptionPtr& item) {
    log("_selectVoiceBgm selected item ", item ? item->toText() : QString());
    if (auto l = weak.lock()) l->bgmSelect(item);
  });
  MiSheetOptions options;
  options.title = tr_("aivideo_create_title_config_bgm");
  co_await MiSheet::show(sheet, options);
}

Task<> AiVideoModifyPage::openStyleSheet() {
  titleEdit_->clearFocus();
  const AiVideoModifyState& s = logic_->state;
  const VideoSizeOptionPtr size = s.size.get();
  double w = 0, h = 0;
  // Width and height are texts in the option. "1080" and "1920" give a video size of 1080 by 1920;
  // a missing size, or a side that is empty, zero or not a number, ends here without a sheet.
  if (!size || !avmPositive(size->width, &w) || !avmPositive(size->height, &h)) {
    log("AiVideoModify page style sheet needs a size with a width and a height");
    co_return;
  }
  SheetSSInputs in;
  in.videoSize = QSizeF(w, h);
  in.titleLength = s.titleLength.get();
  in.fonts = s.fonts;
  in.stylePresets = s.fontStyles;
  in.titleFontMin = static_cast<int>(s.titleConfig.font_min);
  in.titleFontMax = static_cast<int>(s.titleConfig.font_max);
  in.subtitleFontMin = static_cast<int>(s.textConfig.font_min);
  in.subtitleFontMax = static_cast<int>(s.textConfig.font_max);
  in.titleStyle = s.titleStyle.get();
  in.subtitleStyle = s.subtitleStyle.get();
  std::weak_ptr<AiVideoModifyLogic> weak = logic_;
  // The edited styles come back here on confirm, and selectStyles stores the title's and the
  // subtitle's together.
  in.onConfirm = [weak](const CaptionStyle& title, const CaptionStyle& subtitle) {
    if (auto l = weak.lock()) l->selectStyles(title, subtitle);
  };
  MiSheetOptions options;
  options.title = tr_("aivideo_create_title_s_t_sheet");
  options.subtitle = QStringLiteral("（") + size->size + QStringLiteral("）");
  co_await MiSheet::show(new SheetSS(std::move(in)), options);
}

Task<> AiVideoModifyPage::openFootage(FootagePtr footage) {
  titleEdit_->clearFocus();
  Router* router = installedRouter();
  if (!router || !footage) co_return;
  const QString id = footage->detail_id;
  log("修改镜头片段 ", id);
  RouteArgs args;
  // The list is passed as the pointer held in the state, not as a copy of its contents, so the
  // opened page receives the same list object.
  args.insert(QStringLiteral("footage_list"), QVariant::fromValue(logic_->state.footages));
  args.insert(QStringLiteral("module_info"),
              logic_->state.moduleInfo ? QVariant::fromValue(*logic_->state.moduleInfo) : QVariant());
  args.insert(QStringLiteral("footage"), QVariant::fromValue(footage));
  // After the wait this method uses its own locals and not the page's members, since the page may
  // be gone by then. The strong pointer keeps the logic's object valid for the isClosed test, and
  // a closed logic skips the reload.
  std::shared_ptr<AiVideoModifyLogic> logic = logic_;
  co_await router->toNamed(QStringLiteral("/aiVideoModifyFootage"), args);
  log("修改镜头片段 ", id, ", 返回");
  if (!logic->isClosed()) co_await logic->reloadFootage();
}

void installAiVideoModifyPage() {
  setRoutePage(QStringLiteral("/aiVideoModify"),
               [](const RouteArgs& args) -> Page* { return new AiVideoModifyPage(args); });
}

namespace {

// The initialiser runs the registration when the program's static objects are set up, so the route
// exists without an explicit call. setRoutePage must therefore work at that early point.
const bool kAvmPageInstalled = [] {
  installAiVideoModifyPage();
  return true;
}();

}  // namespace
