/*
 * Shows one task from the state its logic holds, and never fetches anything itself. The
 * constructor registers the logic, builds the fixed frame (backdrop, app bar, scroll area, bottom
 * bar) and then renders; later updates of the logic and each resize go through the same render().
 * That method compares text keys with the ones last shown and rebuilds the header card or the
 * sections only when their key has changed, then sets the bottom bar and the geometry. The header
 * card must stay the first item of the body layout, since rebuilding the sections clears
 * everything after it. The ended stamp is a sibling of the header card and follows it through a
 * callback.
 */
#include "app/features/xingtu/xingtu_task_detail_page.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/dialog_widths.h"
#include "app/core/event_bus.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/works/video_work_card.h"
#include "app/features/xingtu/xingtu_create_dialog.h"
#include "app/features/xingtu/xingtu_task_detail_logic.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/widgets/animation/loading_indicator.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/xingtu_task_card.h"
#include "app/widgets/effects/frosted_panel.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/layout/form_list.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/net_image_view.h"

namespace {

// Design units.
constexpr double kXdSide = 30;
constexpr double kXdCoverW = 140;
constexpr double kXdCoverH = 190;
constexpr double kXdBlockW = 276;
constexpr double kXdStamp = 138;
constexpr double kXdButtonW = 320;
constexpr double kXdButtonH = 100;
constexpr double kXdBottomBar = 100;
inline constexpr ColorPair kXdCard{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
inline constexpr ColorPair kXdGrey{argb(0xFF999999), argb(0xFF888888)};
inline constexpr ColorPair kXdDivider{argb(0xFFE5E5E5), argb(0xFF3A3A3A)};
inline constexpr ColorPair kXdClear{argb(0x00000000), argb(0x00000000)};
inline constexpr ColorPair kXdWhite{argb(0xFFFFFFFF), argb(0xFFFFFFFF)};
constexpr QColor kXdGreen = argb(0xFF29C77B);

// A rule section of `xiaoshuo_rules`: text that is no JSON list, or entries that are no map
// of texts, are left out.
QList<QPair<QString, QString>> xdRules(const QString& rules) {
  QList<QPair<QString, QString>> out;
  if (rules.isEmpty()) return out;
  // Example: [{"name":"A","content":"B"},{"name":"C"}] gives the single pair (A, B); the second
  // entry has no content and is dropped without a log line.
  const std::optional<QJsonValue> doc = json::parse(rules.toUtf8());
  if (!doc || !doc->isArray()) {
    log("XingtuTaskDetail rules skipped ", rules.left(40));
    return out;
  }
  for (const QJsonValue& v : doc->toArray()) {
    const QJsonObject o = v.toObject();
    const QJsonValue name = o.value(QStringLiteral("name"));
    const QJsonValue content = o.value(QStringLiteral("content"));
    // toObject() turns a non-object into an empty object whose fields are undefined and would pass
    // the two type checks, so isObject() is tested as well. A missing or null text passes here and
    // is dropped just below; a number or a list is logged.
    if (!v.isObject() || !(name.isString() || name.isUndefined() || name.isNull()) ||
        !(content.isString() || content.isUndefined() || content.isNull())) {
      log("XingtuTaskDetail rule skipped ", QString::fromUtf8(json::compact(v)).left(40));
      continue;
    }
    if (name.toString().isEmpty() || content.toString().isEmpty()) continue;
    out.append({name.toString(), content.toString()});
  }
  return out;
}

class XdCardBox : public QWidget {
 public:
  explicit XdCardBox(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The colour is picked at paint time, so a repaint is enough after a theme change.
    p.setBrush(pickThemeColor(kXdCard));
    p.drawRoundedRect(QRectF(rect()), su(24), su(24));
  }
};

class XdButton : public QAbstractButton {
 public:
  XdButton(const QString& text, QColor fill) : fill_(fill) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
  }
  // A dimmed button is inactive: disabled, so that it reads as one (its faded label need not
  // stand out as an active one's must) and takes no press.
  void setDimmed(bool dimmed) {
    // The flag and the enabled state change together: the flag drives the painting and isDimmed(),
    // the enabled state keeps clicks out.
    dimmed_ = dimmed;
    setEnabled(!dimmed);
    setCursor(dimmed ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
  }
  bool isDimmed() const { return dimmed_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before the fill and the label are drawn, so both fade.
    if (dimmed_) p.setOpacity(0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()), su(20), su(20));
    p.setPen(Qt::white);
    p.setFont(pixelFont(sp(30), QFont::DemiBold));
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  QColor fill_;
  bool dimmed_ = false;
};

QLabel* xdText(const QString& text, double units, QFont::Weight weight, ColorPair color, bool wrap) {
  auto* l = new QLabel();
  // Task texts come from outside the page; as plain text, any tags in them are shown literally
  // instead of being laid out as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setFont(pixelFont(sp(units), weight));
  l->setWordWrap(wrap);
  l->setText(shownText(text));
  followThemeColour(l, QPalette::WindowText, color);
  return l;
}

}  // namespace

namespace xingtu_detail {

// The figures row: one block per figure that is set, a divider between two.
class FiguresRow : public QWidget {
 public:
  // A block whose text is empty is never made and its pointer stays null; the resize code and the
  // page's accessors rely on that. The blocks are in no layout, so resizeEvent() places them.
  explicit FiguresRow(const XingtuTask& task) {
    if (!task.commission_rate_text.isEmpty()) commission_ = block(task.commission_rate_text, QStringLiteral("分成比例"));
    if (!task.account_divide_day_text.isEmpty()) settlement_ = block(task.account_divide_day_text, QStringLiteral("结算周期"));
    if (commission_ && settlement_) {
      divider_ = new QWidget(this);
      // A bare QWidget paints no background of its own; with auto fill it shows the Window colour
      // that is set next.
      divider_->setAutoFillBackground(true);
      followThemeColour(divider_, QPalette::Window, kXdDivider);
    }
    setFixedHeight(suPx(110));
  }
  QWidget* commission() const { return commission_; }
  QWidget* settlement() const { return settlement_; }
  QWidget* divider() const { return divider_; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int w = suRounded(kXdBlockW);
    const int h = height();
    if (commission_ && settlement_) {
      // The free width is split into three equal gaps. With a scale of 1 and a width of 700: (700
      // - 552) / 3 = 49, so the blocks start at 49 and 374 and the divider stands at 350. In a row
      // narrower than two blocks the gap is 0 and the second block runs past the right edge.
      const int gap = std::max(0, (width() - 2 * w) / 3);
      commission_->setGeometry(gap, 0, w, h);
      settlement_->setGeometry(2 * gap + w, 0, w, h);
      divider_->setGeometry(width() / 2, h / 4, 1, h / 2);
    } else if (QWidget* only = commission_ ? commission_ : settlement_) {
      // A lone block stands at the left edge, not in the middle.
      only->setGeometry(0, 0, w, h);
    }
  }

