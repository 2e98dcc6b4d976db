#pragma once
// The video tab of the digital-human entry: "选择视频" with the upload box (the ring while a
// video is prepared, the add icon with the placeholder, or the prepared file in a video
// preview with its close mark), "最近使用" with the video history's covers, "选择配音" with
// the four voice sources or the chosen audio's tile, and the create button over the bottom.
// The page's one player plays the chosen audio.

#include <memory>

#include "app/features/talking_head/oral_create_tab_page.h"

class OralCreateVideoLogic;

class OralCreateVideoPage : public OralCreateTabPage {
 public:
  explicit OralCreateVideoPage(const RouteArgs& args, QWidget* parent = nullptr);
  ~OralCreateVideoPage() override;

  const std::shared_ptr<OralCreateVideoLogic>& logic() const { return logic_; }
  void chooseHistory(int index) override;

 protected:
  int historyCount() const override;
  void showThumb(int index, OralHistoryThumb* thumb) const override;
  void removeHistory(int index) override;
  std::optional<ModuleInfo> tabModule() const override;
  std::optional<DubbingAudio> chosenAudio() const override;
  DubbingType lastSource() const override;
  void selectAudio(std::optional<DubbingAudio> audio) override;

 private:
  void render();
  void renderBox() override;

  std::shared_ptr<OralCreateVideoLogic> logic_;
};
