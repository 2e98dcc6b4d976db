/*
 * Loads the ratios an outpaint job may use, tracks the chosen one and submits the picked picture
 * with it. loadTemplates() requests the list, readOutpaintRatios() parses it and applyRatios()
 * puts it into `state`, whose observable values drive the page. selectRatio() and checkSubmit()
 * then keep the ratio, the post data and the submit flag in step. submit() runs that check again,
 * uploads the picture if it has no address yet, posts the job and opens the resulting work.
 */
#include "app/features/image_tools/outpaint_logic.h"

#include <QtCore/QJsonArray>
#include <algorithm>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/features/image_tools/tool_submit.h"
#include "app/widgets/dialogs/warning_dialog.h"

namespace {

const char kRatiosError[] = "AI扩图 _fetchData error ";

}  // namespace

std::optional<QList<OutpaintRatio>> readOutpaintRatios(const ApiResult& answer) {
  if (!answer.data.isObject()) {
    log(kRatiosError, "data is not an object");
    return std::nullopt;
  }
  const QJsonValue list = answer.data.toObject().value(QLatin1String("outpaint_ratio"));
  if (!list.isArray()) {
    // A missing or null list gives no result without a log line; a value of another type is logged
    // as malformed.
    if (!list.isUndefined() && !list.isNull()) log(kRatiosError, "outpaint_ratio is not a list");
    return std::nullopt;
  }
  QList<OutpaintRatio> out;
  int index = 0;
  for (const QJsonValue& v : list.toArray()) {
    // One bad entry costs that entry, not the list.
    try {
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("outpaint_ratio[%1]").arg(index), "object", v);
      out << OutpaintRatio::fromJson(v.toObject());
    } catch (const std::exception& e) {
      log(kRatiosError, QString::fromUtf8(e.what()));
    }
    // Skipped entries are counted too, so a logged index is the entry's position in the answer,
    // not in `out`.
    ++index;
  }
  return out;
}

AiToolOutPaintLogic::AiToolOutPaintLogic(std::shared_ptr<AppLogic> app)
    : OnePictureToolLogic({"AI扩图", Renew::keepAddress, false, false}, std::move(app)) {}

Task<> AiToolOutPaintLogic::loadTemplates() {
  auto self = guard();
  QJsonObject body;
  body.insert(QStringLiteral("type"), moduleType());
  body.insert(QStringLiteral("page"), state.moduleInfo ? state.moduleInfo->page : QString());
  try {
    const ApiResult answer =
        co_await DioApi::instance()->request(QStringLiteral("/playSpecial/outpaintConfig"), body);
    // The page may have closed during the request; its answer is then dropped before it touches
    // the state or shows a toast.
    if (isClosed()) co_return;
    applyRatios(answer);
  } catch (const std::exception& e) {
    log(kRatiosError, QString::fromUtf8(e.what()));
  }
}

// A refused answer leaves the ratios as they were. An answer without a list does too, but still
// reaches update().
void AiToolOutPaintLogic::applyRatios(const ApiResult& answer) {
  if (!answer.success) {
    if (answer.code == -1) log(kRatiosError, answer.message);
    showToast(answer.message);
    return;
  }
  if (std::optional<QList<OutpaintRatio>> ratios = readOutpaintRatios(answer)) {
    // The list goes in before the index, because setting the index makes observers read both.
    state.ratios = *ratios;
    // The first entry flagged as default wins, and the first entry stands in when none is flagged.
    // With ratios 100, 150, 200 and the flag on 150, the index becomes 1 and the ratio 150.
    int index = 0;
    for (int i = 0; i < state.ratios.size(); ++i) {
      if (state.ratios[i].default_ == 1) {
        index = i;
        break;
      }
    }
    state.ratioIndex.set(index);
    // An empty list keeps the value it had.
    if (!state.ratios.isEmpty()) state.outpaintRatio.set(state.ratios[index].outpaint_ratio);
  }
  update();
}

