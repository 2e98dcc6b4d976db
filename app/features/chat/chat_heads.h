#pragma once
// What the chat page shows around its conversation: the example questions at the head of
// the list (titled groups on a decorated card for the home tab's main chat, the bot's prompt
// and one flat list for a bot of its own), the activity banner along the list's bottom edge,
// and the round button that takes a list scrolled away from its end back there.
//
// The examples show whenever the bot has some: the follow-up switch of the chat settings
// (CHAT_SETTING_QA) is about suggested follow-up questions, not about the examples.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/task.h"
#include "app/paint/colors.h"
#include "app/state/chat_records.h"

// The grey of the chat's small marks (an answer's actions, a question row's arrow): the note
// grey is too pale a mark on the light page; this one stands 3:1 on the chat's cards and rows.
inline constexpr ColorPair chatMarkGrey{argb(0xFF888888), argb(0xFF999999)};

class AnimationController;
class ChatLogic;
struct AppState;

// Sends `question` as the chat's next question: its text (show_question when the question is
// empty) with its picture, an uploaded one when it has one; then `unfocus` drops the focus.
Task<> sendExampleQuestion(std::shared_ptr<ChatLogic> logic, ExampleQuestion question,
                           std::function<void()> unfocus = {});

// The head of a bot's chat. Zero-sized without a prompt and without questions.
class ExampleQuestionList : public QWidget {
 public:
  ExampleQuestionList(std::shared_ptr<ChatLogic> logic, std::function<void()> unfocus, QWidget* parent = nullptr);
  bool isEmpty() const { return empty_; }
  // The tappable rows, in order.
  QList<QWidget*> rows() const { return rows_; }

 private:
  bool empty_ = true;
  QList<QWidget*> rows_;
};

// The head of the home tab's main chat: one card per group. Empty without groups and for
// any chat but the main one.
class ExampleQuestionGroups : public QWidget {
 public:
  ExampleQuestionGroups(std::shared_ptr<ChatLogic> logic, std::function<void()> unfocus, QWidget* parent = nullptr);
  bool isEmpty() const { return empty_; }
  QList<QWidget*> rows() const { return rows_; }
  QStringList titles() const { return titles_; }

 private:
  bool empty_ = true;
  QList<QWidget*> rows_;
  QStringList titles_;
};

// The banner of the account profile, while AppState shows it. The text opens the banner's web
// page (web addresses only); the cross closes the banner for its close_interval hours.
class ActivityBannerBar : public QWidget {
 public:
  explicit ActivityBannerBar(AppState& app, QWidget* parent = nullptr);
  static constexpr double kHeight = 80;

  void openActivityBannerPage();
  void closeActivityBanner();
  // The band's fill; none for a colour that does not read.
  std::optional<QColor> bandColor() const;
  QWidget* textArea() const { return text_; }
  QWidget* closeButton() const { return close_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();

  AppState& app_;
  QWidget* text_ = nullptr;
  QWidget* close_ = nullptr;
};

// The round button over the list: its bottom edge slides (200 ms) to 30 units above the
// list's bottom while the list is away from its end, and 120 units below it (out of sight)
// otherwise. A tap scrolls to the end.
class ScrollToEndButton : public QWidget {
 public:
  explicit ScrollToEndButton(std::shared_ptr<ChatLogic> logic, QWidget* parent);
  ~ScrollToEndButton() override;
  static constexpr int kSlideMs = 200;
  static constexpr double kSide = 90;
  static constexpr double kShownGap = 30;
  static constexpr double kHiddenGap = -120;

  // The distance of the button's bottom edge above the list's bottom, in logical pixels.
  double bottomGap() const;
  // Places the button in its parent (the parent's resize calls it).
  void place();
  // `strip`, a sibling along the list's bottom (the activity banner), takes that room while it
  // shows: the button rests above it, slides out from behind it, and never lies over its text.
  void restAbove(QWidget* strip);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::shared_ptr<ChatLogic> logic_;
  std::unique_ptr<AnimationController> slide_;
  QPointer<QWidget> strip_;
};
