#pragma once
// The image-to-video chooser's controllers ("/aiVideoImageAiVideo"): the image tab ("sora":
// one picture, or a pair the back end joins side by side, an optional prompt of at most 200
// units), the frames tab ("sora_image2frame": first and last frame and a required prompt)
// and the chooser itself. Both tabs are family members with their own configuration layout,
// picture slots, submit path and renewal; the chooser only keeps the route's inputs and
// routes an example back to the tab it was chosen for.

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QVariant>
#include <memory>
#include <optional>

#include "app/features/generators/controllers/sora_generator_logic.h"
#include "app/media/local_file.h"
#include "app/state/sora_image_video_state.h"

class AppLogic;
class ClockTimer;
struct ApiResult;

inline const char kImageToVideoType[] = "sora";
inline const char kFramesToVideoType[] = "sora_image2frame";
inline const char kImageToVideoCreditsType[] = "sora_credits";
inline const char kFramesToVideoCreditsType[] = "sora_image2frame_credits";
inline constexpr int kImageToVideoPromptLimit = 200;

// What the two tabs share: the slots, the count, the start-up and the renewal's download.
class SoraPictureFormLogic : public SoraGeneratorLogic {
 public:
  SoraPictureFormLogic(QString prefix, QString configPath, QString creditsType, std::shared_ptr<AppLogic> app);
  ~SoraPictureFormLogic() override;
  virtual SoraPictureFormState& pictureForm() = 0;
  SoraGeneratorState& form() override { return pictureForm(); }

  // Once: 200 ms, back without a module, else the configuration and the hot cases together
  // (the overlay after 300 ms), then the renew data.
  Task<> startPage();
  Task<> fetchConfig();
  virtual Task<> applyConfig(QJsonValue data) = 0;

  void updateImageType(const ImageCountType& count);
  // The crop ratios the next crop offers.
  virtual QStringList offeredCropRatios() const;
  Task<> pickSlotPicture(SoraSlot slot, int index);
  Task<> onPicturePicked(SoraSlot slot, int index, std::optional<LocalFile> file);
  Task<bool> onPictureCropped(SoraSlot slot, int index, QString ratio, std::optional<QByteArray> jpeg);
  Task<> storeSlotPicture(SoraSlot slot, QByteArray jpeg, int index);
  void clearSlotPicture(SoraSlot slot, int index);
  void swapPictures();
  Task<> downloadSlotPicture(QString url, SoraSlot slot);

  // The crop sheet's ratio note; the frames tab offers every ratio to each frame.
  virtual bool locksCrop() const { return true; }

 protected:
  QString text(const char* step) const;
  // The model of the renew data (by id, else the first) with its arguments, or no model.
  Task<> renewModel();
  // The prompt examples of the current count into the prompt section's list.
  void showCountExamples();
  // Uploads into `into` when it is empty; false after a failed upload (submission over).
  Task<bool> uploadInto(QString* into, PickedImage picture, QString title);
  // The reply of a submit: the detail page on success, else the reply's dialog or toast.
  void finishSubmit(const ApiResult& r, bool refetchOn11002);

 private:
  QString configPath_;
  std::unique_ptr<ClockTimer> loadingTimer_;
};

class AiVideoFromImageLogic : public SoraPictureFormLogic {
 public:
  explicit AiVideoFromImageLogic(std::shared_ptr<AppLogic> app = nullptr);
  AiVideoFromImageState state;
  SoraPictureFormState& pictureForm() override { return state; }

  // Top-level placeholder, pixel, prompt (a map per count), gen_models and crop.
  Task<> applyConfig(QJsonValue data) override;
  void applyCountExamples(const QJsonValue& value);
  // The switch's change handler: the pager to `index`, the count index + 1.
  void onSwitchChanged(int index);
  bool checkSubmitActive() override;
  Task<> submit() override;
  Task<> applyRenewData(SoraImagePostData renew);
  Task<> applyRenewData() override;
  Task<> setRenewMap(QJsonObject map) override;
  // What a submit would send now.
  SoraImagePostData imagePostData() const;
};

class AiVideoFromFramesLogic : public SoraPictureFormLogic {
 public:
  explicit AiVideoFromFramesLogic(std::shared_ptr<AppLogic> app = nullptr);
  AiVideoFromFramesState state;
  SoraPictureFormState& pictureForm() override { return state; }

  // "config" {placeholder, text_length, pixel}, "prompt" (one list), gen_models, crop.
  Task<> applyConfig(QJsonValue data) override;
  bool checkSubmitActive() override;
  Task<> submit() override;
  Task<> applyRenewData(SoraFramesPostData renew);
  Task<> applyRenewData() override;
  Task<> setRenewMap(QJsonObject map) override;
  bool locksCrop() const override { return false; }
  SoraFramesPostData framesPostData() const;
};

// The renew records in and out of the family's form.
void soraTakeImageRecord(SoraPictureFormState& s, const SoraImagePostData& d);
void soraTakeFramesRecord(SoraPictureFormState& s, const SoraFramesPostData& d);
// The form as the image record (the frames record is the same without gen_method).
SoraImagePostData soraPictureRecord(const SoraPictureFormState& s);

class AiVideoImageAiVideoLogic : public Logic {
 public:
  explicit AiVideoImageAiVideoLogic(std::shared_ptr<AppLogic> app = nullptr);
  AiVideoImageAiVideoState state;

  // The module a tab works with: the chooser's copied with "sora" for 0, "sora_image2frame"
  // otherwise; a bare module without one. Without a tab, the one shown.
  ModuleInfo moduleForTab(std::optional<int> tab = std::nullopt) const;
  // `shown`: the module taken when the examples list opened.
  Task<> onExamplesReturned(QVariant result, ModuleInfo shown);

 private:
  std::shared_ptr<AppLogic> appLogic_;
};
