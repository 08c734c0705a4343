#pragma once

#include "meter/download.h"

#include <QString>

namespace nx::session {

// One download as the user is told of it.
struct DownloadResult {
    meter::DownloadSummary summary;
    int newResults = 0;  // results the database did not hold before
};

// What the download did, in the current language, a run-time text per sentence: the main
// window's status line and nivexctl's last line. Empty for a download that never started.
// "Device not connected" is followed, on a line of its own, by what to do about it where
// that is known.
QString downloadStatus(const DownloadResult& result);

// What to do when no meter could be reached, in the current language; empty when the
// cause is not known.
QString connectionHintText(const meter::ConnectionHint& hint);

}  // namespace nx::session
