#pragma once
// Small converters that build and read ffmpeg's command-line values, the stored switch for
// the hardware video encoder, and the progress arithmetic of the video preparation flows.

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <chrono>
#include <optional>

// ffmpeg's -q:v (1 best .. 31) for a picture quality of 1..100: 100 gives 1, 80 gives 6.
int qualityToQscale(int quality);

// "HH:MM:SS" in whole seconds; 100 hours or more give three hour digits.
QString formatDurationHms(std::chrono::microseconds duration);

// Bits per second of a value whose text is a rate such as "800k" or "2m": the factor comes
// from the last character only ("128kb" is 128), then every m, k and b is dropped.
double parseBitRate(const QVariant& value);

// Frames per second of an "r_frame_rate" text such as "30000/1001" or "25"; -1 for none,
// a wrong number of parts, an unreadable plain number or a zero part.
double parseFrameRate(const std::optional<QString>& text);

// Settings key of the hardware-encoder switch: absent until a hardware run failed, then 2.
inline constexpr const char* kHwAccelKey = "AI_VIDEO_HW_ACCELS_NEW";
bool isHwAccelEnabled();
void disableHwAccel();

// Progress of the own-video flows, 0..1: re-encoding fills 70 %, the upload runs from `base`
// to 0.9.
double transcodeProgress(double writtenMs, double partMs);
double uploadProgress(qint64 sent, qint64 total, double base = 0.7);
