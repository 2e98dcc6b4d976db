/*
 * Exercises the file selector, share and record plugins in two ways: by method name through
 * ChannelRegistry, and through the app-side functions layered on them. A test first builds a
 * plugin as a local with its desktop parts replaced by lambdas, then calls the channel while that
 * local is alive. Replies arrive through callbacks, so helpers pump the event loop until one
 * lands. Pure functions such as nameFiltersFor and peakDbfs are checked directly with small
 * inputs.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtMultimedia/QAudioFormat>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/translations.h"
#include "app/media/audio_recorder.h"
#include "app/media/share.h"
#include "file_selector/file_selector_plugin.h"
#include "record/record_plugin.h"
#include "share/share_plugin.h"
#include "tavrin/channels.h"
#include "tests/media/media_test_support.h"

using namespace tavrin::plugins;
using tavrin::ChannelRegistry;
using tavrin::ChannelReply;

namespace {

// Turns the callback style of invoke into a return value by pumping events until the callback has
// filled the optional. An empty result means no reply came before the wait gave up, which differs
// from a reply that carries a null value or an error.
std::optional<ChannelReply> call(const QString& channel, const QString& method, const QVariant& args = {}) {
  std::optional<ChannelReply> reply;
  ChannelRegistry::instance().invoke(channel, method, args, [&](ChannelReply r) { reply = std::move(r); });
  pumpUntil([&] { return reply.has_value(); }, 5000);
  return reply;
}

// Finds the dialog by scanning the application's top-level widgets, because the plugin does not
// hand it out. The visibility check skips a dialog that was closed but still exists, which matters
// when one test opens two in a row. Returns null if none shows up in time.
QFileDialog* openDialog() {
  QFileDialog* found = nullptr;
  pumpUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) found = d;
    return found != nullptr;
  }, 5000);
  return found;
}

TEST(FileSelectorPlugin, AnswersWhatTheDialogChose) {
  std::vector<FileDialogRequest> requests;
  std::optional<QString> choice = "/home/u/a.png";
  // The fake dialog answers immediately and reads choice by reference, so changing choice between
  // calls changes what the next dialog returns.
  FileSelectorPlugin plugin([&](const FileDialogRequest& r, FileDialogDone done) {
    requests.push_back(r);
    done(choice);
  });
  auto opened = call("file_selector", "openFile", QVariantMap{{"type", "image"}, {"source", "camera"}});
  ASSERT_TRUE(opened && opened->ok);
  EXPECT_EQ(opened->value, "/home/u/a.png");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].mode, FileDialogRequest::Mode::Open);
  ASSERT_EQ(requests[0].nameFilters.size(), 1);
  EXPECT_TRUE(requests[0].nameFilters[0].contains("*.webp"));

  // An empty choice stands for a cancelled dialog. The channel must report that as success with a
  // null value, not as an error.
  choice.reset();
  auto saved = call("file_selector", "getSavePath", QVariantMap{{"suggestedName", "1.jpg"}});
  ASSERT_TRUE(saved && saved->ok);
  EXPECT_TRUE(saved->value.isNull()) << "cancelled";
  EXPECT_EQ(requests.back().mode, FileDialogRequest::Mode::Save);
  EXPECT_EQ(requests.back().suggestedName, "1.jpg");
  EXPECT_TRUE(requests.back().nameFilters.isEmpty()) << "save-as offers every file type";
  EXPECT_TRUE(call("file_selector", "getDirectoryPath")->isNotImplemented());

  // Extensions are accepted with or without the leading dot, so mp4 and .mov become *.mp4 and
  // *.mov. Entries that are not plain extensions, here one with a space and a bare star, are
  // dropped.
  EXPECT_EQ(nameFiltersFor("", {"mp4", ".mov", "a b", "*"}), QStringList{"Files (*.mp4 *.mov)"});
  EXPECT_TRUE(nameFiltersFor("spreadsheet", {}).isEmpty());
}

// Qt's own dialog, driven like a user: nothing waits on a person.
TEST(FileSelectorPlugin, RealDialogSavesAndCancels) {
  QTemporaryDir dir;
  QFile existing(dir.filePath("pick.jpg"));
  existing.open(QIODevice::WriteOnly);
  existing.close();
  // The non-native dialog is a QWidget, so openDialog can find it and the test can operate it.
  FileSelectorPlugin plugin(qtFileDialogs(nullptr, /*nativeDialog=*/false));

  std::optional<ChannelReply> reply;
  // Invoked directly rather than through call(), which would block waiting for a reply that cannot
  // come until this test accepts the dialog.
  ChannelRegistry::instance().invoke("file_selector", "getSavePath",
                                     QVariantMap{{"suggestedName", "1700000000000.png"}, {"initialDirectory", dir.path()}},
                                     [&](ChannelReply r) { reply = r; });
  QFileDialog* save = openDialog();
  ASSERT_TRUE(save);
  EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_FALSE(reply) << "the call waits for the user";
  // No file of this name exists in the folder, so accepting raises no overwrite question that
  // would block the test.
  save->selectFile(dir.filePath("1700000000000.png"));
  // QFileDialog declares accept() protected. Going through the public virtual in QDialog still
  // reaches the override.
  static_cast<QDialog*>(save)->accept();  // QFileDialog::accept, as its button does
  ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
  EXPECT_EQ(reply->value.toString(), dir.filePath("1700000000000.png"));

  // Cleared so that the next wait cannot be satisfied by the answer from the save dialog.
  reply.reset();
  ChannelRegistry::instance().invoke("file_selector", "openFile",
                                     QVariantMap{{"type", "image"}, {"initialDirectory", dir.path()}},
                                     [&](ChannelReply r) { reply = r; });
  QFileDialog* open = openDialog();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
  open->reject();
  ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
  EXPECT_TRUE(reply->ok);
  EXPECT_TRUE(reply->value.isNull());
}

