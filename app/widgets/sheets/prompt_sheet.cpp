/*
 * A titled panel is shown as a sheet around a page made by a registered factory, and the page's
 * answer is reduced to one prompt string. The factory has to be set before show(), because the
 * body calls it while being built. When the awaited sheet ends, the page is disposed of first and
 * the answer is then read by resultText(). A dismissal and an unusable answer both come back as an
 * empty string.
 */
#include "app/widgets/sheets/prompt_sheet.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <exception>

#include "app/core/log.h"
#include "app/core/page.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/state/works_records.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

constexpr ColorPair kPromptPanelColour{argb(0xFFFFFFFF), argb(0xFF2C2C2C)};

// Starts out empty and is deliberately reachable by reference, so the setter can assign to it. The
// object is never deleted, so it stays usable during static destruction.
PromptSwitchPageFactory& switchPageFactory() {
  static auto* factory = new PromptSwitchPageFactory();
  return *factory;
}

// The body: the panel inset by the side margins; a press beside it closes the sheet.
class PromptSheetBody final : public QWidget {
 public:
  PromptSheetBody(const QString& title, const QList<ModuleInfo>& modules, double margin) {
    setObjectName(QStringLiteral("prompt_sheet"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(suRounded(margin), 0, suRounded(margin), 0);
    panel_ = new RoundedPanel(kPromptPanelColour, su(30), true, this);
    panel_->setObjectName(QStringLiteral("prompt_sheet_panel"));
    outer->addWidget(panel_);
    auto* col = new QVBoxLayout(panel_);
    col->setContentsMargins(0, suRounded(38), 0, 0);
    col->setSpacing(0);
    auto* heading = new ThemedText(title, colorBodyText, sp(34), QFont::DemiBold);
    heading->setObjectName(QStringLiteral("prompt_sheet_title"));
    heading->setFixedHeight(suRounded(48));
    col->addSpacing(suRounded(10));
    col->addWidget(heading, 0, Qt::AlignHCenter);
    col->addSpacing(suRounded(10));
    // Both an unset factory and one that returns null are allowed; the panel then has just its
    // heading and close button.
    if (const PromptSwitchPageFactory& make = switchPageFactory()) {
      if (QWidget* page = make(modules)) {
        switchPage_ = page;
        // Null when the widget is not a Page, in which case closed() has nothing to dispose of.
        // The pointers are guarded because the page may be destroyed before the body.
        page_ = dynamic_cast<Page*>(page);
        page->setObjectName(page->objectName().isEmpty() ? QStringLiteral("prompt_switch_page") : page->objectName());
        const QScreen* screen = this->screen();
        // A widget without a parent is its own window, so its height says nothing yet; the screen
        // is used instead, then 800. The page may take 83% of that: 800 gives 664.
        const int windowHeight = window() && window() != this ? window()->height()
                                 : screen                     ? screen->availableGeometry().height()
                                                              : 800;
        page->setMaximumHeight(std::max(1, int(windowHeight * 0.83)));
        col->addWidget(page);
      }
    }
    // A child of the panel but in no layout, so resizeEvent() has to position it.
    close_ = new RoundCloseButton(panel_);
    close_->setObjectName(QStringLiteral("prompt_sheet_close"));
    close_->setFixedSize(suRounded(45), suRounded(45));
    QObject::connect(close_, &QAbstractButton::clicked, this, [this] { MiSheet::close(this); });
  }

  QWidget* panel() const { return panel_; }
  // The sheet has closed (it may still slide out): the switch page lets go of its tools now,
  // so nothing of theirs runs on while the sheet leaves.
  void closed() {
    if (page_) page_->dispose();
  }

 protected:
  void showEvent(QShowEvent*) override {
    // Built before it had a window: the cap follows the window it is shown in.
    if (switchPage_ && window() != this) switchPage_->setMaximumHeight(std::max(1, int(window()->height() * 0.83)));
  }
  void resizeEvent(QResizeEvent*) override {
    close_->move(panel_->width() - suRounded(48) - close_->width(), suRounded(48));
    // Keeps the button above the page, which shares the panel with it.
    close_->raise();
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Accepting the press stops it from travelling on to the parent widget.
    e->accept();
    if (!panel_->geometry().contains(e->position().toPoint())) MiSheet::close(this);
  }

 private:
  QWidget* panel_;
  QAbstractButton* close_;
  QPointer<Page> page_;
  QPointer<QWidget> switchPage_;
};

}  // namespace

// Replaces the earlier factory; bodies already built keep the page they have.
void setPromptSwitchPageFactory(PromptSwitchPageFactory factory) { switchPageFactory() = std::move(factory); }

double PromptSheet::sideMargin() {
  try {
    // In design units per side: 256 in the wide layout, otherwise none. A failure while asking for
    // the layout is logged and also means no margin.
    return MiSheet::wideLayout() ? 512 / 2.0 : 0;
  } catch (const std::exception& e) {
    log("PromptSheet error ", e.what());
  } catch (...) {
    log("PromptSheet error unknown");
  }
  return 0;
}

QString PromptSheet::resultText(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return QString();
  QVariant prompt;
  // A JSON object and a variant map are read separately; any other type leaves `prompt` invalid
  // and so gives an empty string.
  if (value.metaType() == QMetaType::fromType<QJsonObject>())
    prompt = value.toJsonObject().value(QStringLiteral("ai_prompt")).toVariant();
  else if (value.canConvert<QVariantMap>())
    prompt = value.toMap().value(QStringLiteral("ai_prompt"));
  if (!prompt.isValid() || prompt.isNull()) return QString();
  // Only real text counts: a number such as 5 is logged and dropped instead of becoming "5".
  if (prompt.metaType() != QMetaType::fromType<QString>()) {
    log("PromptSheet error ai_prompt is no text: ", prompt.toString());
    return QString();
  }
  return prompt.toString();
}

Task<QString> PromptSheet::show(const QString& title, const QList<ModuleInfo>& modules) {
  const double margin = sideMargin();
  log("PromptSheet margin ", margin, ", ", margin);
  MiSheetOptions options;
  options.transparent = true;
  options.draggable = false;
  // A guarded pointer, since the body may be deleted while this coroutine is suspended; the check
  // after the wait depends on it.
  QPointer<PromptSheetBody> body = new PromptSheetBody(title, modules, margin);
  const QVariant v = co_await MiSheet::show(body, options);
  if (body) body->closed();
  log("PromptSheet result: ", v.isValid() ? QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact)) : QStringLiteral("null"));
  // This call's one completion is the value returned below; nothing has completed it yet.
  const bool completed = false;
  log("PromptSheet completer status: ", completed);
  co_return resultText(v);
}
