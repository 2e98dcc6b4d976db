#pragma once
// The lip-sync fixture with the real custom page in place of its stand-in and a stand-in
// "/paintList" under it, clips that ffmpeg makes from lavfi, a trim sheet that answers the
// whole clip at once, and the software encoder (no hardware attempt first).

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

#include "app/media/video_trim_controller.h"
#include "tests/lipsync_home/lipsync_home_fixture.h"

class CustomLipSyncPage;

class CustomLipSyncFixture : public LipSyncHomeFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  void addRoutes(RouteTable& table) override;

  // A clip of `seconds` at w x h, made once per name in the fixture's folder (outside the
  // app's temporary folder: the user's own file).
  QString userClip(const QString& name, double seconds, int width = 160, int height = 120);
  // Pushes the custom page with the module of `from` (and `renew` as renew data) and waits
  // until its cost check and configuration are in.
  CustomLipSyncPage* openCustom(const QString& from, const QVariant& renew = QVariant());
  // Picks `clip` with the add box and waits until the sequence ended.
  void addVideo(CustomLipSyncPage* page, const QString& clip);
  // Picks `picture` with the add box and waits until it is the picked picture (or refused).
  void addPicture(CustomLipSyncPage* page, const QString& picture);
  QStringList customFiles() const;
  QString customDir() const;

  int trims = 0;
  // The part the trim sheet answers, from the start.
  TrimDuration trimLength = std::chrono::seconds(6);
};
