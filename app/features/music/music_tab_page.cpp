/*
 * Assembles the frame of a music form and keeps it in step with its controller. A subclass calls
 * buildFrame() first, then adds its sections, then calls render(). After that, controller updates
 * and theme events lead to render(), which redraws the shared parts and calls renderOwn() for the
 * rest. Resizes and unit changes just move the create bar.
 */
#include "app/features/music/music_tab_page.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/core/event_bus.h"
#include "app/core/haptic.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/music/music_form_parts.h"
#include "app/features/music/music_tab_logic.h"
#include "app/shell/app_logic.h"
#include "app/state/events.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/section_header.h"

MusicTabPage::MusicTabPage(QWidget* parent) : Page(RouteArgs(), parent) {
  // This subscription exists before buildFrame() has run, which is why render() returns early
  // without a controller.
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { render(); });
}

MusicTabPage::~MusicTabPage() = default;

void MusicTabPage::buildFrame(std::shared_ptr<MusicTabLogic> logic, bool titleGap) {
  // AiMusicCreatePromptTab holds a second pointer to the same controller under its concrete type;
  // this one serves the shared parts.
  logic_ = std::move(logic);
  titleGap_ = titleGap;
  MusicTabState& s = logic_->tab();
  list_ = new QScrollArea(this);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(musicSpacer(30));
  random_ = new MusicRandomButton;
  QObject::connect(random_, &QAbstractButton::clicked, this, [this] {
    haptic(HapticKind::medium);
    unfocusFields();
    logic_->randomExample();
  });
  std::weak_ptr<MusicTabLogic> weak = logic_;
  title_ = new MusicTitleField(s.titleText, s.titleCount, s.titleMaxLength, s.titlePlaceholder,
                               [weak](const QString& text) {
                                 if (auto l = weak.lock()) l->onTitleChanged(text);
                               });
  // addSection() appends to sections_, so the column must be stored before the title section is
  // added.
  sections_ = col;
  addSection(tr_("aimusic_create_title"), title_, random_);
  list_->setWidget(content);

  CreateButtonOptions options;
  // The button receives addresses, not values: submitEnabled lives in the controller's state,
  // which this page keeps alive through logic_.
  options.enabled = &s.submitEnabled;
  options.account = &AppLogic::ensureRegistered()->state.accountInfo;
  options.width = width();
  create_ = buildCreateButton(this, s.credits, tr_("aimusic_create_btn"),
                              [this] {
                                unfocusFields();
                                logic_->submit();
                              },
                              options);
  logic_->onUpdate(this, [this] { render(); });
  Units::observe(this, [this] { placeCreateBar(); });
}

QWidget* MusicTabPage::addSection(const QString& title, QWidget* body, QWidget* trailing) {
  auto* section = new QWidget;
  auto* col = new QVBoxLayout(section);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(buildCreateSectionTitle(title, trailing, titleGap_));
  // The body may be null; the section then consists of its title row and the gap.
  if (body) col->addWidget(body);
  col->addWidget(musicSpacer(40));
  sections_->addWidget(section);
  return section;
}

void MusicTabPage::unfocusFields() {
  // Focus is cleared just on a field that has it, so focus held elsewhere in the window is left
  // alone.
  if (title_ && title_->edit()->hasFocus()) title_->edit()->clearFocus();
  for (QWidget* field : ownFields())
    if (field && field->hasFocus()) field->clearFocus();
}

void MusicTabPage::render() {
  if (!logic_) return;
  const MusicTabState& s = logic_->tab();
  title_->render();
  // The subclass's widgets must exist by now, so buildFrame() itself does not call render().
  renderOwn();
  create_->setCredits(s.credits, s.creditsKnown);
  // The colours are filled in again on each render because the theme may have changed since the
  // last one.
  fillMusicColour(list_->widget(), kMusicPageColour);
  fillMusicColour(create_, kMusicPageColour);
  update();
}

void MusicTabPage::placeCreateBar() {
  // The leading :: selects the free function. Without it the name would find this method, which
  // takes no arguments. The null check covers a resize before buildFrame().
  if (create_) ::placeCreateBar(list_, create_, rect());
}

void MusicTabPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  placeCreateBar();
}

void MusicTabPage::mousePressEvent(QMouseEvent* event) {
  // The press is still passed on to the base class after the fields lose focus.
  unfocusFields();
  Page::mousePressEvent(event);
}
