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
QString downloadStatus(const DownloadResult& result);

}  // namespace nx::session
