/*
 * Drives one open template pager, from the route's arguments to the submitted video work. Page
 * changes move the current template, and near the end of the list they ask the opener for more
 * through a callback whose answer replaces the shared list. The photo is held as two submit
 * fields, an address and a size. Choosing an example fills the address and clears the size, an own
 * picture does the reverse, and submit() works out whichever is empty before it posts. One guard
 * keeps submissions from overlapping.
 */
#include "app/features/lipsync_dance/dance_template_pager_logic.h"

#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>
#include <QtGui/QImage>
#include <exception>
#include <stdexcept>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/features/lipsync_dance/submitted_video_work.h"
#include "app/media/download.h"
#include "app/media/media_source.h"
#include "app/media/own_picture.h"
#include "app/media/picture_decode.h"
#include "app/shell/app_logic.h"

namespace {

// With 20 templates, reaching index 17 or a later one asks for more; a list of three or fewer does
// not ask.
constexpr int kPagerAskWithin = 3;

// Hands one route argument to `take` if it is there, and otherwise leaves the state's value alone.
// Each argument has its own try block, so one that throws does not keep the later ones from being
// read.
template <typename T>
void pagerArg(const RouteArgs& args, const char* key, const std::function<void(T)>& take) {
  try {
    if (std::optional<T> v = routeArg<T>(args, QString::fromLatin1(key))) take(std::move(*v));
  } catch (const std::exception& e) {
    log("视频舞蹈秀模板 route error ", QString::fromUtf8(e.what()));
  }
}

}  // namespace

QString danceTemplatePagerTag() {
  // Seventeen significant digits are enough to write a double without loss, so two different
  // random numbers give two different tags.
  return QStringLiteral("#super-video-show-create-template-:") +
         QString::number(QRandomGenerator::global()->generateDouble(), 'g', 17);
}

DanceTemplatePagerLogic::DanceTemplatePagerLogic() : app_(AppLogic::ensureRegistered()) {}

DanceTemplatePagerLogic::~DanceTemplatePagerLogic() = default;

void DanceTemplatePagerLogic::applyArgs(const RouteArgs& args) {
  DanceTemplatePagerState& s = state;
  pagerArg<ModuleInfo>(args, "module_info", [&](ModuleInfo m) { s.moduleInfo = std::move(m); });
  pagerArg<DanceTemplateList>(args, "list_data", [&](DanceTemplateList l) {
    // A null list is not taken over, because the index check below and the page's code dereference
    // the list without a test.
    if (l) s.templates = std::move(l);
  });
  // Must come after list_data: the index is checked against the list just taken and picks the
  // template from it. An index outside the list leaves the current template as it was.
  pagerArg<int>(args, "initial_page", [&](int i) {
    if (i < 0 || i >= s.templates->size()) return;
    s.currentIndex = i;
    s.currentTemplate = s.templates->at(i);
  });
  pagerArg<DanceLoadMore>(args, "load_more", [&](DanceLoadMore f) { s.loadMore = std::move(f); });
  pagerArg<DanceTurnPage>(args, "turn_page", [&](DanceTurnPage f) { s.turnPage = std::move(f); });
  pagerArg<CreditsConfig>(args, "account_credits", [&](CreditsConfig c) { s.credits = std::move(c); });
  pagerArg<QStringList>(args, "image_crop", [&](QStringList l) { s.imageCrop = std::move(l); });
  pagerArg<QStringList>(args, "example_list", [&](QStringList l) { s.examples = std::move(l); });
}

// Makes an example the photo. The page observes pickedPicture and moves its tick from there. The
// zero sides stand for a picture not yet measured.
void DanceTemplatePagerLogic::selectVideoShowExample(const QString& address) {
  state.pickedPicture.mutate([&](PickedImage& p) {
    p.image = address;
    p.image_width = 0;
    p.image_height = 0;
  });
  state.submitData.image_url = address;
  // The size of an earlier own picture is not this example's: the submission measures it.
  state.submitData.image_size.clear();
  Prefs::instance().setText(kDanceShowExampleKey, address);
  update();
}