TEST(SharePlugin, CopiesAndRevealsThenTheAppShowsCopied) {
  QStringList copied, revealed;
  // Recording lambdas take the place of the clipboard and the reveal action, so the lists show
  // exactly what was requested and in which order.
  SharePlugin plugin(ShareDesktop{[&](const QString& t) { copied << t; },
                                  [&](const QString& p) {
                                    revealed << p;
                                    return true;
                                  }});
  QTemporaryDir dir;
  QFile f(dir.filePath("poster.png"));
  f.open(QIODevice::WriteOnly);
  f.close();
  OverlayRecorder overlays;
  overlays.install();

  // Sharing a file copies its path as text and also reveals it. Sharing text only copies. Each
  // success adds one toast, hence two equal entries below.
  EXPECT_TRUE(waitFor(shareFile(LocalFile::own(dir.filePath("poster.png")), QRect(10, 20, 30, 40))));
  EXPECT_EQ(copied, QStringList{dir.filePath("poster.png")});
  EXPECT_EQ(revealed, QStringList{dir.filePath("poster.png")});
  EXPECT_TRUE(waitFor(shareText("https://example.com/share", QRect())));
  EXPECT_EQ(copied.last(), "https://example.com/share");
  EXPECT_EQ(overlays.toasts, (QStringList{tr_("global_action_success_copy"), tr_("global_action_success_copy")}));

  overlays.toasts.clear();
  // Neither a file that does not exist nor an empty text reaches the copy step: copied still holds
  // the two entries from the successful shares.
  EXPECT_FALSE(waitFor(shareFile(LocalFile::own(dir.filePath("gone.png")))));
  EXPECT_FALSE(waitFor(shareText("")));
  EXPECT_TRUE(overlays.toasts.isEmpty()) << "a failure stays silent";
  EXPECT_EQ(copied.size(), 2);
  // The hooks hold a pointer to the local overlays, so they are removed before it goes out of
  // scope.
  OverlayRecorder::uninstall();

  systemShareDesktop().copyText("复制的文字");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "复制的文字");
}

TEST(RecordPlugin, ClearErrorsWithoutAMicrophone) {
  RecordPlugin plugin(RecordDevices{[] { return false; }});
  EXPECT_EQ(call("record", "hasPermission")->value, false);
  auto started = call("record", "start", QVariantMap{{"path", "/tmp/x.wav"}, {"encoder", "wav"}});
  ASSERT_TRUE(started);
  EXPECT_FALSE(started->ok);
  EXPECT_EQ(started->errorCode, "no_microphone");
  EXPECT_FALSE(started->errorMessage.isEmpty());
  // Stopping while idle is not an error; the reply simply has no path.
  EXPECT_TRUE(call("record", "stop")->value.isNull()) << "nothing was recording";
  EXPECT_EQ(call("record", "isRecording")->value, false);
  const QVariantMap amplitude = call("record", "getAmplitude")->value.toMap();
  // The level reported while nothing records is the same -160 floor that peakDbfs gives for
  // silence.
  EXPECT_EQ(amplitude.value("current").toDouble(), -160);

  struct Row {
    const char* encoder;
    bool known;
  };
  for (Row row : {Row{"wav", true}, Row{"pcm16bits", true}, Row{"aacLc", true}, Row{"opus", true},
                  Row{"amrNb", false}, Row{"aacEld", false}, Row{"mp5", false}}) {
    EXPECT_EQ(encoderFormat(row.encoder).has_value(), row.known) << row.encoder;
    const bool supported = call("record", "isEncoderSupported", QVariantMap{{"encoder", row.encoder}})->value.toBool();
    // Only unknown names have a fixed answer. Recognising a format does not prove that this
    // machine can encode it, so known names are not asserted here.
    if (!row.known) {
      EXPECT_FALSE(supported) << row.encoder;
    }
  }
  EXPECT_TRUE(isEncoderSupported("wav")) << "the recording sheet records WAV";
}

