#pragma once
// A plugin whose channels exist but whose methods come later: every call answers
// "not implemented", the same answer an unregistered channel gives.

#include <QtCore/QObject>
#include <QtCore/QStringList>

namespace tavrin::plugins {

class StubPlugin : public QObject {
 public:
  explicit StubPlugin(QStringList channels, QObject* parent = nullptr);
  ~StubPlugin() override;

 private:
  QStringList channels_;
};

}  // namespace tavrin::plugins
