#pragma once
// Readers the text-to-video controller and the storyboard modify controller share: a stored
// caption style, a caption change applied, a preset's number, and a configuration list part
// read into its options.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/features/storyboard/avtc_logic.h"
#include "app/state/storyboard_records.h"

namespace storyboard_config {

// Throws JsonTypeError when the text is no JSON map.
CaptionStyle captionFromText(const QString& text);
void applyEdit(CaptionStyle& s, const CaptionEdit& e);
// A decimal text; empty or malformed throws JsonTypeError.
double presetNumber(const QString& text);
// The caption change a font-style preset makes to the title or the subtitle; its numbers read
// by presetNumber.
CaptionEdit presetEdit(const FontStylePreset& p, bool title);
// The caption change choosing a font.
CaptionEdit fontEdit(const FontOption& f);

// The presets each caption takes from a configuration's font-style list (read into `into`):
// the one matching its stored style, which keeps that style's size and place, else the
// default. nullopt when the list is missing or not one (flag off; logged under `label`).
struct FontStylePick {
  FontStylePresetPtr title;
  FontStylePresetPtr subtitle;
};
std::optional<FontStylePick> readFontStyles(const std::optional<QJsonValue>& v, bool& flag,
                                            QList<FontStylePresetPtr>& into, const CaptionStyle& title,
                                            const CaptionStyle& subtitle, const char* label);

// The items of a list part, built in order; `match` marks the one to keep (the last that
// matches). nullopt when the value is missing or not a list (flag off; logged under `label`
// when one is given). An item that is no map throws.
template <class T>
std::optional<QList<std::shared_ptr<T>>> readOptions(const std::optional<QJsonValue>& v, bool& flag,
                                                     const std::function<bool(const T&)>& match,
                                                     std::shared_ptr<T>& matched, const char* label) {
  flag = false;
  if (!v) return std::nullopt;
  if (!v->isArray()) {
    if (label) log(label, "error not a list: ", *v);
    return std::nullopt;
  }
  flag = true;
  QList<std::shared_ptr<T>> items;
  for (const QJsonValue& item : v->toArray()) {
    if (!item.isObject()) throw JsonTypeError(QStringLiteral("list item is no map"));
    auto built = std::make_shared<T>(T::fromJson(item.toObject()));
    if (match && match(*built)) matched = built;
    items.append(built);
  }
  return items;
}

template <class T>
std::shared_ptr<T> firstDefault(const QList<std::shared_ptr<T>>& items) {
  for (const auto& i : items)
    if (i->is_default == QLatin1String("1")) return i;
  return nullptr;
}

}  // namespace storyboard_config
