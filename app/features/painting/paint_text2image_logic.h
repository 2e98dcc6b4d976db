#pragma once
// Controller of the text-to-image tab: the form, the style groups (the style counts only for
// the model "model_sd") and "/draw/text2imageSubmit".

#include "app/features/painting/paint_form_logic.h"

class AiPaintText2ImageLogic : public PaintFormLogic {
 public:
  AiPaintText2ImageState state;

  explicit AiPaintText2ImageLogic(std::shared_ptr<AppLogic> app = nullptr);

  PaintFormState& form() override { return state; }
  void onInit() override;

  bool checkCanSubmit() override;
  void renewData() override;
  void applyRenewData(const PaintText2ImagePostData& data);
  void applyRenewMap(const QJsonObject& map) override;
  Task<> submit() override;

  void selectStyle(const PaintStyle& style);
  // The styles of the group shown (empty when it has none).
  QList<PaintStyle> shownStyles() const;

 protected:
  void applyConfig(const QJsonObject& data) override;
  void setPostPrompt(const QString& text) override { state.postData.prompt = text; }
  void setPostSizeId(const QString& id) override { state.postData.size_id = id; }
  void setPostModel(const QString& model) override { state.postData.model = model; }
  void onModelSelected(const PaintModel& model) override;

 private:
  void applyStyles(const QJsonObject& data);
  void onStyleTabChanged();
  Lifetime tabLifetime_;
};
