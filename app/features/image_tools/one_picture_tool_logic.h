#pragma once
// The controllers of the one-picture tools: hires fix, old-photo repair, cut-out, outpaint
// and style 1. The user gives one picture; it is cropped (when the tool asks) or compressed,
// checked for its smallest side, saved as JPEG, uploaded and posted; a new work opens the
// tool work page. Where they differ is told by their Kind and, for outpaint and style 1, by
// their own second load and submission.

#include <QtCore/QByteArray>
#include <memory>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/features/works/credits_check.h"
#include "app/media/local_file.h"
#include "app/state/image_tool_state.h"

class AppLogic;

class OnePictureToolLogic : public Logic {
 public:
  enum class Renew {
    none,         // renew data is not read
    localCopy,    // the picture is downloaded and uploaded again (its address dropped)
    keepAddress,  // the picture is downloaded to show; its address is submitted unchanged
  };
  struct Kind {
    const char* prefix;     // the log lines' first word
    Renew renew;
    bool submitOnPick;      // a picture that passes its checks is submitted at once
    bool loadingOverlay;    // the submission holds showLoading; else the busy indicator
  };

  ~OnePictureToolLogic() override;

  virtual OnePictureToolState& toolState() = 0;
  const Kind& kind() const { return kind_; }
  bool isSubmitting() const { return submitting_.isRunning(); }
  // The first load has ended (configuration, templates and, for cut-out, the renew data).
  bool hasLoaded() const { return loaded_; }
  QString moduleType() const;

  // The page's start, once its route arguments are stored: after 200 ms the configuration
  // and the templates load together, then (cut-out) the renew data; then the page rebuilds.
  Task<> firstLoad();
  Task<> loadConfig();
  // The second load beside the configuration: the templates (outpaint: its ratios).
  virtual Task<> loadTemplates();
  virtual Task<> setRenewData();
  // A file from pickImage, or nothing when the user cancelled.
  Task<> onPicked(std::optional<LocalFile> file);
  // The crop sheet's result: true lets the sheet close.
  Task<std::optional<bool>> onCropped(QString ratio, std::optional<QByteArray> bytes);
  Task<> checkPicture(QByteArray bytes);
  virtual Task<> submit();
  Task<QString> uploadPicture();
  // Cut-out: the picture has a local file.
  virtual bool checkSubmit();
  // Hires fix: the previewed renew picture is dropped; the button picks again.
  void removeRenewPicture();

 protected:
  OnePictureToolLogic(Kind kind, std::shared_ptr<AppLogic> app);
  // A checked picture was just stored in the state, before it is checked or submitted.
  virtual void pictureAccepted() {}
  // The configuration was read up to use_crop (`cropRead`: without a fault); a tool reads its
  // own members here.
  virtual void configLoaded(const PlayToolConfig& config, bool cropRead) {
    (void)config;
    (void)cropRead;
  }
  // The picture slot a pick fills: the tool's picture unless a tool has several.
  virtual Obs<PickedImage>& pickTarget() { return toolState().picture; }
  void showSubmitBusy();
  void hideSubmitBusy();
  QString prefix() const { return QString::fromUtf8(kind_.prefix); }

  ActionGuard submitting_;

 private:
  void applyCredits(const CreditsCheck& check);
  void leavePage();

  Kind kind_;
  std::shared_ptr<AppLogic> app_;
  CreditsChecker credits_;
  bool loaded_ = false;
};

class AiToolHiresFixLogic : public OnePictureToolLogic {
 public:
  AiToolHiresFixState state;
  explicit AiToolHiresFixLogic(std::shared_ptr<AppLogic> app = nullptr);
  OnePictureToolState& toolState() override { return state; }
};

class AiToolOldPhotoLogic : public OnePictureToolLogic {
 public:
  AiToolOldPhotoState state;
  explicit AiToolOldPhotoLogic(std::shared_ptr<AppLogic> app = nullptr);
  OnePictureToolState& toolState() override { return state; }
};

class AiToolRemoveBgLogic : public OnePictureToolLogic {
 public:
  AiToolRemoveBgState state;
  explicit AiToolRemoveBgLogic(std::shared_ptr<AppLogic> app = nullptr);
  OnePictureToolState& toolState() override { return state; }
};
