/*
 * Loads a tool's form, keeps one value per fillable field and turns those values into the
 * arguments of the answer page. The route arguments come first, since the form request needs the
 * tool's id; the reply then fills the form items, the values and the submit flag before the page
 * is told to rebuild. The page's controls work on the same values, and after each change the flag
 * is computed again from all of them. Submitting reads the values afresh and holds a guard until
 * the answer page closes.
 */
#include "app/features/tools/ai_writer_entry_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <cmath>
#include <exception>

#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/list_bound.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/shell/app_logic.h"
#include "app/state/paint_detail_state.h"
#include "app/widgets/forms/create_button.h"

AiWriterEntryLogic::AiWriterEntryLogic() { state.watermark = readPaintSaveWatermark(); }

void AiWriterEntryLogic::onInit() {
  try {
    // The tool is read before the stored answer: if reading the second one throws, the tool is
    // already set and the form still opens, just without old values.
    state.tool_info = routeArg<ToolInfo>(QStringLiteral("tool_info"));
    state.page_info = routeArg<ToolHistoryItem>(QStringLiteral("page_info"));
    log("ToolsEntryLogic logic history ",
        state.page_info ? json::compactText(state.page_info->toJson()) : QStringLiteral("null"));
  } catch (const std::exception& e) {
    log("ToolsEntryLogic error ", e.what());
  }
  // fetchData() dereferences tool_info unchecked, so a start without a tool has to end here.
  if (!state.tool_info) {
    abortStart();
    return;
  }
  state.fields.clear();
  fetchData();
  Logic::onInit();
}

Task<> AiWriterEntryLogic::fetchData() {
  auto self = guard();
  const QString path = QStringLiteral("/toolCollection/info");
  const QJsonObject body{{QStringLiteral("tool_id"), state.tool_info->tool_id}};
  const ApiResult r = co_await DioApi::instance()->request(path, body);
  applyForm(r);
}

void AiWriterEntryLogic::applyForm(const ApiResult& r) {
  try {
    // A failed reply takes the same path as a malformed one: it is logged, and the code after the
    // catch still runs with the items held so far.
    if (!r.success || !r.data.isObject()) throw std::runtime_error(r.message.toStdString());
    const QJsonObject data = r.data.toObject();
    state.fields.clear();
    QList<ToolFormItem> items;
    // Stored values are used only when they belong to this tool; the answers of another tool are
    // not matched against this form.
    const bool sameTool = state.page_info && state.page_info->tool_id == state.tool_info->tool_id;
    const QJsonArray list = json::array(data, QStringLiteral("list"));
    // The page builds a view per field: the form is its first part, the part a user can fill.
    const int kept = shownEntries(list.size(), kMaxFormItems, "AiWriterEntryPage");
    for (int i = 0; i < kept; ++i) {
      ToolFormItem item = ToolFormItem::fromJson(list[i].toObject());
      log("AiWriterEntry logic fetchData ", item.item_id);
      // The stored value replaces the item's default, so the filling step below needs no second
      // source. If an id is stored twice, the later entry wins.
      if (sameTool) {
        for (const auto& e : state.page_info->form_info)
          if (e.value(QStringLiteral("item_id")) == item.item_id && e.contains(QStringLiteral("value")))
            item.default_value = e.value(QStringLiteral("value"));
      }
      items.append(item);
    }
    state.formItems = items;
    const QJsonValue tool = data.value(QStringLiteral("tool"));
    if (tool.isObject()) state.title = json::textLoose(tool.toObject(), QStringLiteral("title"));
    // Emptied first, so that a reply without a module doesn't leave an earlier one to be
    // submitted.
    state.module_info.reset();
    if (data.value(QStringLiteral("tweet_module")).isObject())
      state.module_info = ModuleInfo::fromJson(data.value(QStringLiteral("tweet_module")).toObject());
  } catch (const std::exception& e) {
    log("AiWriterEntry logic fetchData error ", e.what());
  }
  // Every shown field starts at its default; submit follows from those values.
  for (const ToolFormItem& item : state.formItems) {
    const bool text = item.type == QLatin1String("input") || item.type == QLatin1String("text");
    const bool choice = item.type == QLatin1String("radio") || item.type == QLatin1String("select");
    // Other types get no value entry. If they did, it would stay empty and block the submit, as
    // the page builds no control for them.
    if (!text && !choice) continue;
    WriterFieldValue& f = field(item.item_id, text);
    // Only an empty value takes the default. Text is cut to the field's limit, while a choice
    // stays whole because it has to equal one of the option values.
    if (f.value->get().isEmpty()) f.value->set(text ? item.default_value.left(item.maxLength()) : item.default_value);
  }
  // Also set after a failed load: it says that the answer came, not that there are fields.
  state.formLoaded = true;
  checkSubmitEnabled();
  update();
}

