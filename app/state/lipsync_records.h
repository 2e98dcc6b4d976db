#pragma once
// The records of the lip-sync and dance screens that other features read: the templates of
// both catalogues and the bodies of their submissions (also their renew data).
//
// Submission bodies take a missing or null key as ""; a present value that is not text raises
// JsonTypeError, which the reader's caller catches and logs.

#include <QtCore/QJsonObject>
#include <QtCore/QMetaType>
#include <QtCore/QString>

// The six texts a lip-sync and a dance template share, with their one reader and writer.
// width and height are decimal numbers written as text: "0" in a record made empty (a caller
// that knows only the id), "" when an answer leaves them out.
struct VideoTemplateTexts {
  QString template_id;
  QString title;
  QString cover_url;
  QString video_url;
  QString width = QStringLiteral("0");
  QString height = QStringLiteral("0");

  // The six keys in order.
  QJsonObject toJson() const;
  bool operator==(const VideoTemplateTexts&) const = default;

 protected:
  // Every key must be text or absent (JsonTypeError otherwise); absent gives "".
  void readTexts(const QJsonObject& o);
};

// One template of the back end's lip-sync catalogue ("demo_info" of "/aiVideoLipSyncCreate").
struct LipSyncTemplate : VideoTemplateTexts {
  static LipSyncTemplate fromJson(const QJsonObject& o);
  bool operator==(const LipSyncTemplate&) const = default;
};

// One template of the dance show.
struct DanceTemplate : VideoTemplateTexts {
  QString heroTag;  // "show-template-" + template_id once a grid page built it

  static DanceTemplate fromJson(const QJsonObject& o);
  // The record of a template page item, with its card's hero tag.
  static DanceTemplate fromPageItem(const QJsonObject& o);
  bool operator==(const DanceTemplate&) const = default;
};

// The body of "/tweetLipsSync/submit" from a template, and a lip-sync work's renew data:
// video_url (empty: the template gives the video), image_url, template_id, from.
struct LipSyncSubmit {
  QString video_url;
  QString image_url;
  QString template_id;
  QString from;

  static LipSyncSubmit fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const LipSyncSubmit&) const = default;
};

// The body of "/tweetLipsSync/submit" with the user's own video and picture; also the renew
// data of the custom page, which ignores a template_id it carries.
struct CustomLipSyncSubmit {
  QString video_url;
  QString image_url;
  QString from;

  static CustomLipSyncSubmit fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const CustomLipSyncSubmit&) const = default;
};

// The body of "/tweetVideoDance/submitVideoDancePro" and its renew data; sizes are
// "width,height" in pixels.
struct CustomDanceSubmit {
  QString type;
  QString video_url;
  QString video_size;
  QString image_url;
  QString image_size;

  static CustomDanceSubmit fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const CustomDanceSubmit&) const = default;
};

// The body of "/tweetVideoDance/submitVideoDance".
struct DanceTemplateSubmit {
  QString type;
  QString template_id;
  QString image_url;
  QString image_size;

  static DanceTemplateSubmit fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const DanceTemplateSubmit&) const = default;
};

Q_DECLARE_METATYPE(LipSyncTemplate)
Q_DECLARE_METATYPE(LipSyncSubmit)
