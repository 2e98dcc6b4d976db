#pragma once
// A picture the user picked for a creation: its local file, its pixel size and, once
// uploaded, its address.

#include <QtCore/QJsonObject>
#include <QtCore/QString>

struct PickedImage {
  QString image;  // the uploaded address; "" until uploaded
  int image_width = 0;
  int image_height = 0;
  QString path;   // the local file
  bool fromRenewData = false;  // made from renew data: its address is known before its file
  bool downloading = false;  // a renew data's picture is being fetched
  bool uploading = false;
  bool expired = false;
  QString message;
  double progress = 0;  // upload progress 0..1

  // {image, image_width, image_height, path}; reading turns any number into an integer and
  // takes missing or null texts as "".
  QJsonObject toJson() const;
  // Empties the address and the file and sets both sizes to 0 (an upload that failed its
  // checks, a picture removed).
  void clear();
  static PickedImage fromJson(const QJsonObject& o);
  bool operator==(const PickedImage&) const = default;
};
