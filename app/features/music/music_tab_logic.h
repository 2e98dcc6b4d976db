#pragma once
// What the two music tabs' controllers share: the title field, the cost of a song, the
// random examples (fetched once per controller), and the submission to "/music/submit" with
// its answer: the creation routes close and the mine page opens its music works.

#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/features/works/credits_check.h"
#include "app/state/music_create_state.h"

class AppLogic;

// Milliseconds a tab waits after it starts before it asks for anything.
inline constexpr int kMusicStartDelayMs = 200;
// The warning dialog's reply code; other refusals are toasts.
inline constexpr int kMusicWarningCode = 11005;

class MusicTabLogic : public Logic {
 public:
  // `logPrefix` starts the tab's log lines; `ownType` is the form's type ("lyrics",
  // "inspiration"), written over whatever type renew data or an example brings.
  MusicTabLogic(QString logPrefix, QString ownType, std::shared_ptr<AppLogic> app);
  ~MusicTabLogic() override;

  virtual MusicTabState& tab() = 0;
  const QString& ownType() const { return ownType_; }
  bool isSubmitting() const { return submitting_.isRunning(); }

  // The tab's opening sequence; runs again when an example comes from the examples page.
  virtual Task<> start(std::optional<MusicCreateParams> renew) = 0;

  // Puts `text` into the title field whole (the typing limit is the field's), then
  // onTitleChanged.
  void setTitleText(const QString& text);
  // Every edit of the title field.
  void onTitleChanged(const QString& text);
  // Sets submitEnabled and keeps the example id up to date; returns whether to submit.
  virtual bool checkSubmit() = 0;

  // Picks one of the random examples (asked for while none are held) and fills the form.
  Task<> randomExample();
  Task<> fetchRandomExamples();
  virtual void applyExample() = 0;

  // One submission at a time; a second call while one runs does nothing.
  Task<> submit();

 protected:
  // Asks for the cost without waiting; the tab redraws when it is known.
  Task<> fetchCost();
  // The example record of a random pick.
  virtual MusicCreateParams exampleOf(const MusicWorksInfo& work) const;
  // The last form changes before it goes out.
  virtual void beforeSubmit() {}

  QString prefix_;
  QString ownType_;
  std::shared_ptr<AppLogic> app_;
  CreditsChecker credits_;
  ActionGuard submitting_;
};

// Splits a style text at `separators` (a pattern such as "[,，]"), keeping empty pieces.
QStringList splitMusicStyles(const QString& text, const QString& separators = QStringLiteral(","));
