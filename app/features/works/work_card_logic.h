#pragma once
// The controllers of the works cards: while a work is unfinished its card counts the
// expected wait down once a second, polls the back end quietly every sixth tick while the
// card is mostly visible, and polls again when the time is up, until the work is done or
// has failed. One controller per card, registered under a tag made from the work, so a card
// scrolled away and built again finds its controller again (WorkCardBinding).

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <functional>
#include <memory>

#include "app/core/lifetime.h"
#include "app/core/logic.h"
#include "app/core/obs.h"
#include "app/core/registry.h"
#include "app/core/task.h"
#include "app/core/value_kind.h"
#include "app/state/works_records.h"

// Where a card is shown; part of its registry tag.
namespace work_card_source {
inline constexpr char kList[] = "list";
inline constexpr char kXingtuTask[] = "xingtu_task";
}  // namespace work_card_source

// What the four card states share.
struct WorkCardStateBase {
  Obs<QString> leftTime;  // what the card shows while the work is unfinished
  double endTime = 0;     // seconds since the epoch
  bool polling = true;    // more than half of the card is visible: quiet polls may run
};

template <class Record>
struct WorkCardState : WorkCardStateBase {
  Record work;
  // Told the new record after each applied poll answer; the lists put it in place of their item.
  std::function<void(const Record&)> onUpdate;
};
using ToolCardState = WorkCardState<ToolWorksInfo>;
using MusicCardState = WorkCardState<MusicWorksInfo>;
using PicCardState = WorkCardState<PaintWorksInfo>;
using VideoCardState = WorkCardState<VideoWorksInfo>;

// How the four kinds differ.
struct WorkCardKind {
  QString pollPath;
  MineWorksTab list;      // the works lists that show the kind
  QString initLog;        // "" when the kind logs no start
  QString fetchErrorLog;  // prefix of a poll error line
  QString cutdownErrorLog;
  bool quietPollEndsTick = false;  // the tool card: a tick with a quiet poll skips the time-up check
};

class WorkCardLogic : public Logic {
 public:
  static constexpr int kTickMs = 1000;
  static constexpr int kQuietPollAfterTicks = 5;  // the poll comes on the 6th tick
  // Counted when the waiting time is not a whole number, and the wait before polling again
  // after a failed time-up poll.
  static constexpr int kRetrySeconds = 10;

  ~WorkCardLogic() override;

  // Counts down when the work is unfinished, else empties the remaining-time text.
  void start();
  // Writes the remaining-time text and returns the remaining seconds.
  double updateLeftTime();
  // Polls the back end for the work and applies the answer.
  Task<> fetchData(bool restartCountdown = true);

  bool isCounting() const { return !timer_.empty(); }
  bool isRetryPending() const { return !retry_.empty(); }
  int ticks() const { return ticks_; }

  // Card views showing this controller. When the last one goes, the countdown and any retry
  // stop, and a poll answer still on its way no longer starts them again.
  void attachView();
  void detachView();
  int viewCount() const { return views_; }

  virtual WorkCardStateBase& cardState() = 0;
  const WorkCardKind& kind() const { return kind_; }

 protected:
  explicit WorkCardLogic(WorkCardKind kind);
  void onClose() override;

  struct Snapshot {
    QString worksId;
    QString detailId;  // one song of a music work; empty for the other kinds
    QString status;
    QString waitingTime;
    double waitingEndTime = 0;
  };
  virtual Snapshot snapshot() const = 0;
  virtual QJsonObject pollBody() const = 0;
  virtual QJsonObject workJson() const = 0;
  // Replaces the work with the answer's `info`, keeping the kind's fields, and tells the
  // update callback; throws JsonTypeError on a wrong-typed value.
  virtual void applyInfo(const QJsonObject& info) = 0;

 private:
  void createCutdown();
  void tick();
  void cancelTimers();
  void scheduleRetry();

