#pragma once
// State of the create tab: the banners of "/tweet/fixed" and the flat list of section
// headers and card rows built from "/tweet/displayed". Texts read as "" when absent; a JSON
// value that is not a text raises JsonTypeError, which ends the reading of that answer.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <memory>
#include <optional>
#include <variant>

#include "app/core/json.h"

class RefreshController;

struct BannerItem {
  QString banner_id;
  QString banner_url;
  QString type;
  QString page;  // overrides `type` when not empty

  static BannerItem fromJson(const QJsonObject& o) {
    return {json::text(o, QStringLiteral("banner_id")), json::text(o, QStringLiteral("banner_url")),
            json::text(o, QStringLiteral("type")), json::text(o, QStringLiteral("page"))};
  }
  QJsonObject toJson() const {
    return {{"banner_id", banner_id}, {"banner_url", banner_url}, {"type", type}, {"page", page}};
  }
  bool operator==(const BannerItem&) const = default;
};

// A section header.
struct DisplayClass {
  QString class_id;
  QString title;
  QString sub_title;

  static DisplayClass fromJson(const QJsonObject& o) {
    return {json::text(o, QStringLiteral("class_id")), json::text(o, QStringLiteral("title")),
            json::text(o, QStringLiteral("sub_title"))};
  }
  QJsonObject toJson() const {
    return {{"class_id", class_id}, {"title", title}, {"sub_title", sub_title}};
  }
  bool operator==(const DisplayClass&) const = default;
};

// A card.
struct DisplayItem {
  static constexpr const char* kWide = "1";
  static constexpr const char* kNarrow = "2";

  QString display_id;
  QString title;
  QString sub_title;
  QString image_url;
  QString bg_color;       // comma-separated "#RRGGBB" / "#AARRGGBB"
  QString display_style;  // "1" wide, "2" narrow, anything else drawn wide
  QString type;
  QString page;  // overrides `type` when not empty
  QList<QColor> bgColors;  // parsed from bg_color by the create home

  bool isNarrow() const { return display_style == QLatin1String(kNarrow); }
  bool isWideStyle() const { return display_style == QLatin1String(kWide); }

  static DisplayItem fromJson(const QJsonObject& o) {
    DisplayItem d;
    d.display_id = json::text(o, QStringLiteral("display_id"));
    d.title = json::text(o, QStringLiteral("title"));
    d.sub_title = json::text(o, QStringLiteral("sub_title"));
    d.image_url = json::text(o, QStringLiteral("image_url"));
    d.bg_color = json::text(o, QStringLiteral("bg_color"));
    d.display_style = json::text(o, QStringLiteral("display_style"));
    d.type = json::text(o, QStringLiteral("type"));
    d.page = json::text(o, QStringLiteral("page"));
    return d;
  }
  QJsonObject toJson() const {
    return {{"display_id", display_id}, {"title", title},       {"sub_title", sub_title},
            {"image_url", image_url},   {"bg_color", bg_color}, {"display_style", display_style},
            {"type", type},             {"page", page}};
  }
};

struct DisplayGroup {
  std::optional<DisplayClass> klass;  // the group's `class`; none without that key
  QList<DisplayItem> list;            // empty when absent

  static DisplayGroup fromJson(const QJsonObject& o) {
    DisplayGroup g;
    const QJsonValue klass = o.value(QStringLiteral("class"));
    if (!klass.isUndefined() && !klass.isNull())
      g.klass = DisplayClass::fromJson(json::object(o, QStringLiteral("class")));
    for (const QJsonValue& v : json::array(o, QStringLiteral("list")))
      g.list.append(DisplayItem::fromJson(v.toObject()));
    return g;
  }
};

// One entry under the banners: a section header or a row of cards.
using CreateHomeEntry = std::variant<DisplayClass, QList<DisplayItem>>;

struct CreateHomeState {
  // The pull-to-refresh list's controller (made by the controller, attached by the page).
  std::shared_ptr<RefreshController> refresher;
  QList<BannerItem> banners;
  QList<CreateHomeEntry> displayEntries;
  int rowWidth = 4;  // unit cards per row
};
