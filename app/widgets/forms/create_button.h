#pragma once
// The create block every creation page ends with: a wide rounded button with the title and
// the cost, and under it one line about free uses or about the credits balance. A tap asks
// for the AI privacy consent first (once; stored under IS_AGREE_AI_PRIVACY) and then runs
// the page's create callback.
//
// Cost label: paid -> "（消耗N积分）"; free uses -> the normal price struck through; zero -> no
// label; unknown (the cost check failed) -> no label, the button stays enabled and the line
// shows the last known balance (the account's balance, which a failed check leaves alone).

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include "app/core/task.h"
#include "app/state/credits_config.h"

template <typename T>
class Obs;
struct AccountInfo;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The widest the button grows, in design units; the bar adds its side margins.
inline constexpr double kCreateButtonMaxWidthSu = 1024;

inline const QString kAiPrivacyAgreedKey = QStringLiteral("IS_AGREE_AI_PRIVACY");

// Asks the consent question; true on agree. The default shows the confirm dialog.
using AiPrivacyAsker = std::function<Task<bool>()>;
void setAiPrivacyAsker(AiPrivacyAsker asker);  // empty restores the dialog
// True at once when consent is not needed (`audit` false) or was given; else asks and, on
// agree, stores IS_AGREE_AI_PRIVACY = true so it is not asked again.
Task<bool> ensureAiPrivacyConsent(bool audit);

struct CreateButtonOptions {
  std::optional<int> width;        // default: the parent window's width
  Obs<bool>* enabled = nullptr;    // default: always enabled
  QColor buttonColor = QColor(0xFF1973F9u);
  QColor textColor = Qt::white;
  std::optional<double> paddingLeft, paddingTop, paddingRight, paddingBottom;
  bool showTips = true;
  QColor shadowColor = Qt::transparent;
  // The account whose balance the line shows and follows.
  Obs<AccountInfo>* account = nullptr;
  // Whether consent is needed (the device login's audit flag); asked at tap time.
  std::function<bool()> audit;
};

class CreateButton : public QWidget {
 public:
  CreateButton(QWidget* parent, QString title, std::function<void()> onCreate,
               CreateButtonOptions options);
  ~CreateButton() override;

  // The page's cost answer; `known` false when the check failed.
  void setCredits(const CreditsConfig& config, bool known = true);

  // What is shown, for pages and tests.
  bool costShown() const;
  QString costText() const;
  bool costStruck() const;
  bool freeLineShown() const;
  QString tipsText() const;  // plain text of the line under the button
  bool isTapEnabled() const;
  // Runs the tap (consent, then the create callback); completes with whether it created.
  Task<bool> tap();

 private:
  void render();
  // The design-unit sizes at the current scale.
  void applyScale();

  QString title_;
  std::function<void()> onCreate_;
  CreateButtonOptions options_;
  CreditsConfig config_;
  bool known_ = true;
  QVBoxLayout* column_ = nullptr;
  QPushButton* button_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QLabel* costLabel_ = nullptr;
  QWidget* spacer_ = nullptr;
  QLabel* tipsLabel_ = nullptr;
};

CreateButton* buildCreateButton(QWidget* parent, const CreditsConfig& config, const QString& title,
                                std::function<void()> onCreate, CreateButtonOptions options = {});

// A form's layout: `list` fills `area` down to the create bar, which lies at its bottom as wide
// as it; the list's last content is never under the bar.
void placeCreateBar(QWidget* list, CreateButton* bar, const QRect& area);
// A page whose content is centred: the bar is at most the button's 1024 units and its margins
// wide, centred over the bottom of `area`, the button in its middle; `scroll`, when given, fills
// `area` down to the bar.
void placeCentredCreateBar(CreateButton* bar, const QRect& area, QWidget* scroll = nullptr);
