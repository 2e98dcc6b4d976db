#pragma once
// The generic style-4 tool ("/aiToolStyle4") dresses a person: a full-body photo and an
// outfit, either one of the tool's templates (grouped in classes) or the user's own outfit
// photo (template id "0"). Both photos are checked and stored on pick and uploaded when the
// job is submitted; the full-body photo keeps its address, the outfit is uploaded anew each
// time. A tool that asks for it gets a change request (EditPromptSheet) before the job goes.

#include <QtCore/QString>
#include <optional>

#include "app/features/image_tools/one_picture_tool_logic.h"

struct PickedImage;

class AiToolStyle4Logic : public OnePictureToolLogic {
 public:
  enum class Target { fullBody, outfit };

  AiToolStyle4State state;
  explicit AiToolStyle4Logic(std::shared_ptr<AppLogic> app = nullptr);
  OnePictureToolState& toolState() override { return state; }

  Task<> loadTemplates() override;
  // The renew data: its full-body photo, then its template (class tab moved there) or its
  // own outfit under anyImageKey; then the row scrolls to the selection. Runs once the
  // configuration and the groups have arrived.
  Task<> setRenewData() override;
  // The row brought to the selected template (after the next frame).
  Task<> scrollToSelectedTemplate();
  void selectClassTab(int index);
  void selectTemplate(const PlayTemplate& item);
  void selectCustomOutfit();
  void clearOutfitImage();
  void clearFullBodyImage();
  // Where the next picked picture goes.
  void setPickTarget(Target target) { target_ = target; }
  Target currentPickTarget() const { return target_; }
  // Full-body photo present, and a template other than "0" or an own outfit photo.
  bool checkSubmit() override;
  Task<> submit() override;
  // The change request asked before a submission; none when the sheet was closed. Tests
  // answer it; the default opens EditPromptSheet.
  using ChangeRequestAsker = std::function<Task<std::optional<QString>>(PickedImage picture, int maxWords)>;
  void setChangeRequestAsker(ChangeRequestAsker asker) { asker_ = std::move(asker); }

 protected:
  void configLoaded(const PlayToolConfig& config, bool cropRead) override;
  Obs<PickedImage>& pickTarget() override;

 private:
  Target target_ = Target::fullBody;
  ChangeRequestAsker asker_;
};

// The own outfit's address inside a renew data's any_image ({key: address}); "" when the
// text is no JSON object or has no text under `key`. `error` tells why it could not be read.
QString readAnyImageAddress(const QString& anyImage, const QString& key, QString* error = nullptr);
