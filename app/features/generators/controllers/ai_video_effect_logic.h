#pragma once
// The video-effects generator's controller ("/aiVideoImageAiEffect"): the offered effects and
// the chosen one, the one/two-picture choice with its switch, the picture slots (single, or a
// left and right picture cropped to one ratio), the cost, the hot cases, the submission to
// "/tweetSora/image2effectSubmit" and make the same. It has no prompt and no models.

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <memory>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/features/works/credits_check.h"
#include "app/media/local_file.h"
#include "app/media/picked_image.h"
#include "app/state/sora_effect_state.h"

class AppLogic;
class ClockTimer;
struct ApiResult;

inline const char kSoraEffectCreditsType[] = "sora_image2effect_credits";
// The strip's geometry in design units: the leading padding and the pitch of a column (a
// 193 x 1.2 card and its gap); from 8 effects on it has two rows.
inline constexpr double kEffectStripPaddingUnits = 40;
inline constexpr double kEffectStripPitchUnits = 225 * 1.2;
inline constexpr int kEffectStripTwoRowsFrom = 8;
inline constexpr int kEffectTwoPicturesDelayMs = 300;
inline constexpr int kEffectStripScrollMs = 300;

// Rows of the strip for `count` effects, and the column (from 1) of the effect at `index`.
int effectStripRows(int count);
int effectStripColumn(int index, int count);
// The scroll offset that centres the effect's column: its centre (logical pixels) less half
// the visible width, clamped to [0, maxExtent].
double effectStripOffset(int index, int count, double visibleWidth, double maxExtent);

class AiVideoImageAiEffectLogic : public Logic {
 public:
  explicit AiVideoImageAiEffectLogic(std::shared_ptr<AppLogic> app = nullptr);
  ~AiVideoImageAiEffectLogic() override;

  AiVideoImageAiEffectState state;
  static QString logPrefix() { return QStringLiteral("AiVideoImageAiEffect"); }
  QString moduleType() const;

  void onInit() override;
  // Every call loads again: cost, configuration, effects and hot cases together, then the
  // renew data.
  Task<> loadPageData();
  Task<> fetchHotCases();
  Task<> fetchEffects();
  void applyEffects(const QJsonValue& value);
  Task<> fetchConfig();
  void applyConfig(const QJsonValue& data);

  void selectEffect(VideoEffectItem item, std::optional<ImageCountType> count = std::nullopt);
  void updateImageType(const ImageCountType& count);
  // The switch's change handler: the pager to `index`, the count index + 1.
  void onSwitchChanged(int index);
  bool checkSubmitActive();

  // The upload cell's tap: the gallery, then onPicturePicked.
  Task<> pickSlotPicture(SoraSlot slot, int index);
  Task<> onPicturePicked(SoraSlot slot, int index, std::optional<LocalFile> file);
  Task<bool> onPictureCropped(SoraSlot slot, int index, QString ratio, std::optional<QByteArray> jpeg);
  // Checks the minimum side, stores the JPEG and records it in the slot.
  Task<> storeSlotPicture(SoraSlot slot, QByteArray jpeg, int index);
  void clearSlotPicture(SoraSlot slot, int index);
  void swapPictures();
  // The crop ratios the next crop offers.
  QStringList offeredCropRatios() const;

  Task<> setRenewData(SoraEffectPostData renew);
  Task<> applyRenewData();
  Task<> downloadSlotPicture(QString url, SoraSlot slot);
  Task<> onExamplesReturned(QVariant result);

  Task<> submit();
  bool isSubmitting() const { return submitting_.isRunning(); }

 private:
  QString text(const char* step) const;
  // Moves the switch after the next frame (and `delayMs` more); a later move drops a waiting
  // one.
  void moveSwitch(int index, int delayMs = 0);
  void applySwitch(int index);
  Task<> fetchCredits();
  // An empty address gets the picture's upload; false after a failed one (submission over).
  Task<bool> uploadInto(QString* into, PickedImage picture, QString title);

  std::shared_ptr<AppLogic> appLogic_;
  std::unique_ptr<ClockTimer> loadingTimer_;
  CreditsChecker credits_;
  ActionGuard submitting_;
  int switchMoves_ = 0;
};
