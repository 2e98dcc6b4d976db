/*
 * Holds the text-to-image form's choices and turns them into a submit request. Configuration data
 * goes through the base form first, then fills the style groups and their tab controller. Picking
 * a style, moving the tabs and restoring an earlier request all write to the same post data, from
 * which checkCanSubmit() works out whether the form is complete. Restoring looks its ids up in the
 * loaded sizes, models and groups, so it can select only what is already there.
 */
#include "app/features/painting/paint_text2image_logic.h"

#include <QtCore/QJsonArray>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"

namespace {

const char kText2ImagePrefix[] = "文生图";

bool isStyleModel(const QString& model) { return model == QLatin1String(kStyleModel); }

}  // namespace

AiPaintText2ImageLogic::AiPaintText2ImageLogic(std::shared_ptr<AppLogic> app)
    : PaintFormLogic(QString::fromUtf8(kText2ImagePrefix), QStringLiteral("/draw/text2imageConfig"),
                     std::move(app)) {}

void AiPaintText2ImageLogic::onInit() {
  log("文生图 module ",
      state.moduleInfo ? QJsonValue(state.moduleInfo->toJson()) : QJsonValue(QJsonValue::Null));
  // The state gets a tab controller before the base initialisation runs; applyStyles() later
  // replaces it with one sized to the loaded groups.
  state.styleTabs = std::make_shared<TabController>(int(state.styleGroups.size()));
  Logic::onInit();
}

void AiPaintText2ImageLogic::applyConfig(const QJsonObject& data) {
  PaintFormLogic::applyConfig(data);
  applyStyles(data);
}

void AiPaintText2ImageLogic::applyStyles(const QJsonObject& data) {
  const QJsonValue config = data.value(QStringLiteral("style_config"));
  // Without an array here, the present groups, tabs and selection stay as they are.
  if (!config.isArray()) return;
  try {
    state.styleGroups.clear();
    state.stylesByGroup.clear();
    bool first = true;
    for (const QJsonValue& entry : config.toArray()) {
      const QJsonObject group = entry.toObject();
      const QJsonValue name = group.value(QStringLiteral("name"));
      const QJsonValue list = group.value(QStringLiteral("list"));
      if (!name.isString() || !list.isArray()) continue;
      const QList<PaintStyle> styles = readPaintRecords<PaintStyle>(list.toArray());
      state.styleGroups.append(name.toString());
      // A later group of the same name replaces the earlier one's styles.
      state.stylesByGroup.insert(name.toString(), styles);
      // Entries skipped above do not clear this flag, so the default style comes from the first
      // usable group, which may not be the first array entry.
      if (first) {
        first = false;
        if (styles.isEmpty()) throw JsonTypeError(QStringLiteral("the first style group has no styles"));
        state.selectedGroup = name.toString();
        selectStyle(styles.first());
      }
    }
    // The old controller's listener is dropped before the same lifetime is used for the new one.
    tabLifetime_.release();
    state.styleTabs = std::make_shared<TabController>(int(state.styleGroups.size()));
    // A strong pointer captured by the controller's own listener would form a cycle and keep it
    // alive. The comparison inside also ignores a controller that has since been replaced.
    std::weak_ptr<TabController> tabs = state.styleTabs;
    state.styleTabs->addListener(tabLifetime_, [this, tabs] {
      if (auto t = tabs.lock(); t && t == state.styleTabs) onStyleTabChanged();
    });
  } catch (const std::exception& e) {
    log("文生图 _updateDisplayStyle ", QString::fromUtf8(e.what()));
  }
}

void AiPaintText2ImageLogic::onStyleTabChanged() {
  const int index = state.styleTabs->index();
  if (index < 0 || index >= state.styleGroups.size()) return;
  const QString group = state.styleGroups.at(index);
  // At rest on the group already selected, the chosen style is kept. On another group, or while
  // the tabs are moving, the group's first style replaces it.
  if (group != state.selectedGroup || !state.styleTabs->isAtRest()) {
    state.selectedGroup = group;
    const QList<PaintStyle> styles = state.stylesByGroup.value(group);
    // A group without styles leaves no style chosen.
    selectStyle(styles.isEmpty() ? PaintStyle() : styles.first());
  }
  // This matters when the branch above was skipped; otherwise selectStyle() has already sent an
  // update through checkCanSubmit().
  if (state.styleTabs->isAtRest()) update();
}

