#pragma once
// The model-argument video generators' shared controller: configuration, AI-writing tools and
// example works loaded together; the offered models, the chosen one and its arguments; the
// cost of the planned creation; the prompt box and the form check; the submission with its
// upload; and the renewal that repeats a creation (make the same). The members differ only in
// their log prefix, the way the promotion page's counter counts and their own state record:
//
//   class AiVideoDuanjuAnimeLogic : public SoraGeneratorLogic {
//    public:
//     AiVideoDuanjuAnimeLogic() : SoraGeneratorLogic({"AiVideoDuanjuAnime"}) {}
//     AiVideoDuanjuAnimeState state;
//     SoraGeneratorState& form() override { return state; }
//   };
//
// Cost answers go through a CreditsChecker: only the latest question's answer counts and a
// failed check keeps the balance shown.

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <memory>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/features/works/credits_check.h"
#include "app/media/picked_image.h"
#include "app/state/sora_post_data.h"
#include "app/state/works_records.h"

class AppLogic;
struct ApiResult;
class ClockTimer;
struct SoraGeneratorState;
struct PreSignParams;

// How the prompt counter counts. The form check always counts UTF-16 units.
enum class PromptCount { utf16Units, codePoints };

struct SoraFamilyMember {
  QString logPrefix;
  PromptCount counter = PromptCount::utf16Units;
};

// The cost type asked when a configuration offers no models.
inline const char kSoraFallbackCreditsType[] = "sora_zhenrenduanju_credits";
inline constexpr int kSoraLoadDelayMs = 200;
inline constexpr int kSoraLoadingOverlayAfterMs = 300;

// Scene "sora", type "image", stamped now.
PreSignParams soraImagePreSignParams();
// Pre-sign, PUT and the safety check of a picture the page stored: its submit address, or ""
// after the warning that says why; a title is named in both warnings as "（title）". Only a
// file inside the app's temporary folder is ever uploaded.
Task<QString> uploadSoraImageTitled(PickedImage picture, QString title = {});
// The work the detail page opens after a submit: status "0"; with an image size, its first
// element as video and picture width and its last as their height.
VideoWorksInfo soraSubmittedWork(const QString& worksId, const QList<int>& imageSize);
// After a creation: the creation routes closed, the mine page's works tab, then
// "/aiVideoDetail" with {artinfo, module_info, from: ""}.
void openSoraSubmittedWork(const VideoWorksInfo& work, const std::optional<ModuleInfo>& module);
// An examples list's result ({renew_data: the post data as JSON text}) read as a record;
// nullopt, logged with `logPrefix`, when there is none or it is no JSON map.
std::optional<SoraCommonPostData> readReturnedExample(const QVariant& result, const QString& logPrefix);

// "/tweet/hotCase" {type, page "1"}: the cases with their hero tags; nullopt when the answer
// has none or fails (logged "获取热门示例 error ").
Task<std::optional<QList<ExploreItem>>> fetchSoraHotCases(QString type,
                                                          QString heroPrefix = QStringLiteral("inspire-case-image-"));

class SoraGeneratorLogic : public Logic {
 public:
  explicit SoraGeneratorLogic(SoraFamilyMember member, std::shared_ptr<AppLogic> app = nullptr);
  ~SoraGeneratorLogic() override;

  virtual SoraGeneratorState& form() = 0;
  const QString& logPrefix() const { return member_.logPrefix; }
  // The module type sent with every request; "" without a module.
  QString moduleType();

  void onInit() override;
  // The page's start-up: the route's module_info and renew_data (a post-data map) into the
  // state. A renew map that cannot be read is logged and dropped.
  void takeRouteArgs(const RouteArgs& args);

  // Once: waits 200 ms, leaves the page without a module, else runs the three loads together
  // (the loading overlay shows when they take longer than 300 ms) and applies the renew data.
  Task<> loadPageData();
  Task<> fetchToolModule();
  Task<> fetchConfig();
  Task<> fetchHotCases();
  // Takes the configuration answer's data apart; raises on data that is no map.
  Task<> applyConfig(QJsonValue data);
  // Undefined: absent.
  void applyPromptExamples(const QJsonValue& value);
  Task<> applyModels(QJsonValue value);

  Task<> selectModel(SoraModel model);
  // Every argument the post data lacks gets the model's first value; no cost is asked.
  void applyDefaultModelArgs(const SoraModelArgs& args);
  void setResolution(std::optional<QString> value, bool refetchCredits = true);
  void setAspectRatio(std::optional<QString> value, bool refetchCredits = true);
  void setDuration(std::optional<QString> value, bool refetchCredits = true);
  void setSound(std::optional<QString> value, bool refetchCredits = true);

  Task<> fetchCredits();
  // The offered arguments with their values, empties dropped; nullopt while the chosen model
  // has no argument options.
  std::optional<CreditsArgs> creditsArgs();

  virtual bool checkSubmitActive();
  void setPrompt(const QString& text);
  void onPromptChanged(const QString& text);

  virtual Task<> submit();
  bool isSubmitting() const { return submitting_.isRunning(); }
  void clearUnsupportedModelArgs();
  Task<QString> uploadSoraImage(PickedImage picture);

  // A picture the page accepted (stored, checked): it replaces the former one and is
  // uploaded at the next submit.
  void acceptPickedImage(const PickedImage& picture);
  // Deletes the page's own file and forgets the picture and its address.
  void removePicture();

  Task<> setRenewData(SoraCommonPostData renew);
  // A hot case's settings map: members with a record of their own read it as theirs.
  virtual Task<> setRenewMap(QJsonObject map);
  virtual Task<> applyRenewData();
  Task<> downloadRenewImage(QString url);
  // The examples list's result: make the same with its renew data.
  virtual Task<> onExamplesReturned(QVariant result);

 protected:
  CreditsChecker& credits() { return credits_; }
  // The run of a member's own submit; empty while one runs.
  ActionGuard::Hold startSubmit() { return submitting_.tryStart(); }
  // The cost type asked when the configuration offers no models.
  void setFallbackCreditsType(QString type) { fallbackCreditsType_ = std::move(type); }
  // The hot cases' hero tags: "<prefix><type>-<explore_id>".
  void setHeroTagPrefix(QString prefix) { heroPrefix_ = std::move(prefix); }
  // A refused submit whose code is neither 11002 (the cost is asked again) nor 11005 (the
  // warning dialog): a toast with the reply's message unless a member says otherwise.
  virtual void onOtherSubmitCode(const ApiResult& reply);

 private:
  QString text(const char* step) const;
  void setArgument(std::optional<QString> SoraCommonPostData::*field, std::optional<QString> value,
                   bool refetchCredits);

  SoraFamilyMember member_;
  std::shared_ptr<AppLogic> appLogic_;
  std::unique_ptr<ClockTimer> loadingTimer_;
  ActionGuard submitting_;
  QString fallbackCreditsType_ = QString::fromLatin1(kSoraFallbackCreditsType);
  QString heroPrefix_ = QStringLiteral("inspire-case-image-");
  CreditsChecker credits_;
};
