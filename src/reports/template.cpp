/*
 * Looks up a template's bands by kind and its styles by name, and builds a default template. The
 * default has a 297 by 210 mm page with 10 mm margins and three text styles. Its only bands are a
 * title band holding one picture and a page footer holding a date-and-time text.
 */
#include "reports/template.h"

#include <algorithm>

namespace nx::reports {

// Linear search that returns the first band of the kind, or null. The pointer points into bands
// and goes stale once that vector reallocates.
const Band* ReportTemplate::band(BandKind kind) const
{
    const auto found =
        std::find_if(bands.begin(), bands.end(), [kind](const Band& b) { return b.kind == kind; });
    return found == bands.end() ? nullptr : &*found;
}

// Names are compared exactly and case-sensitively. The loader relies on a null result to refuse a
// duplicate style or an unknown style reference.
const TextStyle* ReportTemplate::style(const QString& name) const
{
    const auto found =
        std::find_if(styles.begin(), styles.end(), [&name](const TextStyle& s) { return s.name == name; });
    return found == styles.end() ? nullptr : &*found;
}

ReportTemplate defaultTemplate()
{
    // All geometry is held in report units; mm converts the millimetre figures with kUnitsPerMm.
    const auto mm = [](double v) { return v * kUnitsPerMm; };
    ReportTemplate t;
    t.page.size = QSizeF(mm(297), mm(210));
    t.page.margins = QMarginsF(mm(10), mm(10), mm(10), mm(10));

    TextStyle title{
        QStringLiteral("Tytuł"), Font{QStringLiteral("Tahoma"), 27, true, false}, {}, Qt::black, {}};
    TextStyle heading{
        QStringLiteral("Naglowek"), Font{QStringLiteral("Tahoma"), 21, false, false}, {}, Qt::black, {}};
    TextStyle details{
        QStringLiteral("Detale"), Font{QStringLiteral("Tahoma"), 16, false, false}, {}, Qt::black, {}};
    // Only the details style is framed, on all four sides.
    details.frame.left = details.frame.top = details.frame.right = details.frame.bottom = true;
    t.styles = {title, heading, details};

    Band titleBand;
    titleBand.kind = BandKind::ReportTitle;
    titleBand.name = QStringLiteral("ReportTitle1");
    titleBand.height = mm(168);
    ReportObject chart;
    chart.kind = ObjectKind::Picture;
    chart.name = QStringLiteral("PictureChart");
    chart.geometry = QRectF(mm(3), mm(2), mm(273), mm(165));
    titleBand.objects.push_back(chart);

    Band footer;
    footer.kind = BandKind::PageFooter;
    footer.name = QStringLiteral("PageFooter1");
    footer.height = mm(6);
    ReportObject when;
    when.kind = ObjectKind::Text;
    when.name = QStringLiteral("Memo1");
    when.geometry = QRectF(mm(1), mm(1), mm(100), mm(5));
    when.text.text = QStringLiteral("[Date], [Time]");
    when.text.font = Font{QStringLiteral("Arial"), 13, false, false};
    // With grow set, the loader's check that an object stays within its band does not apply to
    // this text.
    when.text.grow = true;
    footer.objects.push_back(when);

    t.bands = {titleBand, footer};
    return t;
}

}  // namespace nx::reports
