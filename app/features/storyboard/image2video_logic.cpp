#include "app/features/storyboard/image2video_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <cmath>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/list_bound.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/features/works/credits_check.h"
#include "app/shell/route_helpers.h"
#include "app/widgets/lists/refresh_list.h"

namespace {

const char* const kI2vFetchError = "AiVideoImage2Video logic _fetchData error ";
constexpr int kI2vDefaultSwitch = 3;
// Far beyond a page the service sends; a hostile answer adds no more tiles than this.
constexpr int kMaxPaintingsPerAnswer = 200;

int wholeSeconds(const QJsonValue& v) {
  const auto whole = v.isDouble() ? json::wholeNumber(v.toDouble()) : std::nullopt;
  if (!whole || *whole != json::truncatedTo<int>(double(*whole)))
    throw JsonTypeError(QStringLiteral("switch time is no whole number"));
  return int(*whole);
}

}  // namespace

AiVideoImage2VideoLogic::AiVideoImage2VideoLogic()
    : credits_(std::make_unique<CreditsChecker>(QStringLiteral("AiVideoImageCreate"))) {
  state.paintingsRefresh = std::make_shared<RefreshController>();
  credits_->onResult([this](const CreditsCheck& c) {
    state.credits = c.config;
    update();
  });
}

AiVideoImage2VideoLogic::~AiVideoImage2VideoLogic() = default;

void AiVideoImage2VideoLogic::restoreLastData() {
  const QString stored = prefs().getText(kPostDataKey);
  if (!stored.isEmpty()) {
    const std::optional<QJsonValue> v = json::parse(stored.toUtf8());
    try {
      if (!v || !v->isObject()) throw JsonTypeError(QStringLiteral("stored post data is no JSON map"));
      state.postData = AiVideoImagePostData::fromJson(v->toObject());
    } catch (const std::exception& e) {
      log("AiVideoImageCreate logic _restorelastData error ", e.what());
    }
    state.postData.images.clear();
  }
  state.postData.from = state.moduleInfo ? state.moduleInfo->from : QString();
  log("AiVideoImageCreate logic _restorelastData ", state.postData.toText());
}

void AiVideoImage2VideoLogic::savePostData() {
  AiVideoImagePostData kept = state.postData;
  kept.images.clear();
  prefs().setText(kPostDataKey, kept.toText());
}

void AiVideoImage2VideoLogic::bgmSelect(const BgmOptionPtr& item) {
  if (!item) return;
  state.bgm.forceSet(item);
  state.postData.bgm_id = item->bgm_id;
  state.postData.bgm_volumex = item->bgm_volumex;
  savePostData();
}

void AiVideoImage2VideoLogic::switchTimeSelect(int seconds) {
  state.switchTime.set(seconds);
  state.postData.switch_time = QString::number(seconds);
  savePostData();
}

void AiVideoImage2VideoLogic::togglePainting(const PaintWorksInfoPtr& painting) {
  state.selectedPaintings.mutate([&](QList<PaintWorksInfoPtr>& picked) {
    if (!picked.removeOne(painting)) picked.append(painting);
  });
}

Task<> AiVideoImage2VideoLogic::fetchConfig() {
  auto self = guard();
  try {
    const QJsonObject body{{QStringLiteral("from"), state.moduleInfo ? state.moduleInfo->from : QString()}};
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetImage2Video/config"), body);
    if (isClosed()) co_return;
    if (r.success)
      applyConfig(r.data);
    else
      log(kI2vFetchError, r.code, " ", r.message);
  } catch (const std::exception& e) {
    log(kI2vFetchError, e.what());
  }
  update();
}

void AiVideoImage2VideoLogic::applyConfig(const QJsonValue& data) {
  if (!data.isObject()) {
    log(kI2vFetchError, "data is no map: ", data);
    return;
  }
  const QJsonObject d = data.toObject();
  applyBgmConfig(d.value(QStringLiteral("bgm_config")));
  applySwitchTimeConfig(d.value(QStringLiteral("switch_time_config")));
}

void AiVideoImage2VideoLogic::applyBgmConfig(const QJsonValue& v) {
  if (!v.isArray()) return;
  try {
    QList<BgmOptionPtr> options;
    BgmOptionPtr matched;
    for (const QJsonValue& item : v.toArray()) {
      if (!item.isObject()) throw JsonTypeError(QStringLiteral("music option is no map"));
      auto option = std::make_shared<BgmOption>(BgmOption::fromJson(item.toObject()));
      if (!option->bgm_id.isEmpty() && option->bgm_id == state.postData.bgm_id) matched = option;
      options.append(option);
    }
    state.bgmOptions = options;
    if (matched) bgmSelect(matched);
  } catch (const std::exception& e) {
    log("AiVideoImage2Video logic _updateDisplayBgm ", e.what());
  }
}

void AiVideoImage2VideoLogic::applySwitchTimeConfig(const QJsonValue& v) {
  if (!v.isArray()) return;
  try {
    QList<int> options;
    int chosen = kI2vDefaultSwitch;
    for (const QJsonValue& item : v.toArray()) {
      const int seconds = wholeSeconds(item);
      if (QString::number(seconds) == state.postData.switch_time) chosen = seconds;
      options.append(seconds);
    }
    state.switchOptions = options;
    switchTimeSelect(chosen);
  } catch (const std::exception& e) {
    log("AiVideoImage2Video logic _updateSwitchTime ", e.what());
  }
}

