#pragma once
// The generic style-1 tool ("/aiToolStyle1"): the tool's templates as large cards in a pager;
// the create button picks a picture (cropped when the tool asks), which is uploaded and
// submitted at once with the template in focus. Each create flow uploads its picture anew.

#include <QtCore/QSizeF>

#include "app/features/image_tools/one_picture_tool_logic.h"

// The card of the style-1 pager in `available` (logical pixels): the largest of the first
// template's aspect (templateAspect) that fits.
QSizeF style1CardSize(QSizeF available, const QString& imgSize);

class AiToolStyle1Logic : public OnePictureToolLogic {
 public:
  AiToolStyle1State state;
  explicit AiToolStyle1Logic(std::shared_ptr<AppLogic> app = nullptr);
  OnePictureToolState& toolState() override { return state; }

  // The templates, asked with the renew data's template_id.
  Task<> loadTemplates() override;
  // Stores the templates and puts the renew data's template (else the first) in focus.
  void applyTemplates(QList<PlayTemplate> templates);
  // The pager came to rest on `index`.
  void selectIndex(int index);
  Task<> submit() override;
};