TEST(RecordPlugin, AppSideRecorderWithoutAMicrophone) {
  RecordPlugin plugin(RecordDevices{[] { return false; }});
  FakeClock clock;
  Lifetime owner;
  std::vector<double> levels;
  {
    // The inner scope destroys the recorder before the owner is released, so the last part of the
    // test runs with both gone.
    AudioRecorder recorder;
    EXPECT_FALSE(waitFor(recorder.hasPermission()));
    EXPECT_TRUE(waitFor(recorder.isEncoderSupported("wav")));
    const ChannelResult started = waitFor(recorder.start(RecordConfig{}, "/tmp/take.wav"));
    EXPECT_FALSE(started.ok);
    EXPECT_EQ(started.error.code, "no_microphone");
    EXPECT_FALSE(waitFor(recorder.stop()));
    recorder.onAmplitude(owner, 300, [&](double current, double) { levels.push_back(current); });
    // With a period of 300, advancing 299 must yield nothing and 1 more must yield the first
    // level. The short pump gives a level sent too early the chance to show up.
    clock.advance(299);
    pumpFor(20);
    EXPECT_TRUE(levels.empty());
    clock.advance(1);
    // The tick only starts the query; the level itself arrives through the event loop, so it has
    // to be pumped for.
    ASSERT_TRUE(pumpUntil([&] { return !levels.empty(); }));
    EXPECT_EQ(levels[0], -160);
  }
  owner.release();
  // 600 covers two further periods, so a subscription still running would add to the single level
  // already recorded.
  clock.advance(600);
  pumpFor(20);
  EXPECT_EQ(levels.size(), 1u) << "nothing after the owner went";
}

TEST(RecordPlugin, StartChecksItsSettingsBeforeTheDevice) {
  // The probe claims a microphone, so the bad rows must fail on their own settings and not with
  // no_microphone.
  RecordPlugin plugin(RecordDevices{[] { return true; }});
  QTemporaryDir dir;
  struct Row {
    const char* name;
    QVariantMap args;
    QStringList codes;  // acceptable answers
  };
  const std::vector<Row> rows = {
      {"unknown encoder", {{"path", dir.filePath("a.amr")}, {"encoder", "amrNb"}}, {"unsupported_encoder"}},
      {"missing folder", {{"path", dir.filePath("no/a.wav")}, {"encoder", "wav"}}, {"bad_path"}},
      {"relative path", {{"path", "a.wav"}, {"encoder", "wav"}}, {"bad_path"}},
      // Without a sound device (CI) the recorder itself says so.
      {"valid", {{"path", dir.filePath("a.wav")}, {"encoder", "wav"}, {"sampleRate", 44100}, {"numChannels", 2}},
       {"", "no_microphone", "record_failed"}},
  };
  for (const Row& row : rows) {
    auto reply = call("record", "start", row.args);
    ASSERT_TRUE(reply) << row.name;
    // Success is mapped to an empty code, which is why the valid row lists an empty string among
    // its accepted answers.
    EXPECT_TRUE(row.codes.contains(reply->ok ? QString() : reply->errorCode)) << row.name << ": " << reply->errorCode.toStdString();
  }
  // The valid row may have started a real recording, so it is cancelled before dispose. Its reply
  // is not checked because on a machine without a device nothing was running.
  call("record", "cancel");
  EXPECT_TRUE(call("record", "dispose")->ok);

  // Packs samples as raw bytes, two per value. QByteArray copies them, so the result outlives the
  // initializer list.
  const auto int16 = [](std::initializer_list<qint16> v) {
    return QByteArray(reinterpret_cast<const char*>(std::data(v)), int(v.size() * 2));
  };
  EXPECT_NEAR(peakDbfs(int16({0, 32767, -100}), QAudioFormat::Int16), 0.0, 0.01);
  // The peak is the largest magnitude relative to full scale: 16384 / 32768 = 0.5, and 20 *
  // log10(0.5) is about -6.02.
  EXPECT_NEAR(peakDbfs(int16({16384, -3}), QAudioFormat::Int16), -6.02, 0.01);
  // A zero peak has no finite logarithm, so silence is reported as the -160 floor.
  EXPECT_EQ(peakDbfs(int16({0, 0}), QAudioFormat::Int16), -160);
  const float half[] = {0.5f, -0.25f};
  EXPECT_NEAR(peakDbfs(QByteArray(reinterpret_cast<const char*>(half), 8), QAudioFormat::Float), -6.02, 0.01);
  // Unsigned 8-bit samples are centred on 128, so four bytes of that value are silence, not half
  // scale.
  EXPECT_EQ(peakDbfs(QByteArray(4, char(128)), QAudioFormat::UInt8), -160);
}

}  // namespace
