#pragma once
// The text input sheet body: one text edited in a rounded box with its counter, sent with one
// action button that shows a cost. The caller answers the action by closing the sheet or by
// handing back flagged words, which the sheet marks and reports with the check dialog.
//
//   auto* body = new SheetInput(shot->text, std::nullopt, tr_("aivideo_footage_prompt_save"),
//                               std::nullopt, [](QString text, auto close, auto mark) { ... });
//   co_await MiSheet::show(body, options);

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/core/text_split.h"
#include "app/state/credits_config.h"
#include "app/state/storyboard_records.h"

class CreateButton;
class CutTextBox;
class QLabel;
struct SegmentEditor;

class SheetInput : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDefaultMaxLength = 150;
  using CloseFn = std::function<void()>;
  using UpdateWordsFn = std::function<void(const QStringList&)>;
  using SubmitFn = std::function<void(const QString& text, CloseFn close, UpdateWordsFn updateWords)>;

  SheetInput(QString text, std::optional<int> maxLength, QString buttonTitle,
             std::optional<CreditsConfig> creditsConfig, SubmitFn onSubmit, QWidget* parent = nullptr);
  ~SheetInput() override;

  // The text cut for the sheet's flagged words (sorted longest first in place).
  QList<TextSplitPart> textSplite(const QString& text);
  // Takes the flagged words, reports how many places hold them and marks them.
  void updateWords(const QStringList& words);
  // The action button's work: ends editing, then hands the text over.
  void submit();

  // For tests and screenshots.
  const CutSegment& segment() const { return segment_; }
  const QString& textValue() const;
  const QStringList& words() const { return words_; }
  bool editing() const;
  CutTextBox* textBox() const { return box_; }
  QLabel* counter() const { return counter_; }
  CreateButton* actionButton() const { return button_; }
  bool actionEnabled() const { return enabled_.get(); }
  const CreditsConfig& creditsConfig() const { return credits_; }

 private:
  void render();

  CutSegment segment_;
  CreditsConfig credits_;
  QString buttonTitle_;
  SubmitFn onSubmit_;
  QStringList words_;
  std::unique_ptr<SegmentEditor> editor_;
  Obs<bool> enabled_{false};
  CutTextBox* box_ = nullptr;
  QLabel* counter_ = nullptr;
  CreateButton* button_ = nullptr;
};
