#pragma once

// The options of the plain text page export, asked before it writes.

#include "reports/text_writers.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;

namespace nx::preview {

class TTextExportOptions final : public QDialog {
    Q_OBJECT
public:
    explicit TTextExportOptions(const reports::TextPageOptions& options, QWidget* parent = nullptr);
    reports::TextPageOptions options() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    QCheckBox* Frames;
    QCheckBox* EmptyLines;
    QCheckBox* EmptyColumns;
    QCheckBox* PageBreaks;
    QDialogButtonBox* Buttons;
};

}  // namespace nx::preview