// The reference points into state.fields, and a later call that appends may move the entries. Use
// it before asking for another field, or copy its `value` handle as the page does.
WriterFieldValue& AiWriterEntryLogic::field(const QString& itemId, bool isText) {
  for (WriterFieldValue& f : state.fields)
    if (f.item_id == itemId) return f;
  state.fields.append(WriterFieldValue{itemId, isText});
  return state.fields.last();
}

// An empty array means "can't be sent" in both cases: no fields at all, or one field still empty.
// With values "a" and "" the result is [], not the first entry alone.
QJsonArray AiWriterEntryLogic::collectFormValues() const {
  QJsonArray list;
  for (const WriterFieldValue& f : state.fields) {
    const QString value = f.value->get();
    log(f.isText ? "AiWriterEntry logic post input " : "AiWriterEntry logic post radio ", f.item_id, " ", value);
    if (value.isEmpty()) return QJsonArray();
    list.append(QJsonObject{{QStringLiteral("item_id"), f.item_id}, {QStringLiteral("value"), value}});
  }
  return list;
}

void AiWriterEntryLogic::checkSubmitEnabled() { state.submitEnabled.set(!collectFormValues().isEmpty()); }

void AiWriterEntryLogic::clearField(const QString& itemId) {
  for (ToolFormItem& item : state.formItems)
    if (item.item_id == itemId) item.default_value.clear();
  field(itemId, true).value->set(QString());
  checkSubmitEnabled();
}

// The route's title serves until the reply brings one, so the bar has a text from the first frame.
QString AiWriterEntryLogic::shownTitle() const {
  if (!state.title.isEmpty()) return state.title;
  return state.tool_info ? state.tool_info->title : QString();
}

// The flag and the guard are checked before the consent question, so a second press can't open a
// second question. Each early return drops the hold and leaves the form ready for another press.
Task<> AiWriterEntryLogic::submit() {
  auto self = guard();
  if (!state.submitEnabled.get()) co_return;
  auto hold = submitting_.tryStart();
  if (!hold) co_return;
  auto app = AppLogic::ensureRegistered();
  const bool agreed = co_await ensureAiPrivacyConsent(app->state.isAudit);
  if (!agreed) co_return;
  if (!state.tool_info) co_return;
  // Collected after the consent answer, so the values sent are those held at that moment.
  const QJsonArray values = collectFormValues();
  ToolHistoryItem record;
  record.tool_id = state.tool_info->tool_id;
  record.title = shownTitle();
  // Pairs each value with its form item to add the name and, for a choice, the label of the picked
  // option. `values` carries only ids and values, and goes along separately as "form".
  for (const ToolFormItem& item : state.formItems)
    for (const QJsonValue& v : values) {
      if (v.toObject().value(QStringLiteral("item_id")).toString() != item.item_id) continue;
      const QString value = v.toObject().value(QStringLiteral("value")).toString();
      ToolHistoryItem::FormEntry entry{
          {QStringLiteral("item_id"), item.item_id}, {QStringLiteral("name"), item.name}, {QStringLiteral("value"), value}};
      for (const auto& [label, optionValue] : item.options)
        if (optionValue == value) entry.insert(QStringLiteral("label"), label);
      record.form_info.append(entry);
    }
  // The flag is the inverse of the watermark setting: watermark on gives 0, off gives 1.
  RouteArgs args{{QStringLiteral("page_info"), QVariant::fromValue(record)},
                 {QStringLiteral("form"), QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact))},
                 {QStringLiteral("image_original"), state.watermark ? 0 : 1}};
  if (state.module_info) args.insert(QStringLiteral("module_info"), QVariant::fromValue(*state.module_info));
  // Held while the answer page is open: its stream is this submission's.
  co_await router().toNamed(QStringLiteral("/toolGenerate"), args);
}

// Six chips with five gaps fill a wide row, four with three gaps a narrow one, where sideWidths is
// ignored. Were su() to leave sizes unchanged, a narrow window of 750 gives (750 - 80 - 30) / 4 =
// 160. Rounding down keeps the row from growing wider than its space, and 1 is the least width for
// very small windows.
int AiWriterEntryLogic::chipWidth(double windowWidth, bool wideLayout, double sideWidths) {
  if (wideLayout) {
    const int w = int(std::floor((windowWidth - sideWidths - 2 * su(kSideInset) - 5 * su(kChipGap)) / 6));
    log("_buildRadio width ", w);
    return std::max(1, w);
  }
  return std::max(1, int(std::floor((windowWidth - 2 * su(kSideInset) - 3 * su(kChipGap)) / 4)));
}
