#pragma once
// The music and voice selection sheets: one entry picked from a list while listening to it,
// with a volume (music) or speed (voice) slider. One audio player per sheet; only the
// previewed entry is ever loaded in it.
//
// The sheets work on the caller's own option objects: a moved slider writes the entry at
// once, so the entry keeps its new value even when the sheet is then cancelled.
//
//   auto* body = new SheetSelectBgmList(state.bgmOptions, state.bgm.get(), [l](auto item) { l->bgmSelect(item); });
//   co_await MiSheet::show(body, {.title = tr_("aivideo_create_title_config_bgm")});

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/task.h"
#include "app/state/storyboard_records.h"

class AudioPlayer;
class QLabel;
class QSlider;
class QVBoxLayout;

// "mm:ss", with hours in front from one whole hour on; a text that is no number shows "",
// one with a fraction its whole seconds.
QString bgmDurationText(const QString& seconds);

template <class Entry>
class SheetSelectList : public QWidget {
 public:
  using EntryPtr = std::shared_ptr<Entry>;
  using OnConfirm = std::function<void(const EntryPtr&)>;

  SheetSelectList(QList<EntryPtr> options, EntryPtr selected, OnConfirm onConfirm, QWidget* parent = nullptr);
  ~SheetSelectList() override;

  // The sheet's steps, as its controls run them.
  Task<> selectItem(EntryPtr entry);
  Task<> previewSelected();
  Task<> playRow(EntryPtr entry);
  Task<> changeLevel(double value);  // the slider
  void confirm();
  void cancel();
  // The close step: later player events redraw nothing; the player stops and is released.
  void dispose();

  const EntryPtr& current() const { return current_; }
  const QString& previewId() const { return previewId_; }
  double sliderValue() const { return level_; }
  bool isPlaying() const { return playing_; }
  bool isLoading() const { return loading_; }
  bool isClosed() const { return closed_; }
  int redraws() const { return redraws_; }
  AudioPlayer& player() { return *player_; }
  const QList<EntryPtr>& options() const { return options_; }
  double sliderMin() const;
  double sliderMax() const;
  QSize sizeHint() const override;

 private:
  struct Row;
  Task<> applyItemLevel(EntryPtr entry);
  Task<> updateSpeedState(double level);
  void updatePlayState(const QString& tag);
  void build();
  void render();

  QList<EntryPtr> options_;
  EntryPtr current_;
  OnConfirm onConfirm_;
  QString previewId_;
  double level_ = 1.0;
  bool playing_ = false;
  bool loading_ = false;
  bool sourceFailed_ = false;  // the player keeps a source it could not load
  bool closed_ = false;
  bool confirmed_ = false;
  int redraws_ = 0;
  std::unique_ptr<AudioPlayer> player_;
  std::shared_ptr<bool> alive_;
  QSlider* slider_ = nullptr;
  QLabel* valueText_ = nullptr;
  QList<Row*> rows_;
  bool settingSlider_ = false;
};

using SheetSelectBgmList = SheetSelectList<BgmOption>;
using SheetSelectSpeakerList = SheetSelectList<CommentatorOption>;

extern template class SheetSelectList<BgmOption>;
extern template class SheetSelectList<CommentatorOption>;
