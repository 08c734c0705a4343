#pragma once

#include "reports/template.h"

#include <QByteArray>
#include <QString>

namespace nx::reports {

// Reads a template file (template_format.md). Every fault is an nx::Exception of the form
// "<file>:<line>: <what>", and a file that cannot be read names the file and the reason.
ReportTemplate loadTemplate(const QString& path);

// The same from bytes; `file` names them in messages and is where pictures are looked for.
ReportTemplate parseTemplate(const QByteArray& xml, const QString& file);

}  // namespace nx::reports
