/*
 * Gives a plugin a QObject parent, which deletes it when destroyed: the registrar's view, or the
 * application object if there is no registrar or view.
 */
#include "common/attach.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QWidget>

namespace tavrin::plugins {

PluginRegistrar* registrarFrom(TavrinPluginRegistrarRef ref) {
  return ref ? PluginRegistrar::fromRef(ref) : nullptr;
}

void attachToView(QObject* plugin, PluginRegistrar* registrar) {
  QObject* owner = registrar ? static_cast<QObject*>(registrar->view()) : nullptr;
  plugin->setParent(owner ? owner : QCoreApplication::instance());
}

}  // namespace tavrin::plugins
