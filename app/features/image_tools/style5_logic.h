#pragma once
// The generic style-5 tool ("/aiToolStyle5"): the user lines up several pictures, may add an
// extra picture of their own, chooses a generation model (which may cap the pictures) and a
// template, writes a prompt and submits. Every picture uploads as soon as it is added, with
// its progress on its card; the submission uploads what is still missing.
//
// Configuration members that are missing or malformed take their defaults and are logged, so
// a bad `use_*` member never stops the start (no models, no cost and an endless spinner).

#include <QtCore/QJsonObject>
#include <functional>
#include <memory>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/features/works/credits_check.h"
#include "app/state/style5_state.h"

class AppLogic;

// What `use_upload_tips`, `use_any_image` and `use_prompt` ask of a style tool. Each member
// that is missing or of the wrong kind keeps its default; `problems` names them for the log.
struct StyleToolSettings {
  QString uploadTipsType;
  QString anyImageKey;
  QString anyImageName = QStringLiteral("上传穿搭");
  bool allowEdit = false;
  int maxWords = 50;
  int maxImages = 0;
  QStringList problems;
};
StyleToolSettings readStyleToolSettings(const PlayToolConfig& config);

// The style-5 template row: 22 units before the first card, no gap, cards 168 wide.
inline constexpr TemplateRowMetrics kStyle5TemplateRow{22, 0, 168};

class AiToolStyle5Logic : public Logic {
 public:
  static constexpr int kFirstLoadDelayMs = 200;

  AiToolStyle5State state;
  explicit AiToolStyle5Logic(std::shared_ptr<AppLogic> app = nullptr);
  ~AiToolStyle5Logic() override;

  QString moduleType() const;
  bool isSubmitting() const { return submitting_.isRunning(); }
  bool hasLoaded() const { return loaded_; }

  // The start once the route arguments are stored: after 200 ms the configuration and the
  // template groups together, then the models, the renew data, a rebuild, the row scroll.
  Task<> firstLoad();
  // False when the tool has no configuration (the page then leaves).
  Task<bool> loadConfig();
  Task<> loadTemplates();
  Task<> loadModels();
  Task<> setRenewData();

  void selectModel(const PlayModel& model);
  void selectTemplate(const PlayTemplate& t);
  void selectClass(int index);
  // Brings the selected template of the shown class into the middle of the row.
  void scrollToSelectedTemplate();

  bool checkSubmitActive();
  // The count rules; each shows its toast when it refuses.
  bool checkCanAddImage();
  bool checkImageCount();
  // The model's picture limit (0: none) and the template's (0: it does not count).
  int modelImageLimit() const;
  int templateImageLimit() const;

  // A picked picture for `entry` (checked for its side and stored by the pick sequence).
  void setPickedImage(const Style5Picture& entry, const PickedImage& picked);
  // Appends a new entry that now has a file and starts its upload.
  Task<> addPicture(Style5Picture entry);
  // A replaced entry uploads again when its file changed.
  Task<> replacedPicture(Style5Picture entry, QString oldPath);
  void removePicture(int index);
  void setAnyImage(const PickedImage& picked);
  void clearAnyImage();
  // Pre-sign, PUT, the picture checks and the tool's input check, with the entry's progress;
  // resolves to the submit address or "" with the entry's message set.
  Task<QString> uploadImage(Style5Picture entry);
  Task<> submit();

 private:
  void applyCredits(const CreditsCheck& check);
  void fetchCost(const QString& creditsType);
  Task<> keepCost(Task<bool> check, LatestOnly::Ticket ticket);
  void leavePage();

  std::shared_ptr<AppLogic> app_;
  CreditsChecker credits_;
  LatestOnly costTickets_;
  ActionGuard submitting_;
  bool loaded_ = false;
};