 private:
  QWidget* block(const QString& value, const QString& caption) {
    auto* b = new QWidget(this);
    auto* column = new QVBoxLayout(b);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(suRounded(6));
    auto* v = xdText(value, 32, QFont::DemiBold, colorBodyText, false);
    auto* c = xdText(caption, 24, QFont::Normal, kXdGrey, false);
    for (QLabel* l : {v, c}) l->setAlignment(Qt::AlignCenter);
    // Equal stretches above and below keep the value and its caption centred in the row's fixed
    // height.
    column->addStretch(1);
    column->addWidget(v);
    column->addWidget(c);
    column->addStretch(1);
    return b;
  }

  QWidget* commission_ = nullptr;
  QWidget* settlement_ = nullptr;
  QWidget* divider_ = nullptr;
};

class HeaderCard : public XdCardBox {
 public:
  explicit HeaderCard(const XingtuTask& task) : ended_(task.isEnded()) {
    auto* column = new QVBoxLayout(this);
    const int pad = suRounded(kXdSide);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(suRounded(24));
    auto* top = new QHBoxLayout();
    top->setSpacing(suRounded(24));
    if (!task.demand_icon.isEmpty()) {
      PictureViewOptions o;
      o.fit = BoxFit::cover;
      o.radius = su(16);
      o.placeholder = [] { return newPictureLoadingMark(36); };
      o.errorView = [] { return newBrokenPictureMark(48); };
      cover_ = new NetImageView(task.demand_icon, o);  // http(s) only
      cover_->setFixedSize(suPx(kXdCoverW), suPx(kXdCoverH));
      top->addWidget(cover_, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(suRounded(14));
    name_ = xdText(task.xiaoshuo_name, 32, QFont::DemiBold, colorBodyText, false);
    period_ = xdText(task.expiration_time + QStringLiteral("~") + task.expiration_time_end, 26, QFont::Normal, kXdGrey, false);
    for (QLabel* l : {name_, period_}) {
      // A label normally asks for the width of its whole text. With the Ignored policy a long name
      // or period cannot widen the card; each label takes the width it is given.
      l->setMinimumWidth(1);
      l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    texts->addWidget(name_);
    texts->addWidget(period_);
    labels_ = new xingtu_card::LabelRow();
    labels_->setLabels(task.labels, std::nullopt);
    // Without labels the row collapses to zero height instead of leaving an empty strip.
    labels_->setFixedHeight(task.labels.isEmpty() ? 0 : suPx(44));
    texts->addWidget(labels_);
    texts->addStretch(1);
    top->addLayout(texts, 1);
    column->addLayout(top);
    figures_ = new FiguresRow(task);
    column->addWidget(figures_);
    fullName_ = task.xiaoshuo_name;
  }
  FiguresRow* figures() const { return figures_; }
  NetImageView* cover() const { return cover_; }
  bool ended() const { return ended_; }
  // Set by the page for an ended task only, and called whenever the card moves or changes size; it
  // may be empty.
  std::function<void()> onPlaced;

 protected:
  void moveEvent(QMoveEvent*) override {
    if (onPlaced) onPlaced();
  }
  void resizeEvent(QResizeEvent* e) override {
    XdCardBox::resizeEvent(e);
    if (onPlaced) onPlaced();
    // One line with an ellipsis.
    name_->setText(QFontMetricsF(name_->font()).elidedText(shownText(fullName_), Qt::ElideRight, std::max(1, name_->width())));
  }

 private:
  bool ended_;
  // The uncut name. The label's own text is replaced by the shortened one, so each resize must cut
  // again from this copy, or a card that grows wider could not show more of the name.
  QString fullName_;
  NetImageView* cover_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* period_ = nullptr;
  xingtu_card::LabelRow* labels_ = nullptr;
  FiguresRow* figures_ = nullptr;
};

// The ended stamp, over the card's upper right corner.
class Stamp : public QWidget {
 public:
  explicit Stamp(QWidget* parent) : QWidget(parent) {
    // The stamp lies over the card, so presses on it go to what is beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The page finds the stamp by this name, both to delete it and to report its rectangle; the
    // three places must agree.
    setObjectName(QStringLiteral("xingtu_detail_stamp"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).drawPixmap(0, 0, builtinPicture(QStringLiteral("xingtu_task_ended"), size()));
  }
};

}  // namespace xingtu_detail

using xingtu_detail::HeaderCard;

XingtuTaskDetailPage::XingtuTaskDetailPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { update(); });
  std::optional<XingtuTask> task;
  // Reading the argument may throw; the page then opens with a logic that was given no task
  // instead of failing to open.
  try {
    task = routeArg<XingtuTask>(QStringLiteral("tast_info"));
  } catch (const std::exception& e) {
    log("星图-任务详情 tast_info ", e.what());
  }
  if (task) log("星图-任务详情 任务信息: ", json::compactText(task->toJson()));
  // The tag is built from the task's id, or from an empty id when there is no task.
  tag_ = xingtuDetailTag(task ? task->xiaoshuo_id : QString());
  logic_ = putLogic(std::make_shared<XingtuTaskDetailLogic>(task), tag_);
  buildUi();
  // Registered before the first render, which shows the initial state; later states arrive through
  // this callback.
  logic_->onUpdate(this, [this] { render(); });
  render();
}

XingtuTaskDetailPage::~XingtuTaskDetailPage() { dispose(); }

void XingtuTaskDetailPage::buildUi() {
  // Starts without an address; render() supplies the task's picture.
  backdrop_ = new NetImageView(QString(), {.fit = BoxFit::cover}, this);
  backdrop_->setAttribute(Qt::WA_TransparentForMouseEvents);
  FrostedPanelOptions frost;
  frost.blur = 60;
  frost.tint = QColor(0, 0, 0, 97);  // 38 % black
  frost_ = new FrostedPanel(frost, nullptr, this);
  frost_->setAttribute(Qt::WA_TransparentForMouseEvents);

  AppBarOptions bar;
  bar.titleView = xdText(tr_("xingtu_task_detail_appbar"), 36, QFont::Bold, kXdWhite, false);
  auto* back = new AppBarBackButton(AppBarIcon::back, 40);
  back->setIconColor(Qt::white);
  bar.leading = back;
  // A clear bar lets the blurred picture show behind the title.
  bar.background = kXdClear;
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  scroll_ = buildFormList(this);
  content_ = new QWidget();
  content_->setAutoFillBackground(false);
  body_ = new QVBoxLayout(content_);
  const int side = suRounded(kXdSide);
  body_->setContentsMargins(side, suRounded(20), side, 0);
  body_->setSpacing(suRounded(24));
  scroll_->setWidget(content_);
  content_->setAutoFillBackground(false);  // setWidget turned it on: the backdrop shows through

  bottomBar_ = new QWidget(this);
  auto* row = new QHBoxLayout(bottomBar_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(suRounded(30));
  // The indicator and the two buttons share one row, and render() shows either the one or the
  // others; the stretches at both ends centre whatever is visible.
  loading_ = buildLoadingIndicator(60);
  auto* create = new XdButton(tr_("xingtu_task_detail_btn_create"), kXdGreen);
  auto* release = new XdButton(tr_("xingtu_task_detail_btn_release"), kPrimaryColor);
  create_ = create;
  release_ = release;
  row->addStretch(1);
  row->addWidget(loading_);
  row->addWidget(create_);
  row->addWidget(release_);
  row->addStretch(1);
  QObject::connect(create_, &QAbstractButton::clicked, this, [this] { openCreateDialog(); });
  // The typed local pointer is captured because release_ is a QAbstractButton and has no
  // isDimmed().
  QObject::connect(release_, &QAbstractButton::clicked, this, [this, release] {
    if (release->isDimmed()) return;
    logic_->release();
  });
}

void XingtuTaskDetailPage::openCreateDialog() {
  // The dialog holds only a weak pointer, so it does not keep the logic alive; a choice made after
  // the logic is gone does nothing.
  std::weak_ptr<XingtuTaskDetailLogic> weak = logic_;
  XingtuCreateDialog::show(tr_("dialog_xingtu_create_title"), logic_->state.createOptions, [weak](const ModuleInfo& option) {
    if (auto l = weak.lock()) l->startCreation(option);
  });
}

void XingtuTaskDetailPage::openWork(int index) {
  // The cards keep the index they were built with, so it is checked against the list as it is now.
  if (index < 0 || index >= logic_->state.works.size()) return;
  Router* r = installedRouter();
  if (!r) return;
  const RouteArgs args{{QStringLiteral("artinfo"), QVariant::fromValue(logic_->state.works.at(index))}};
  // This lambda is a coroutine and its closure dies at the end of the statement, so captures would
  // dangle after the first suspension. Everything it needs is passed as parameters, which live in
  // the coroutine frame; the shared pointer keeps the logic alive while the other page is open.
  [](std::shared_ptr<XingtuTaskDetailLogic> logic, Task<QVariant> page) -> Task<> {
    const QVariant result = co_await std::move(page);
    log("AiVideoList page back of ", result.toString());
    // The logic may have been closed while the other page was on top; nothing is fetched for it
    // then.
    if (logic->isClosed()) co_return;
    co_await logic->fetchWorks();
    logic->update();
  }(logic_, r->toNamed(QStringLiteral("/aiVideoDetail"), args));
}

// Runs on every update and every resize, so the costly parts are guarded by keys and an unchanged
// state rebuilds no cards.
void XingtuTaskDetailPage::render() {
  const XingtuTaskDetailState& s = logic_->state;
  const XingtuTask& t = s.task;
  // The address is set only when it differs, so a plain resize does not hand the same picture to
  // the view again.
  if (backdrop_->url() != t.demand_icon) backdrop_->setUrl(t.demand_icon);
  backdrop_->setVisible(!t.demand_icon.isEmpty());
  frost_->setVisible(!t.demand_icon.isEmpty());

  // The whole task as JSON is the key, so a change in any field it writes rebuilds the header
  // card.
  const QString key = json::compactText(t.toJson());
  if (key != shownTask_) {
    shownTask_ = key;
    // Deleting the card also takes it out of the layout and destroys its onPlaced callback. This
    // comes before the old stamp is deleted, so no callback is left holding a dead stamp. On the
    // first run the pointer is null and the delete does nothing.
    delete header_;
    header_ = new HeaderCard(t);
    // Position 0 is what renderSections() relies on when it clears the items after the first.
    body_->insertWidget(0, header_);
    delete content_->findChild<QWidget*>(QStringLiteral("xingtu_detail_stamp"));
    if (t.isEnded()) {
      // A child of the content, not of the card: it rises 8 units above the card's top edge, and a
      // child would be clipped there.
      auto* stamp = new xingtu_detail::Stamp(content_);
      stamp->resize(suPx(kXdStamp), suPx(kXdStamp));
      // A child added to a parent that is already visible stays hidden until it is shown.
      stamp->show();
      // The card has no final geometry yet; its move and resize events call this once the layout
      // has placed it.
      header_->onPlaced = [this, stamp] {
        const QRect card = header_->geometry();
        // QRect::right() is left + width - 1, hence the + 1. With a scale of 1 and a card at x 30
        // that is 690 wide: 719 + 1 - 10 - 138 = 572, so the stamp ends 10 units before the card's
        // right edge.
        stamp->move(card.right() + 1 - suRounded(10) - stamp->width(), card.top() - suRounded(8));
        stamp->raise();
      };
    }
  }
  // The width is part of the key because the size of the work cards is computed from it. The works
  // themselves are represented only by worksRevision: a change to the list that leaves this number
  // alone does not rebuild the cards.
  const QString sectionsKey = t.xiaoshuo_rules + QLatin1Char('/') + QString::number(width()) + QLatin1Char('/') +
                              QString::number(s.worksRevision);
  if (sectionsKey != shownSections_) {
    shownSections_ = sectionsKey;
    renderSections();
  }

  loading_->setVisible(s.loading);
  create_->setVisible(!s.loading);
  release_->setVisible(!s.loading);
  // The button width follows wideScreenScale() of the page width, while the height uses the
  // ordinary unit scale.
  const int bw = int(kXdButtonW * wideScreenScale(double(width())));
  for (QAbstractButton* b : {create_, release_}) b->setFixedSize(bw, suPx(kXdButtonH));
  // The cast holds because buildUi() creates release_ as an XdButton.
  static_cast<XdButton*>(release_)->setDimmed(t.isEnded());
  // The content scrolls beneath the bar, so it is opaque behind the buttons; while loading, only
  // the indicator floats over the page.
  bottomBar_->setAutoFillBackground(!s.loading);
  followThemeColour(bottomBar_, QPalette::Window, colorPageBackground);
  // Comes after any rebuild, because it restores the stacking order and places the stamp above
  // newly made cards.
  layoutBackdrop();
  update();
}

void XingtuTaskDetailPage::renderSections() {
  const XingtuTaskDetailState& s = logic_->state;
  // Deleting a layout item does not delete the widget it holds, so the card is removed and deleted
  // here, and the loop below only has spacers left to free.
  if (sections_) {
    body_->removeWidget(sections_);
    delete sections_;
    sections_ = nullptr;
  }
  // These pointers went with the old card that owned the work cards, so the list must not outlive
  // it.
  workCards_.clear();
  titles_.clear();
  while (body_->count() > 1) delete body_->takeAt(1);
  const QList<QPair<QString, QString>> rules = xdRules(s.task.xiaoshuo_rules);
  // With neither rules nor works there is no card at all, and sections_ stays null.
  if (!rules.isEmpty() || !s.works.isEmpty()) {
    sections_ = new XdCardBox();
    auto* column = new QVBoxLayout(sections_);
    const int pad = suRounded(kXdSide);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(suRounded(16));
    for (const auto& [name, content] : rules) {
      column->addWidget(xdText(name, 30, QFont::DemiBold, colorBodyText, false));
      column->addWidget(xdText(content, 26, QFont::Normal, kXdGrey, true));
      column->addSpacing(suRounded(12));
      // Only rule names are collected; the heading of the works is not among them.
      titles_ << name;
    }
    if (!s.works.isEmpty()) {
      column->addWidget(xdText(tr_("xingtu_task_detail_section_arts"), 30, QFont::DemiBold, colorBodyText, false));
      auto* grid = new QGridLayout();
      grid->setHorizontalSpacing(suRounded(20));
      grid->setVerticalSpacing(suRounded(20));
      // (window width - 170 units) / 3, as far as the card's inner width allows.
      const double inner = width() - 2 * su(kXdSide) - 2 * su(kXdSide) - 2 * su(20) - su(24);
      // The inner width leaves out the page margins, the card's padding, two column gaps and 24
      // units of slack. With a scale of 1 and a width of 750: inner = 750 - 60 - 60 - 40 - 24 =
      // 566, a third is 188.7, and (750 - 170) / 3 = 193.3, so the card gets 188.7. It never goes
      // below 100 units.
      const double cardW = std::max(su(100), std::min((width() - su(170)) / 3.0, inner / 3.0));
      std::weak_ptr<XingtuTaskDetailLogic> weak = logic_;
      for (int i = 0; i < s.works.size(); ++i) {
        // A changed work is written back by its id, not by its index, because the list may have
        // been replaced since the card was built. Every entry with that id is updated, and an id
        // no longer in the list changes nothing.
        const QString id = s.works.at(i).works_id;
        auto* card = new VideoWorkCard(
            s.works.at(i), cardW, QString::fromLatin1(work_card_source::kXingtuTask), [this, i] { openWork(i); },
            [weak, id](const VideoWorksInfo& updated) {
              auto l = weak.lock();
              if (!l) return;
              for (VideoWorksInfo& w : l->state.works)
                if (w.works_id == id) w = updated;
            });
        // Three cards to a row: index 4 lands in row 1, column 1.
        grid->addWidget(card, i / 3, i % 3, Qt::AlignTop | Qt::AlignLeft);
        workCards_.append(card);
      }
      column->addLayout(grid);
    }
    body_->addWidget(sections_);
  }
  // Room under the content for the bottom bar.
  body_->addSpacing(suRounded(200));
  // Takes up the spare height, so that short content stays at the top.
  body_->addStretch(1);
}

QWidget* XingtuTaskDetailPage::headerCard() const { return header_; }

QStringList XingtuTaskDetailPage::sectionTitles() const { return titles_; }

QRect XingtuTaskDetailPage::stampRect() const {
  auto* stamp = content_->findChild<QWidget*>(QStringLiteral("xingtu_detail_stamp"));
  if (!stamp || !header_ || !header_->ended()) return {};
  // Moved from content coordinates into the card's own: a stamp at (572, 12) over a card at (30,
  // 20) gives (542, -8). The negative top is the part above the card.
  return stamp->geometry().translated(-header_->geometry().topLeft());
}

QRect XingtuTaskDetailPage::commissionBlock() const {
  QWidget* b = header_ ? header_->figures()->commission() : nullptr;
  return b ? b->geometry() : QRect();
}

QRect XingtuTaskDetailPage::settlementBlock() const {
  QWidget* b = header_ ? header_->figures()->settlement() : nullptr;
  return b ? b->geometry() : QRect();
}

// The divider exists only when both figures do, so its pointer alone answers the question.
bool XingtuTaskDetailPage::dividerShown() const { return header_ && header_->figures()->divider(); }

void XingtuTaskDetailPage::layoutBackdrop() {
  backdrop_->setGeometry(rect());
  frost_->setGeometry(rect());
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  // The scroll area reaches the bottom edge, behind the bottom bar; the 200 units of space at the
  // end of the content let its last part scroll clear of the bar, which is 130 units high.
  scroll_->setGeometry(0, barH, width(), std::max(0, height() - barH));
  const int bottomH = suPx(kXdBottomBar) + suRounded(30);
  bottomBar_->setGeometry(0, height() - bottomH, width(), bottomH);
  // From back to front: picture, frost, then the app bar and the content, with the bottom bar on
  // top. The frost has to lie directly over the picture and below everything that should stay
  // sharp.
  backdrop_->lower();
  frost_->stackUnder(appBar_);
  bottomBar_->raise();
  if (header_ && header_->onPlaced) header_->onPlaced();
}

void XingtuTaskDetailPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  // A full render, not just new geometry: the work cards and the button widths depend on the page
  // width.
  render();
}

void XingtuTaskDetailPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // This is the ground that shows when the task has no picture and the backdrop is hidden.
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}

void installXingtuTaskDetailPage() {
  setRoutePage(QStringLiteral("/xingtuTaskDetail"), [](const RouteArgs& args) -> Page* { return new XingtuTaskDetailPage(args); });
}

namespace {

// The constant exists for its initialiser, which registers the route during static initialisation,
// so no other code has to call the install function.
const bool kXingtuDetailInstalled = [] {
  installXingtuTaskDetailPage();
  return true;
}();

}  // namespace
