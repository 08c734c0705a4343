#include "app/date_picker.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace nx::app {

DatePicker::DatePicker(QDate date, QWidget* parent) : QDateEdit(date, parent)
{
    setCalendarPopup(true);
    // The field edits its text as a whole: QDateEdit's own editing by sections moves the
    // cursor and swallows what does not fit the section under it.
    disconnect(lineEdit(), &QLineEdit::cursorPositionChanged, this, nullptr);
}

QDate DatePicker::parseDate(const QString& text, const QLocale& locale, const QString& shownFormat)
{
    const QString typed = text.simplified();
    const QString formats[] = {
        shownFormat,
        locale.dateFormat(QLocale::ShortFormat),
        locale.dateFormat(QLocale::LongFormat),
        QStringLiteral("d MMM yyyy"),
        QStringLiteral("d MMMM yyyy"),
        QStringLiteral("d.M.yyyy"),
        QStringLiteral("d-M-yyyy"),
        QStringLiteral("d/M/yyyy"),
        QStringLiteral("yyyy-M-d"),
    };
    for (const QString& format : formats) {
        // In the user's language, and with English month names too.
        for (const QLocale& in : {locale, QLocale::c()}) {
            const QDate date = in.toDate(typed, format);
            if (date.isValid())
                return date;
        }
    }
    return {};
}

QValidator::State DatePicker::validate(QString& input, int&) const
{
    // Anything may be on its way to a date; only a whole date is taken.
    return parseDate(input, locale(), displayFormat()).isValid() ? QValidator::Acceptable
                                                                 : QValidator::Intermediate;
}

void DatePicker::fixup(QString&) const
{
    // No guessing: a text that is no date gives the old date back.
}

QDateTime DatePicker::dateTimeFromText(const QString& text) const
{
    const QDate typed = parseDate(text, locale(), displayFormat());
    return QDateTime(typed.isValid() ? typed : date(), QTime());
}

void DatePicker::focusInEvent(QFocusEvent* event)
{
    // The whole text, ready to be typed over, not one section of it.
    QAbstractSpinBox::focusInEvent(event);
}

void DatePicker::keyPressEvent(QKeyEvent* event)
{
    if (!event->text().isEmpty() && event->text().front().isPrint()) {
        QAbstractSpinBox::keyPressEvent(event);
        return;
    }
    QDateEdit::keyPressEvent(event);
}

}  // namespace nx::app
