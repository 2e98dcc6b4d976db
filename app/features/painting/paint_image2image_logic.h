#pragma once
// Controller of the image-to-image tab: the form with its source picture (optional crop,
// smallest-side check, upload with the safety check) and "/draw/image2imageSubmit".

#include <QtCore/QByteArray>
#include <optional>

#include "app/features/painting/paint_form_logic.h"
#include "app/media/local_file.h"

class AiPaintImage2ImageLogic : public PaintFormLogic {
 public:
  AiPaintImage2ImageState state;

  explicit AiPaintImage2ImageLogic(std::shared_ptr<AppLogic> app = nullptr);

  PaintFormState& form() override { return state; }
  void onInit() override;

  bool checkCanSubmit() override;
  void renewData() override;
  void applyRenewData(const PaintImage2ImagePostData& data);
  void applyRenewMap(const QJsonObject& map) override;
  Task<> submit() override;

  // A picked file (nothing: the user cancelled): through the crop sheet when the
  // configuration has crop ratios, else compressed to JPEG; then setPickedPicture.
  Task<> onPicturePicked(std::optional<LocalFile> file);
  // The crop sheet's result; always lets the sheet close.
  Task<std::optional<bool>> onPictureCropped(QString ratio, std::optional<QByteArray> bytes);
  // Checks the smallest side, stores the bytes as "<ms>_crop.jpg" and takes the picture.
  Task<> setPickedPicture(QByteArray bytes);
  void removePicture();
  // Pre-sign, upload and safety check of the picked file; the submit address or "".
  Task<QString> uploadPicture();

 protected:
  void applyConfig(const QJsonObject& data) override;
  void setPostPrompt(const QString& text) override { state.postData.prompt = text; }
  void setPostSizeId(const QString& id) override { state.postData.size_id = id; }
  void setPostModel(const QString& model) override { state.postData.model = model; }

 private:
  Task<> downloadRenewedPicture();
};