  WorkCardKind kind_;
  Lifetime timer_;
  Lifetime retry_;
  int ticks_ = 0;
  int views_ = 0;
  bool detached_ = false;
};

template <class R>
class WorkCardLogicOf : public WorkCardLogic {
 public:
  using Record = R;
  WorkCardState<R> state;
  WorkCardStateBase& cardState() override { return state; }

 protected:
  using WorkCardLogic::WorkCardLogic;
  // Fields of the old record written back into the polled one.
  virtual void keepFields(const R& old, R& fresh) const = 0;

  Snapshot snapshot() const override {
    QString detailId;
    if constexpr (requires { state.work.detail_id; }) detailId = state.work.detail_id;
    return {state.work.works_id, detailId, state.work.status, state.work.waiting_time,
            state.work.waiting_end_time};
  }
  QJsonObject pollBody() const override {
    QJsonObject body;
    body.insert(QStringLiteral("works_id"), state.work.works_id);
    return body;
  }
  QJsonObject workJson() const override { return state.work.toJson(); }
  void applyInfo(const QJsonObject& info) override {
    R fresh = R::fromJson(info);
    keepFields(state.work, fresh);
    state.work = std::move(fresh);
    if (state.onUpdate) state.onUpdate(state.work);
  }
};

class ToolCardLogic final : public WorkCardLogicOf<ToolWorksInfo> {
 public:
  ToolCardLogic();
  static QString cardTag(const ToolWorksInfo& work, const QString& source);

 protected:
  void keepFields(const ToolWorksInfo& old, ToolWorksInfo& fresh) const override;
};

class MusicCardLogic final : public WorkCardLogicOf<MusicWorksInfo> {
 public:
  MusicCardLogic();
  static QString cardTag(const MusicWorksInfo& work, const QString& source);

 protected:
  QJsonObject pollBody() const override;
  void keepFields(const MusicWorksInfo&, MusicWorksInfo&) const override {}
};

class PicCardLogic final : public WorkCardLogicOf<PaintWorksInfo> {
 public:
  PicCardLogic();
  static QString cardTag(const PaintWorksInfo& work, const QString& source);

 protected:
  void keepFields(const PaintWorksInfo& old, PaintWorksInfo& fresh) const override;
};

class VideoCardLogic final : public WorkCardLogicOf<VideoWorksInfo> {
 public:
  VideoCardLogic();
  static QString cardTag(const VideoWorksInfo& work, const QString& source);

 protected:
  void keepFields(const VideoWorksInfo& old, VideoWorksInfo& fresh) const override;
};

// A card view's hold on its controller: bind() when the card starts, rebind() when its
// parent rebuilds it with a new work, and release (or destruction) when it goes. The
// controller stays registered under its tag after the card has gone.
template <class L>
class WorkCardBinding {
 public:
  using Record = typename L::Record;
  WorkCardBinding() = default;
  WorkCardBinding(const WorkCardBinding&) = delete;
  WorkCardBinding& operator=(const WorkCardBinding&) = delete;
  ~WorkCardBinding() { release(); }

  void bind(const Record& work, const QString& source,
            std::function<void(const Record&)> onUpdate) {
    release();
    tag_ = L::cardTag(work, source);
    logic_ = registry().put<L>(std::make_shared<L>(), tag_);
    logic_->state.work = work;
    logic_->state.onUpdate = std::move(onUpdate);
    logic_->attachView();
    logic_->start();
  }
  // True when the tag differs from the one remembered at bind() and the card started again.
  bool rebind(const Record& work, const QString& source) {
    if (!logic_ || L::cardTag(work, source) == tag_) return false;
    logic_->state.work = work;
    logic_->start();
    return true;
  }
  void release() {
    if (logic_) logic_->detachView();
    logic_.reset();
  }

  const std::shared_ptr<L>& logic() const { return logic_; }
  const QString& tag() const { return tag_; }

 private:
  std::shared_ptr<L> logic_;
  QString tag_;
};