Task<PaintWorksPage> AiVideoImage2VideoLogic::fetchPaintWorks() {
  auto self = guard();
  PaintWorksPage page;
  try {
    const QJsonObject body{{QStringLiteral("page"), QString::number(state.paintingsPage)}};
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/draw/works"), body);
    state.paintingsLoading = false;
    if (!r.success) {
      log(kI2vFetchError, r.code, " ", r.message);
      co_return page;
    }
    page.answered = true;
    ++state.paintingsPage;
    const QJsonArray list = r.data.toObject().value(QStringLiteral("list")).toArray();
    page.entries = list.size();
    // A tile per painting in the strip: one answer adds a bounded number.
    const int shown = shownEntries(list.size(), kMaxPaintingsPerAnswer, "Image2VideoPaintings");
    for (int i = 0; i < shown; ++i) {
      const QJsonValue item = list.at(i);
      if (!item.isObject()) throw JsonTypeError(QStringLiteral("painting is no map"));
      auto work = std::make_shared<PaintWorksInfo>(PaintWorksInfo::fromJson(item.toObject()));
      if (work->works_status == QLatin1String("2")) page.works.append(work);
    }
  } catch (const std::exception& e) {
    // The finished paintings read before the fault stay.
    log(kI2vFetchError, e.what());
  }
  co_return page;
}

Task<> AiVideoImage2VideoLogic::loadFirstPaintings() {
  auto self = guard();
  // The strip loads no page of its own before the first is in.
  state.paintingsRefresh->beginLoad();
  PaintWorksPage page = co_await fetchPaintWorks();
  // A first page of unfinished paintings only would leave nothing to pull at.
  for (int skipped = 0; !isClosed() && page.answered && page.works.isEmpty() && page.entries > 0 &&
                        skipped < kMaxSkippedPages;
       ++skipped)
    page = co_await fetchPaintWorks();
  if (isClosed()) co_return;
  state.paintings = page.works;
  state.paintingsRefresh->finishLoad(page.answered && page.entries == 0);
  update();
}

Task<> AiVideoImage2VideoLogic::loadMorePaintWorks() {
  auto self = guard();
  auto hold = loadingMore_.tryStart();
  if (!hold) co_return;  // the running load ends the footer
  const PaintWorksPage page = co_await fetchPaintWorks();
  if (isClosed()) co_return;
  appendPaintWorks(page);
}

void AiVideoImage2VideoLogic::appendPaintWorks(const PaintWorksPage& page) {
  // The page rebuilds at once: the new paintings go in first, or their tiles wait for the next rebuild.
  if (!page.works.isEmpty()) state.paintings.append(page.works);
  update();
  if (page.answered)
    state.paintingsRefresh->finishLoad(page.entries == 0);
  else
    state.paintingsRefresh->failLoad();
}

Task<> AiVideoImage2VideoLogic::submit() {
  auto self = guard();
  AiVideoImagePostData& post = state.postData;
  post.images.clear();
  for (const PaintWorksInfoPtr& p : state.selectedPaintings.get())
    if (p && !p->works_url.isEmpty())
      post.images.append({{QStringLiteral("works_id"), p->works_id}, {QStringLiteral("works_url"), p->works_url}});
  if (post.images.isEmpty()) {
    showToast(tr_("aivideo_create_title_image_select_empty"));
    co_return;
  }
  if (post.images.size() < 2) {
    showToast(tr_("aivideo_create_title_image_select_limit"));
    co_return;
  }
  if (post.bgm_id.isEmpty()) {
    showToast(tr_("aivideo_create_empty_bgm"));
    co_return;
  }
  ActionGuard::Hold hold = submitting_.tryStart();
  if (!hold) co_return;
  log("AiVideoImage2Video logic Submit ", post.toText());
  showLoading();
  savePostData();
  try {
    QJsonObject body = post.toJson();
    body.insert(QStringLiteral("images"), post.imagesText());
    log("AiVideoImage2Video logic Submit2 ", json::compactText(body));
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetImage2Video/submit"), body);
    hideLoading();
    if (!r.success) {
      showToast(r.message);
      co_return;
    }
    log("AiVideoImageCreate logic resp.data: ", r.data);
    if (!r.data.isObject() || !r.data.toObject().contains(QStringLiteral("works_id"))) co_return;
    VideoWorksInfo work;
    work.works_id = json::textLoose(r.data.toObject(), QStringLiteral("works_id"));
    work.status = QStringLiteral("0");
    closeAllRoutes({QStringLiteral("/paintList")});
    jumpToMinePage(MineWorksTab::videos);
    RouteArgs args;
    args.insert(QStringLiteral("artinfo"), QVariant::fromValue(work));
    args.insert(QStringLiteral("module_info"), state.moduleInfo ? QVariant::fromValue(*state.moduleInfo) : QVariant());
    args.insert(QStringLiteral("from"), QStringLiteral("create"));
    if (Router* router = installedRouter()) router->toNamed(QStringLiteral("/aiVideoDetail"), args);
  } catch (const std::exception& e) {
    hideLoading();
    log("AiVideoImage2Video logic submitData error ", e.what());
  }
}

void AiVideoImage2VideoLogic::onInit() {
  try {
    state.moduleInfo = routeArg<ModuleInfo>(QStringLiteral("module_info"));
  } catch (const std::exception& e) {
    log("AiVideoImage2Video logic module ", e.what());
  }
  log("AiVideoImage2Video logic module ",
      state.moduleInfo ? json::compactText(state.moduleInfo->toJson()) : QStringLiteral("null"));
  if (!state.moduleInfo) {
    abortStart();
    return;
  }
  Logic::onInit();
}

void AiVideoImage2VideoLogic::onReady() {
  restoreLastData();
  fetchConfig();
  loadFirstPaintings();
  credits_->check(QStringLiteral("image2video_credits"), state.moduleInfo ? state.moduleInfo->type : QString());
}
