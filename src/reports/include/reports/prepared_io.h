#pragma once

// A prepared report saved as a file and read back page for page (template_format.md,
// "Prepared reports").

#include "reports/prepared.h"

#include <QByteArray>
#include <QString>

namespace nx::reports {

inline constexpr char kPreparedSuffix[] = "nxr";

void savePrepared(const PreparedReport& report, const QString& path);
// A file that is not a whole prepared report is an nx::Exception naming it.
PreparedReport loadPrepared(const QString& path);

QByteArray serializePrepared(const PreparedReport& report);
PreparedReport parsePrepared(const QByteArray& bytes, const QString& file);

}  // namespace nx::reports
