#pragma once

// The questions the preview window asks through modal dialogs, each one function, so that
// a test can answer them without a dialog blocking it.

#include "reports/text_writers.h"

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace nx::preview {

struct PreviewDialogs {
    // A file to read; empty when the user cancels.
    std::function<QString(QWidget* parent, const QString& caption, const QString& start,
                          const QString& filter)>
        openFileName;
    // A file to write, never asking before replacing one; empty when the user cancels.
    std::function<QString(QWidget* parent, const QString& caption, const QString& start,
                          const QString& filter)>
        saveFileName;
    // Sets the printer up for one print (which printer, pages, copies); false: cancelled.
    std::function<bool(QWidget* parent, QPrinter& printer, int pageCount)> print;
    // Changes the printer's paper for the prints that follow; false: cancelled.
    std::function<bool(QWidget* parent, QPrinter& printer)> pageSetup;
    // The settings of the page text export, changed before it writes; false: cancelled.
    std::function<bool(QWidget* parent, reports::TextPageOptions& options)> textOptions;
};

// The system's file, print and page setup dialogs.
PreviewDialogs systemDialogs();

}  // namespace nx::preview
