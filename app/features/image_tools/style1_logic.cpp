/*
 * Holds the state behind a pager of templates and sends the chosen one with the user's picture.
 * Loading stores the list and puts one template in focus, the pager reports later moves through
 * selectIndex(), and submit() combines the focused template with the picture, uploads, posts and
 * opens the resulting work.
 */
#include "app/features/image_tools/style1_logic.h"

#include <exception>

#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/features/image_tools/play_api.h"
#include "app/features/image_tools/tool_submit.h"
#include "app/widgets/lists/carousel.h"

// The aspect r is height over width. With r = 1.5, a 600 x 600 space is limited by height and
// gives 400 x 600; a 300 x 600 space is limited by width and gives 300 x 450. A space without
// width or height gives an empty card.
QSizeF style1CardSize(QSizeF available, const QString& imgSize) {
  const double r = templateAspect(imgSize);
  const double w = std::max(0.0, available.width()), h = std::max(0.0, available.height());
  QSizeF card;
  if (w <= 0 || h <= 0) card = QSizeF(0, 0);
  else if (h / w <= r) card = QSizeF(h / r, h);
  else card = QSizeF(w, w * r);
  log("aspect: ", imgSize, " ", r, " ", card.width(), " x ", card.height());
  return card;
}

AiToolStyle1Logic::AiToolStyle1Logic(std::shared_ptr<AppLogic> app)
    : OnePictureToolLogic({"通用样式1", Renew::none, true, false}, std::move(app)) {
  state.carousel = std::make_shared<CarouselController>();
}

Task<> AiToolStyle1Logic::loadTemplates() {
  auto self = guard();
  const QString renewId = state.renewData ? state.renewData->template_id : QString();
  QList<PlayTemplate> templates = co_await fetchPlayTemplates(moduleType(), renewId);
  // The logic may have been closed during the request; its state is then left alone.
  if (isClosed()) co_return;
  applyTemplates(std::move(templates));
}

void AiToolStyle1Logic::applyTemplates(QList<PlayTemplate> templates) {
  state.templates = std::move(templates);
  // An empty list leaves the previous index and selected template as they were.
  if (state.templates.isEmpty()) return;
  int index = 0;
  if (state.renewData) {
    for (int i = 0; i < state.templates.size(); ++i) {
      if (state.templates[i].template_id == state.renewData->template_id) {
        index = i;
        break;
      }
    }
  }
  state.selectedIndex = index;
  state.selectedTemplate = state.templates[index];
  state.carousel->jumpToPage(index);
}

void AiToolStyle1Logic::selectIndex(int index) {
  if (index < 0 || index >= state.templates.size()) return;
  state.selectedIndex = index;
  state.selectedTemplate = state.templates[index];
}

Task<> AiToolStyle1Logic::submit() {
  auto self = guard();
  log("通用样式1 提交数据 ", isSubmitting(), ", ", state.selectedIndex);
  // A picture checked while another submission runs goes nowhere.
  auto hold = submitting_.tryStart();
  // An empty hold means a submission is already running.
  if (!hold) co_return;
  // After the crop sheet the pick's indicator is gone; the upload and post show it again.
  showBusyIndicator();
  try {
    PlayPostData data;
    data.template_id = state.selectedTemplate.template_id;
    data.input_prompt = state.selectedTemplate.prompt;
    data.type = moduleType();
    // A copy, so the size posted and the size given to the work page stay the same across the
    // waits.
    const PickedImage picture = state.picture.get();
    if (picture.image.isEmpty()) {
      const QString address = co_await uploadPicture();
      if (address.isEmpty()) {
        // This early exit skips the dismissals below, so it needs its own.
        dismissBusyIndicator();
        co_return;
      }
      data.image_url = address;
    }
    // Width first: 1080 by 1440 is sent as "1080,1440".
    data.image_size = QString::number(picture.image_width) + QLatin1Char(',') + QString::number(picture.image_height);
    const QString worksId = co_await submitPlayTask(data);
    dismissBusyIndicator();
    if (worksId.isEmpty() || isClosed() || !state.moduleInfo) co_return;
    // The hold moves into the call, so its lifetime is no longer tied to this function's scope.
    const QVariant back = co_await openNewToolWork(worksId, picture.image_width, picture.image_height, *state.moduleInfo, std::move(hold));
    log("通用样式1 数据提交 back from ", back.toString());
  } catch (const std::exception& e) {
    hold.release();
    log("通用样式1 提交数据失败 ", QString::fromUtf8(e.what()));
    dismissBusyIndicator();
  }
}
