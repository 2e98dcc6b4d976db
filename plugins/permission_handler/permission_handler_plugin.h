#pragma once
// Permission answers of the desktop, which asks the user for none: files and pictures are
// always granted; camera and microphone are granted when such a device exists (there is
// nothing to ask for, only something to use), otherwise denied; anything else is denied.
// Opening the app's settings page does nothing here and answers false.

#include <QtCore/QObject>
#include <functional>

namespace tavrin::plugins {

struct MediaDeviceProbe {
  std::function<bool()> hasCamera;
  std::function<bool()> hasMicrophone;
};

// QMediaDevices' video and audio inputs.
MediaDeviceProbe systemMediaDevices();

// "granted" or "denied" for a permission name ("camera", "microphone", "storage", "photos"...).
QString permissionStatus(const QString& permission, const MediaDeviceProbe& devices);

class PermissionHandlerPlugin : public QObject {
 public:
  static const QString kChannel;  // "permission_handler"
  explicit PermissionHandlerPlugin(MediaDeviceProbe devices = systemMediaDevices(),
                                   QObject* parent = nullptr);
  ~PermissionHandlerPlugin() override;

 private:
  MediaDeviceProbe devices_;
};

}  // namespace tavrin::plugins
