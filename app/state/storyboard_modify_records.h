#pragma once
// Records of a finished storyboard's editing: its shots with their picture candidates, and
// the settings a new render is sent with.
//
// Reading: a missing or null key gives the default; a value of the wrong kind raises
// JsonTypeError for the caller to log.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <memory>
#include <optional>

// One picture candidate of a shot.
struct FootageRepaint {
  QString detail_id, repaint_id, painting_url, painting_status, painting_url_check, is_select, repaint_name;
  QString width = QStringLiteral("0");
  QString height = QStringLiteral("0");

  // Every absent key reads as "", width and height too.
  static FootageRepaint fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const FootageRepaint&) const = default;
};

// One shot of a storyboard.
struct Footage {
  QString detail_id, works_id, text, text_index, prompt, painting_url;
  QString status;     // kept by the shot page across reloads: "1" repainting, "2" done
  QString is_delete;  // "0" in use; anything else shows as deleted
  QString is_modify = QStringLiteral("0");
  QString width = QStringLiteral("0");
  QString height = QStringLiteral("0");
  QList<FootageRepaint> paint_list;
  std::optional<FootageRepaint> paint_selected = FootageRepaint();

  // A shot built empty: is_modify, width and height "0", an empty candidate selected.
  static Footage create() { return Footage(); }
  // Absent texts read "" (is_modify "0"); no paint_selected without its key.
  static Footage fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool deleted() const { return is_delete != QLatin1String("0"); }
  bool operator==(const Footage&) const = default;
};

using FootagePtr = std::shared_ptr<Footage>;
// The shot list is shared with the shot page: statuses written there are seen here.
using FootageList = std::shared_ptr<QList<FootagePtr>>;

// The settings of a new render: nine texts, the submit's body.
struct AiVideoModifyPostData {
  QString works_id, title, bgm_id, bgm_volumex, size_id, title_params, subtitle_params, type, from;

  static AiVideoModifyPostData fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  // The keys in field order.
  QString toText() const;
  bool operator==(const AiVideoModifyPostData&) const = default;
};

Q_DECLARE_METATYPE(FootagePtr)
Q_DECLARE_METATYPE(FootageList)