// Stops count from 1 and ratioIndex from 0. With 4 ratios, position 9 is clamped to 4, stored as
// index 3, and raises the tip.
void AiToolOutPaintLogic::selectRatio(int position) {
  const int n = int(state.ratios.size());
  if (n == 0) return;
  position = std::clamp(position, 1, n);
  state.ratioIndex.set(position - 1);
  if (position == n) {
    // The largest band: warn for a while that the result may not hold together.
    std::weak_ptr<Logic> weak = weak_from_this();
    // The callback holds a weak reference, so a pending tip does not keep the logic alive for its
    // 4 seconds.
    tipTimer_.start(kTipMs, false, [weak, this] {
      if (weak.lock()) state.lastRatioTip.set(0);
    });
    state.lastRatioTip.set(1);
  } else {
    tipTimer_.stop();
    state.lastRatioTip.set(0);
  }
  state.outpaintRatio.set(state.ratios[position - 1].outpaint_ratio);
  // This has to follow the new ratio, which checkSubmit() reads and copies into the post data.
  checkSubmit();
}

bool AiToolOutPaintLogic::checkSubmit() {
  state.submitEnabled.set(true);
  const PickedImage& picture = state.picture.get();
  if (!picture.path.isEmpty()) {
    state.postData.image_width = QString::number(picture.image_width);
    state.postData.image_height = QString::number(picture.image_height);
    // A ratio of 100 passes and 99 does not. The picture's sizes have been written by then even if
    // the ratio fails.
    if (state.outpaintRatio.get() > 99) {
      state.postData.outpaint_ratio = QString::number(state.outpaintRatio.get());
      return true;
    }
  }
  state.submitEnabled.set(false);
  return false;
}

void AiToolOutPaintLogic::pictureAccepted() {
  // A new picture is uploaded at its first submission.
  state.postData.image_url.clear();
}

Task<> AiToolOutPaintLogic::submit() {
  auto self = guard();
  if (!checkSubmit()) co_return;
  // A second call while a submission holds this finds it taken and leaves.
  auto hold = submitting_.tryStart();
  if (!hold) co_return;
  state.postData.type = state.moduleInfo ? state.moduleInfo->type : QStringLiteral("play_outpaint");
  showBusyIndicator();
  try {
    // The address survives a failed post, so another try with the same picture skips the upload.
    if (state.postData.image_url.isEmpty()) {
      const QString address = co_await uploadPicture();
      if (address.isEmpty()) {
        dismissBusyIndicator();
        co_return;
      }
      state.postData.image_url = address;
    }
    // A copy, because selectRatio() can rewrite the post data while the request is pending. The
    // log, the request and the opened work thus agree on sizes and ratio.
    const OutpaintPostData data = state.postData;
    log("AI扩图 提交数据 ", data.toJson());
    const ApiResult answer =
        co_await DioApi::instance()->request(QStringLiteral("/playSpecial/outpaintSubmit"), data.toJson());
    dismissBusyIndicator();
    if (answer.success) {
      log("AI扩图 数据提交 resp.data: ", answer.data);
      const QString worksId = readSubmittedWorksId(answer);
      if (worksId.isEmpty() || isClosed() || !state.moduleInfo) co_return;
        const QVariant back = co_await openNewToolWork(worksId, data.image_width.toInt(), data.image_height.toInt(),
                                                     *state.moduleInfo, std::move(hold));
      log("AI扩图 数据提交 back from ", back.toString());
      co_return;
    }
    if (answer.code == -1) log("AI扩图 提交数据失败 ", answer.message);
    // Code 11005 brings its message in a dialog that replaces the toast.
    if (answer.code == 11005) showWarningDialog(answer.message);
    else showToast(answer.message);
  } catch (const std::exception& e) {
    hold.release();
    log("AI扩图 提交数据失败 ", QString::fromUtf8(e.what()));
    dismissBusyIndicator();
  }
}