void DanceTemplatePagerLogic::onPageChanged(int i) {
  const int n = int(state.templates->size());
  if (i < 0 || i >= n) return;
  // Compared before currentIndex is overwritten. The same index again counts as forward; swiping
  // back does not ask for more.
  const bool forward = i >= state.currentIndex;
  state.currentIndex = i;
  state.currentTemplate = state.templates->at(i);
  log("灵感PageView 当前 ", i, ", 加载更多: ", n - kPagerAskWithin, ", 总数1: ", n);
  // loadState blocks a second request while one is out; onMoreLoaded() opens it again. For n = 10
  // the request goes out at i = 7, 8 or 9.
  if (forward && n > kPagerAskWithin && i >= n - kPagerAskWithin && state.loadState != kPagerLoading) {
    state.loadState = kPagerLoading;
    log("灵感PageView 当前 ", i, ", 加载更多: ", n - kPagerAskWithin, ", 总数2: ", n);
    if (state.loadMore.fn) {
      // The answer may come after the pager was closed, so the callback holds only a weak pointer
      // and then does nothing.
      std::weak_ptr<Logic> weak = weak_from_this();
      state.loadMore.fn([weak](const DanceTemplateList& list) {
        if (auto self = std::static_pointer_cast<DanceTemplatePagerLogic>(weak.lock())) self->onMoreLoaded(list);
      });
    }
  }
  if (state.turnPage.fn) state.turnPage.fn(state.currentIndex);
  update();
}

void DanceTemplatePagerLogic::onMoreLoaded(const DanceTemplateList& list) {
  if (isClosed()) return;
  state.loadState = kPagerLoaded;
  log("灵感PageView 更多数据加载完成: ", list ? list->size() : 0);
  // The answer is the whole list and not just the new page, so it replaces the old one; null keeps
  // what is shown.
  if (list) state.templates = list;
  if (state.turnPage.fn) state.turnPage.fn(state.currentIndex);
  update();
}

Task<> DanceTemplatePagerLogic::acceptPicture(PickedImage picked) {
  // Keeps this controller alive across the co_await, even if the page closes meanwhile.
  auto self = guard();
  state.pickedPicture.mutate([&](PickedImage& p) {
    p.path = picked.path;
    p.image_width = picked.image_width;
    p.image_height = picked.image_height;
  });
  // Width first, then height: a picture of 1080 by 1920 gives "1080,1920", the same form submit()
  // writes after measuring.
  state.submitData.image_size = QString::number(picked.image_width) + QLatin1Char(',') + QString::number(picked.image_height);
  // The empty address is what makes submit() upload the picture; a leftover example address would
  // be sent in its place.
  state.submitData.image_url.clear();
  update();
  co_await submit();
}

Task<QString> DanceTemplatePagerLogic::uploadPicture(PickedImage picture) {
  OwnPictureSettings settings = ownPictureSettings(OwnPictureMember::danceTemplate);
  const QString url = co_await ownpicture::uploadPicture(std::move(settings), std::move(picture));
  co_return url;
}

Task<> DanceTemplatePagerLogic::submit() {
  auto self = guard();
  log("舞蹈秀模板 提交数据 ", busy_.isRunning());
  // The hold marks the controller busy until it is released, and a second call meanwhile gets none
  // and returns at once. An early return or an exception releases it through its destructor.
  ActionGuard::Hold hold = busy_.tryStart();
  if (!hold) co_return;
  DanceTemplateSubmit& post = state.submitData;
  post.type = QStringLiteral("video_dance");
  post.template_id = state.currentTemplate.template_id;
  try {
    // Empty after an example was chosen: the picture is downloaded and decoded just to learn its
    // sides.
    if (post.image_size.isEmpty()) {
      // Only a web address is measured: a text naming a local file is never read.
      if (!isWebAddress(post.image_url)) throw std::runtime_error("no picture address to measure");
      std::optional<LocalFile> file = co_await downloadFile(post.image_url);
      if (file) {
        std::optional<QImage> picture = co_await decodeImageFile(file->path());
        if (!picture || picture->isNull()) throw std::runtime_error("the picture cannot be decoded");
        post.image_size = QString::number(picture->width()) + QLatin1Char(',') + QString::number(picture->height());
      }
    }
    if (post.image_url.isEmpty()) {
      const QString url = co_await uploadPicture(state.pickedPicture.get());
      // The upload has already shown its warning, so only the loading layer has to go.
      if (url.isEmpty()) {
        hideLoading();
        co_return;
      }
      // Kept in the state, so another submit of the same own picture finds both fields filled and
      // does not upload again.
      post.image_url = url;
    }
    const QJsonObject body = post.toJson();
    log("舞蹈秀模板 提交数据 ", json::compactText(body));
    const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetVideoDance/submitVideoDance"), body);
    hideLoading();
    SubmittedVideoWork how;
    how.module = state.moduleInfo;
    how.warningCode = kDanceWarningCode;
    how.answerLog = QStringLiteral("AI对口型 数据提交 resp.data: ");
    how.backLog = QStringLiteral("舞蹈秀模板 数据提交 back from ");
    // The hold moves along with the answer, so from here the called function decides how long the
    // controller stays busy.
    co_await openSubmittedVideoWork(r, std::move(how), std::move(hold));
  } catch (const std::exception& e) {
    log("舞蹈秀模板 提交数据失败 ", QString::fromUtf8(e.what()));
    hideLoading();
  }
}
