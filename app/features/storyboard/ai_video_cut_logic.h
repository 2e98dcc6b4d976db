#pragma once
// Controller of the segment editor ("/aiVideoCut"): the cut's flagged words and their check,
// the edits and the replace-all, the re-cut of the edited texts and, once the back end flags
// nothing, the submission that ends on the new work's detail page.
//
// One guard covers the re-cut and the submission it leads to: while either is under way a
// further next does nothing. Every answer, bad ones included, leaves the page not busy and without the
// loading overlay; a back-end value of the wrong kind is logged as a failure.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/core/text_split.h"
#include "app/state/ai_video_cut_state.h"

struct ApiResult;

class AiVideoCutLogic : public Logic {
 public:
  static constexpr int kForbiddenCheckDelayMs = 300;

  AiVideoCutState state;

  // The pieces of `text` for the cut's current flagged words.
  QList<TextSplitPart> textSplite(const QString& text) const;
  // Counts the flagged places of the title and every segment and shows the check dialog;
  // false (and no dialog) when the cut flags no word.
  bool checkForbiddenWords();
  void startForbiddenCheck();

  // The editor record of segment `index` (or of the title), made on first use and kept.
  SegmentEditor& segmentEditor(int index);
  SegmentEditor& titleEditor();
  // A typed change of a segment's or the title's text.
  void setSegmentText(int index, const QString& text);
  void setTitleText(const QString& text);

  // Replaces `src` by `dst` in the title and every segment, each cut to its max_length;
  // returns the number of places found, including those the cut then removed.
  int replaceText(const QString& src, const QString& dst);

  // The next flow: the re-cut, and the submission when the re-cut flags nothing.
  Task<> checkData();
  // `hold` is the re-cut's run, carried on into its submission; without one a run starts here.
  Task<> submitData(ActionGuard::Hold hold = {});
  void onRecutReply(const ApiResult& r, ActionGuard::Hold hold = {});
  QJsonObject buildSubmitBody() const;
  void onSubmitReply(const ApiResult& r);
  void onSubmitError(const QString& error);
  bool isBusy() const { return busy_.isRunning(); }

  void onInit() override;
  void onReady() override;

 private:
  // The editors' texts after the cut changed under them (a replace, a re-cut).
  void syncEditors();
  ActionGuard busy_;
};
