#pragma once
// Controller of the text-to-video creation page ("/aiVideoTextCreate"): the configuration and
// its eleven appliers, the last choices restored and every choice stored at once, caption
// styles remembered per output size, renewal from an example and the once-a-day examples.

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/avtc_state.h"

class CreditsChecker;

// Uniform numbers in [0, 1); tests pass a fixed sequence.
using UnitRandom = std::function<double()>;

// A colour drawn from "h1,h2,s1,s2,b1,b2" (hue in turns). A part that is no number counts 0;
// fewer than six parts throw std::invalid_argument.
QColor randomHsbColor(const QString& hsb, const UnitRandom& random = {});
// "#rrggbb" in lower case.
QString colorToHex(const QColor& color);

// The named fields a caption style change gives; the others stay.
struct CaptionEdit {
  std::optional<QString> font_id, font_name;
  std::optional<double> font_size;
  std::optional<QString> font_style_id, color, stcolor, shcolor;
  std::optional<double> x, y;
  static CaptionEdit of(const CaptionStyle& s);
};

class AVTCLogic : public Logic {
 public:
  AVTCLogic();
  ~AVTCLogic() override;

  AVTCState state;
  UnitRandom random;

  QString postDataKey() const;
  QString styleDataKey() const;

  // Choices: each stores the post data at once.
  void speakerSelect(const CommentatorOptionPtr& item);
  void bgmSelect(const BgmOptionPtr& item);
  void styleSelect(const VideoStyleOptionPtr& item);
  void materialSelect(const VideomixMaterialPtr& item);
  void sizeSelect(const VideoSizeOptionPtr& item);
  void bgSelect(std::optional<QString> bgtId, std::optional<QString> color, std::optional<QString> name);
  void titleFontSelect(const CaptionEdit& edit, bool forSize = false);
  void subFontSelect(const CaptionEdit& edit, bool forSize = false);
  void applyTitleStyle(const CaptionStyle& s, bool forSize = false);
  void applySubtitleStyle(const CaptionStyle& s, bool forSize = false);
  void applySizeStyles(const QString& sizeId);
  void saveSizeStyle(const QString& key, const CaptionStyle& style);
  void savePostData();

  // Text inputs: the set* forms put the text in the input too; none of them stores.
  void setVideoTitle(const QString& text);
  void videoTitleChange(const QString& text);
  void setDesc(const QString& text);
  void descChange(const QString& text);

  void restoreLastData();
  // Merges the renew data over the stored post data and shows its title, text and styles;
  // the choices then become the loaded options the merged ids name.
  void renewData();

  Task<> fetchData();
  void applyConfig(const QJsonValue& data);
  void updateVideoTitle(const std::optional<QJsonValue>& v);
  void updateDisplayPrompt(const std::optional<QJsonValue>& v);
  void updateDisplaySpeaker(const std::optional<QJsonValue>& v);
  void updateDisplayBgm(const std::optional<QJsonValue>& v);
  void updateDisplaySizes(const std::optional<QJsonValue>& v);
  void updateDisplayStyle(const std::optional<QJsonValue>& v);
  void updateFont(const std::optional<QJsonValue>& v);
  void updateFontStyle(const std::optional<QJsonValue>& v);
  void updateDisplayBg(const std::optional<QJsonValue>& v);
  void updateDisplayMix(const std::optional<QJsonValue>& v);
  void updateXingtu(const std::optional<QJsonValue>& v);
  void applyContent();

  // True when the form may be cut; else toasts the first thing missing.
  bool checkForm();
  // The create step: check, store, have the back end cut the text and open "/aiVideoCut" with
  // {titleModel, postData, segments, module_info, local_artInfo} (the records themselves). At
  // most one cut runs, until the editor has opened (or the cut failed).
  Task<> submitData();
  bool isCutting() const { return cutting_.isRunning(); }

  Task<> fetchModuleList();
  Task<> fetchExampleWorks();
  // The chosen example becomes the renew data; the form is restored and configured again.
  Task<> selectExample(const ExampleWork& example);

  void onInit() override;

 private:
  QJsonObject readStyleStore();
  void selectMatching();
  std::unique_ptr<CreditsChecker> credits_;
  ActionGuard cutting_;
};
