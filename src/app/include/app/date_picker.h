#pragma once

#include <QDateEdit>

namespace nx::app {

// A date field with a calendar that also takes a date typed whole, in the form it shows
// or in the usual others ("01 Sep 2026", "1.9.2026", "2026-09-01", the locale's own). A
// typed text that is no date gives the date back as it was when editing ends.
class DatePicker final : public QDateEdit {
    Q_OBJECT
public:
    DatePicker(QDate date, QWidget* parent = nullptr);

    // The date a typed text stands for; invalid when it is none.
    static QDate parseDate(const QString& text, const QLocale& locale, const QString& shownFormat);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace nx::app
