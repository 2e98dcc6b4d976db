/*
 * Answers permission calls without asking the user, by matching the name and looking for a camera
 * or microphone. Checking one name and requesting several both go through permissionStatus, so
 * they agree. Devices are probed again on each such call, so plugging in a camera changes the next
 * answer.
 */
#include "permission_handler/permission_handler_plugin.h"

#include <QtCore/QVariant>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QMediaDevices>

#include "common/method_args.h"
#include "tavrin/channels.h"

namespace tavrin::plugins {

const QString PermissionHandlerPlugin::kChannel = QStringLiteral("permission_handler");

MediaDeviceProbe systemMediaDevices() {
  return {[] { return !QMediaDevices::videoInputs().isEmpty(); },
          [] { return !QMediaDevices::audioInputs().isEmpty(); }};
}

// Names must match exactly, including case. "audio" is granted without a probe, while "microphone"
// depends on a device.
QString permissionStatus(const QString& permission, const MediaDeviceProbe& devices) {
  static const QStringList alwaysGranted = {
      QStringLiteral("storage"), QStringLiteral("photos"),     QStringLiteral("videos"),
      QStringLiteral("audio"),   QStringLiteral("mediaLibrary"), QStringLiteral("manageExternalStorage")};
  const QString granted = QStringLiteral("granted"), denied = QStringLiteral("denied");
  if (alwaysGranted.contains(permission)) return granted;
  // An empty probe function counts as no device; it is tested first because calling it would
  // throw.
  if (permission == QLatin1String("camera"))
    return devices.hasCamera && devices.hasCamera() ? granted : denied;
  if (permission == QLatin1String("microphone"))
    return devices.hasMicrophone && devices.hasMicrophone() ? granted : denied;
  return denied;
}

PermissionHandlerPlugin::PermissionHandlerPlugin(MediaDeviceProbe devices, QObject* parent)
    : QObject(parent), devices_(std::move(devices)) {
  ChannelRegistry::instance().setMethodHandler(
      kChannel, [this](const QString& method, const QVariant& rawArgs, MethodResult result) {
        const QVariantMap args = argMap(rawArgs);
        if (method == QLatin1String("checkPermissionStatus")) {
          result(ChannelReply::success(permissionStatus(argString(args, QStringLiteral("permission")), devices_)));
        } else if (method == QLatin1String("requestPermissions")) {
          // Nothing to ask: the answer is the status.
          QVariantMap statuses;
          // Without a camera, ["camera", "storage"] gives camera denied and storage granted. A
          // repeated name ends as one entry, and a missing list gives an empty map.
          for (const QVariant& name : args.value(QStringLiteral("permissions")).toList())
            statuses.insert(name.toString(), permissionStatus(name.toString(), devices_));
          result(ChannelReply::success(statuses));
        } else if (method == QLatin1String("shouldShowRequestRationale")) {
          result(ChannelReply::success(false));
        } else if (method == QLatin1String("openAppSettings")) {
          result(ChannelReply::success(false));
        } else {
          result(ChannelReply::notImplemented());
        }
      });
}

PermissionHandlerPlugin::~PermissionHandlerPlugin() {
  // The handler uses `devices_` through `this`, so it must not stay registered after the plugin.
  ChannelRegistry::instance().setMethodHandler(kChannel, {});
}

}  // namespace tavrin::plugins
