#pragma once
// The picture tab of the digital-human entry: "选择图片" with the upload box, "最近使用" with
// the picture history, "选择配音" with the four voice sources or the chosen audio's tile, and
// the create button over the bottom. The page's one player plays the chosen audio.

#include <memory>

#include "app/features/talking_head/oral_create_tab_page.h"

class OralCreateImageLogic;

class OralCreateImagePage : public OralCreateTabPage {
 public:
  explicit OralCreateImagePage(const RouteArgs& args, QWidget* parent = nullptr);
  ~OralCreateImagePage() override;

  const std::shared_ptr<OralCreateImageLogic>& logic() const { return logic_; }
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
  void previewPicture();

  std::shared_ptr<OralCreateImageLogic> logic_;
};
