/*
 * Checks the WAV header builder byte by byte, then drives the record plugin through the channel
 * registry with a device probe that reports no microphone. The plugin stays alive as a local while
 * the blocking helper sends calls to its channel.
 */
#include <gtest/gtest.h>

#include <QtCore/QtEndian>

#include "record/record_plugin.h"
#include "tests/plugins/plugin_test_support.h"

namespace {

using tavrin::plugins::RecordDevices;
using tavrin::plugins::RecordPlugin;
using tavrin::plugins::wavHeader;

// The read has no bounds check: at + 4 must lie within the array, which the size assertion in the
// header test ensures.
quint32 u32At(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 u16At(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

TEST(RecordPlugin, WavHeaderOfATake) {
  struct Case {
    int rate, channels;
    quint32 dataBytes;
  };
  // One second of 44100 Hz stereo at 2 bytes a sample is 44100 * 2 * 2 = 176400 bytes, so the
  // second case is a 12 second take.
  for (const Case& c : {Case{44100, 2, 0}, Case{44100, 2, 176400 * 12}, Case{16000, 1, 32000}}) {
    SCOPED_TRACE(c.rate);
    const QByteArray h = wavHeader(c.rate, c.channels, c.dataBytes);
    ASSERT_EQ(h.size(), 44);
    EXPECT_EQ(h.left(4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    EXPECT_EQ(u32At(h, 4), 36 + c.dataBytes);
    EXPECT_EQ(h.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(h, 16), 16u);
    EXPECT_EQ(u16At(h, 20), 1u);  // PCM
    EXPECT_EQ(u16At(h, 22), quint16(c.channels));
    EXPECT_EQ(u32At(h, 24), quint32(c.rate));
    EXPECT_EQ(u32At(h, 28), quint32(c.rate * c.channels * 2));
    EXPECT_EQ(u16At(h, 32), quint16(c.channels * 2));
    EXPECT_EQ(u16At(h, 34), 16u);
    EXPECT_EQ(h.mid(36, 4), "data");
    EXPECT_EQ(u32At(h, 40), c.dataBytes);
  }
}

TEST(RecordPlugin, WithoutAMicrophone) {
  RecordPlugin plugin(RecordDevices{[] { return false; }});
  const QVariantMap args{{"recorderId", "r1"}, {"path", "/tmp/x.wav"}, {"encoder", "wav"},
                         {"sampleRate", 44100}, {"numChannels", 2}};
  auto permission = plugin_test::call("record", "hasPermission", QVariantMap{{"recorderId", "r1"}});
  ASSERT_TRUE(permission && permission->ok);
  EXPECT_FALSE(permission->value.toBool());
  auto started = plugin_test::call("record", "start", args);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->errorCode, "no_microphone");
  // Stopping when nothing was started is no error: it answers ok with a null value.
  auto stopped = plugin_test::call("record", "stop", QVariantMap{{"recorderId", "r1"}});
  ASSERT_TRUE(stopped && stopped->ok);
  EXPECT_TRUE(stopped->value.isNull());
}

}  // namespace
