// Loading templates: what a good one gives, and a clear fault for every bad one, with
// the definition left empty.

#include "base/exception.h"
#include "report_fixture.h"
#include "reports/template_loader.h"
#include "support/qt_environment.h"
#include "support/qt_print.h"

#include <QFile>
#include <QGuiApplication>

#include <gmock/gmock.h>

namespace nx::reports::test {
namespace {

using ::testing::HasSubstr;

// Checks the template loader three ways. A good XML template must give its page geometry, styles,
// bands and objects, with units converted and style settings merged into each object. Every kind
// of bad template must throw an Exception naming the file and the fault, and must leave the
// Report's definition empty. A fresh Report must carry a built-in chart page, which prepares into
// one page once a beforePrint callback supplies the chart picture. The qt flag sets up a
// QGuiApplication before any test runs.
const bool qt = nx::test::useQt<QGuiApplication>();

QByteArray withBand(const char* band)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<report language="en">
  <style name="Detale" font="Tahoma" size="16" frame="all"/>
)") + band +
           "\n</report>\n";
}

TEST(TemplateLoading, AGoodTemplateGivesItsPageStylesBandsAndObjects)
{
    // TemplateFile writes the XML to a temporary file, and loadFromFile reads that file's path.
    TemplateFile file(
        withBand(R"(  <page size="A4" orientation="landscape" left="5mm" top="20" right="5mm" bottom="20"/>
  <band kind="detail-data" dataset="frxDBWyniki" height="22">
    <text name="Moisture" left="300" top="0" width="190" height="22" style="Detale" align="right" bold="true"
      >[frxDBWyniki."DANE1"]</text>
    <line left="0" top="21" width="680" height="0" pen="2" color="#7B5548"/>
  </band>)"));
    Report report;
    report.loadFromFile(file.path());
    const ReportTemplate& t = report.definition();
    EXPECT_EQ(t.language, QStringLiteral("en"));
    // The width is 297 mm, not 210, because landscape swaps the A4 sides. "5mm" is converted
    // through kUnitsPerMm, while the bare top="20" stays 20 report units.
    EXPECT_NEAR(t.page.size.width(), 297 * kUnitsPerMm, 0.01) << "landscape turns the A4 page";
    EXPECT_NEAR(t.page.margins.left(), 5 * kUnitsPerMm, 0.01);
    EXPECT_EQ(t.page.margins.top(), 20);
    ASSERT_EQ(t.bands.size(), 1u);
    const Band& band = t.bands[0];
    EXPECT_EQ(band.kind, BandKind::DetailData);
    ASSERT_EQ(band.objects.size(), 2u);
    // Objects keep document order: the text comes first and the line second.
    const TextObject& text = band.objects[0].text;
    EXPECT_EQ(text.font.family, QStringLiteral("Tahoma"));
    EXPECT_TRUE(text.font.bold) << "the object's own attribute over its style";
    EXPECT_TRUE(text.frame.left && text.frame.top && text.frame.right && text.frame.bottom)
        << "from the style";
    EXPECT_EQ(text.align, HAlign::Right);
    EXPECT_EQ(band.objects[1].lineStyle.color, QColor(0x7B, 0x55, 0x48));
}

TEST(TemplateLoading, EveryFaultNamesTheFileAndLeavesTheDefinitionEmpty)
{
    // Each case is one bad template: its XML and a piece of the expected message.
    struct Case {
        const char* name;
        QByteArray xml;  // empty: no file at all
        const char* fault;
    };
    const Case cases[] = {
        {"missing file", {}, "Cannot open the report template"},
        {"not XML", "this is not a template", "not a report template"},
        {"cut short", withBand(R"(<band kind="page-header" height="20"><text>)").left(120), ":"},
        {"another root", "<?xml version=\"1.0\"?><form/>", "the root element is <form>"},
        {"unknown band kind", withBand(R"(<band kind="group-header" height="20"/>)"),
         "unknown band kind \"group-header\""},
        {"unknown field", withBand(R"(<band kind="detail-data" dataset="frxDBWyniki" height="20">
    <text left="0" top="0" width="10" height="20">[frxDBWyniki."WILGOC"]</text></band>)"),
         ":5: unknown field \"WILGOC\" of frxDBWyniki"},
        {"unknown dataset", withBand(R"(<band kind="master-data" dataset="frxDBObiekty" height="20">
    <text left="0" top="0" width="10" height="20">[frxDBRaport."OPIS"]</text></band>)"),
         "unknown dataset \"frxDBRaport\""},
        {"unknown function", withBand(R"(<band kind="report-summary" height="20">
    <text left="0" top="0" width="10" height="20">[MEDIAN(frxDBWyniki."DANE1")]</text></band>)"),
         "unknown function \"MEDIAN\""},
        {"aggregate outside a footer", withBand(R"(<band kind="page-header" height="20">
    <text left="0" top="0" width="10" height="20">[SUM(frxDBWyniki."DANE1")]</text></band>)"),
         "an aggregate outside a footer"},
        {"field without a current row", withBand(R"(<band kind="page-footer" height="20">
    <text left="0" top="0" width="10" height="20">[frxDBWyniki."DANE1"]</text></band>)"),
         "has no current row in this band"},
        {"data band bound to the wrong dataset",
         withBand(R"(<band kind="master-data" dataset="frxDBWyniki" height="20"/>)"),
         "bound to the dataset \"frxDBObiekty\""},
        {"unknown attribute",
         withBand(
             R"(<band kind="page-header" height="20"><text left="0" width="10" colour="red">x</text></band>)"),
         "<text> has no attribute \"colour\""},
        {"unknown style",
         withBand(R"(<band kind="page-header" height="20"><text style="Tytul">x</text></band>)"),
         "unknown style \"Tytul\""},
        {"bad length", withBand(R"(<band kind="page-header" height="-4"/>)"),
         "height=\"-4\" is not a length"},
        {"unclosed bracket",
         withBand(R"(<band kind="page-header" height="20"><text>Page [Page of 3</text></band>)"),
         "a \"[\" without its \"]\""},
        {"object below its band",
         withBand(R"(<band kind="page-header" height="20"><rect top="15" width="10" height="10"/></band>)"),
         "reaches below its band"},
        {"band taller than a page",
         withBand(R"(<page size="A5" top="0" bottom="0"/><band kind="master-data" dataset="frxDBObiekty"
           height="200mm"/><band kind="page-footer" height="20mm"/>)"),
         ":5: the master-data band is taller than the room a page has for it"},
        {"second band of a kind",
         withBand(R"(<band kind="page-header" height="20"/><band kind="page-header" height="20"/>)"),
         "a second band of the kind \"page-header\""},
        {"missing picture",
         withBand(
             R"(<band kind="page-header" height="20"><picture file="logo.svg" width="10" height="10"/></band>)"),
         "the picture"},
        {"no band", "<?xml version=\"1.0\"?><report/>", "the report has no band"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing file still needs a real temporary file to get a unique path; adding ".missing"
        // then names a file that does not exist.
        TemplateFile file(c.xml.isEmpty() ? QByteArray("x") : c.xml);
        const QString path = c.xml.isEmpty() ? file.path() + QStringLiteral(".missing") : file.path();
        Report report;
        try {
            report.loadFromFile(path);
            // Reaching this line means the bad template loaded, which is itself a failure.
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            // The message must contain the full path as it was passed.
            EXPECT_THAT(e.what(), HasSubstr(path.toStdString()));
            EXPECT_THAT(e.what(), HasSubstr(c.fault));
        }
        // Even after a throw, the Report must hold an empty definition, neither the built-in one
        // nor a partial load, and preparing it must give no pages.
        EXPECT_TRUE(report.definition().empty());
        EXPECT_TRUE(report.prepare().pages.empty()) << "an empty definition prepares nothing";
    }
}

TEST(TemplateLoading, TheBuiltInDefinitionIsTheChartPage)
{
    // There is no loadFromFile call, so the new Report keeps its built-in definition.
    Report report;
    const ReportTemplate& t = report.definition();
    EXPECT_TRUE(t.page.landscape());
    EXPECT_NEAR(t.page.size.width(), 297 * kUnitsPerMm, 0.01);
    const Band* title = t.band(BandKind::ReportTitle);
    ASSERT_NE(title, nullptr);
    // The title band alone is 168 mm high and holds only the chart picture.
    EXPECT_NEAR(title->height, 168 * kUnitsPerMm, 0.01);
    ASSERT_EQ(title->objects.size(), 1u);
    EXPECT_EQ(title->objects[0].name, QStringLiteral("PictureChart"));
    // Styles are looked up by name; a null pointer means the style is missing.
    for (const char* style : {"Tytuł", "Naglowek", "Detale"})
        EXPECT_NE(t.style(QString::fromUtf8(style)), nullptr) << style;
    EXPECT_TRUE(t.style(QStringLiteral("Detale"))->frame.any());

    // The picture is drawn by whoever prepares; the footer tells when.
    report.beforePrint = [](PrintingObject& o) {
        if (o.name() == QLatin1String("PictureChart"))
            o.setPicture({PictureData::Kind::Svg, "<svg xmlns='http://www.w3.org/2000/svg'/>", {}});
    };
    const PreparedReport& out = report.prepare();
    ASSERT_EQ(out.pages.size(), 1u);
    // The prepared page must hold exactly one picture item and, through pageTexts, exactly one
    // text.
    EXPECT_EQ(std::count_if(out.pages[0].items.begin(), out.pages[0].items.end(),
                            [](const PageItem& i) { return std::holds_alternative<PictureItem>(i); }),
              1);
    EXPECT_EQ(pageTexts(out.pages[0]).size(), 1);
}

}  // namespace
}  // namespace nx::reports::test
