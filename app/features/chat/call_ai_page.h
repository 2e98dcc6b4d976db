#pragma once
// The voice call page "/callAI": the call clock, the logo that ripples while someone speaks,
// the ringing text or the short transcript (newest at the bottom), and the hang-up button.
// Dark in both themes. Closing the page runs the call's clean-up.

#include <QtCore/QStringList>
#include <memory>

#include "app/core/page.h"

class CallAILogic;
class PulseRings;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class CallAIPage : public Page {
 public:
  explicit CallAIPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~CallAIPage() override;

  const std::shared_ptr<CallAILogic>& logic() const { return logic_; }
  QLabel* statusLine() const { return status_; }
  QLabel* callingText() const { return calling_; }
  QLabel* hangUpLabel() const { return hangUpLabel_; }
  QAbstractButton* hangUpButton() const { return hangUp_; }
  // The ripple around the logo; null while nobody speaks.
  PulseRings* rings() const { return rings_; }
  // What the transcript shows, the newest entry first; "" when it is hidden.
  QStringList shownEntries() const;
  // Per shown entry, newest first: whether it carries the waiting mark.
  QList<bool> shownWaiting() const;

  // Hides the keyboard and closes the page.
  void hangUp();
  // The call ends only through the hang-up button: Esc and the mouse back button do nothing.
  bool answerBackRequest() override { return true; }

 protected:
  void onDispose() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void renderLogo();
  void renderConversation();
  void renderCalling();
  void layoutBody();

  std::shared_ptr<CallAILogic> logic_;
  QLabel* status_ = nullptr;
  QWidget* logoBox_ = nullptr;
  QWidget* logo_ = nullptr;
  PulseRings* rings_ = nullptr;
  QLabel* name_ = nullptr;
  QWidget* middle_ = nullptr;
  QLabel* calling_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QWidget* fade_ = nullptr;
  QAbstractButton* hangUp_ = nullptr;
  QLabel* hangUpLabel_ = nullptr;
  QStringList shown_;
  QList<bool> waiting_;
};

// Gives "/callAI" its page in the route table.
void installCallAIPage();