QList<PaintStyle> AiPaintText2ImageLogic::shownStyles() const {
  return state.stylesByGroup.value(state.selectedGroup);
}

void AiPaintText2ImageLogic::onModelSelected(const PaintModel& model) {
  state.styleShown = isStyleModel(model.model);
}

void AiPaintText2ImageLogic::selectStyle(const PaintStyle& style) {
  state.selectedStyle.set(style);
  // The id must be stored before the check, which reads it from the post data and not from the
  // selected style.
  state.postData.style_id = style.style_id;
  checkCanSubmit();
}

bool AiPaintText2ImageLogic::checkCanSubmit() {
  const PaintText2ImagePostData& p = state.postData;
  bool ok = true;
  // The size is required even when the configuration offered none.
  if (p.prompt.isEmpty() || p.size_id.isEmpty() || p.model.isEmpty()) ok = false;
  // With a prompt, a size and the style model but no style, the result is false; the same data
  // with another model passes.
  if (isStyleModel(p.model) && p.style_id.isEmpty()) ok = false;
  state.canSubmit.set(ok);
  update();
  return ok;
}

void AiPaintText2ImageLogic::applyRenewData(const PaintText2ImagePostData& data) {
  state.renewData = data;
  renewData();
}

void AiPaintText2ImageLogic::applyRenewMap(const QJsonObject& map) {
  try {
    // fromJson() runs before anything is assigned, so a map it rejects leaves the form untouched.
    applyRenewData(PaintText2ImagePostData::fromJson(map));
  } catch (const std::exception& e) {
    log(kText2ImagePrefix, " renewData error ", QString::fromUtf8(e.what()));
  }
}

void AiPaintText2ImageLogic::renewData() {
  if (!state.renewData) return;
  const PaintText2ImagePostData renew = *state.renewData;
  log("文生图 logic renewData ", renew.toJson());
  // The whole record goes in first, so a size or model that is no longer offered keeps its renewed
  // id even though no loop below selects it.
  state.postData = renew;
  setPromptText(renew.prompt);
  for (const PaintSize& size : state.sizes) {
    if (size.size_id != renew.size_id) continue;
    log("文生图 update size ", size.toJson());
    selectSize(size);
    break;
  }
  for (const PaintModel& model : state.models) {
    if (model.model != renew.model) continue;
    log("文生图 update model ", model.toJson());
    selectModel(model);
    break;
  }
  // Only the shown selection is cleared here, because selectStyle() would also overwrite the
  // renewed style_id.
  state.selectedStyle.set(PaintStyle());
  for (int g = 0; g < state.styleGroups.size(); ++g) {
    const QString& name = state.styleGroups.at(g);
    if (!state.stylesByGroup.contains(name)) break;
    const QList<PaintStyle> styles = state.stylesByGroup.value(name);
    for (const PaintStyle& style : styles) {
      if (style.style_id != renew.style_id) continue;
      // The tab listener must not pick the group's first style over the renewed one.
      state.selectedGroup = name;
      if (state.styleTabs && g < state.styleTabs->length()) state.styleTabs->setIndex(g);
      log("文生图 update style ", g, " ", style.toJson());
      state.selectedStyle.set(style);
      state.postData.style_id = style.style_id;
      checkCanSubmit();
      return;
    }
  }
  // No longer offered: nothing selected, the renew's style_id stays in the post data.
  checkCanSubmit();
}

Task<> AiPaintText2ImageLogic::submit() {
  auto self = guard();
  // A second call during a running submit gets no hold and returns. The hold moves into
  // handleSubmitAnswer(), so it also covers the handling of the answer.
  auto hold = submitting_.tryStart();
  if (!hold) co_return;
  // A style picked earlier for the style model must not be sent with another model. Only the post
  // data is cleared; the selected style in the state remains.
  if (!isStyleModel(state.postData.model)) state.postData.style_id.clear();
  log("文生图 Submit PostData Start: ", state.postData.toJson());
  showSubmitBusy();
  const QJsonObject body = state.postData.toJson();
  ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/draw/text2imageSubmit"), body);
  hideSubmitBusy();
  if (answer.code == -1) log("文生图 submitData error ", answer.message);
  co_await handleSubmitAnswer(std::move(answer), std::move(hold));
}
