// The templates the program ships, as the built program folder holds them: they load,
// their six languages stay in step and are translated, and each data template lays out
// over a master and detail with nothing cut off.

#include "report_fixture.h"
#include "reports/expression.h"
#include "reports/page_painter.h"
#include "reports/template_loader.h"
#include "support/qt_environment.h"
#include "support/qt_print.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QMap>
#include <QSet>

#include <gmock/gmock.h>

#include <algorithm>
#include <ostream>

namespace nx::reports::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A namespace-scope initializer, so useQt for QGuiApplication is called at program start; the bool
// is not read.
const bool qt = nx::test::useQt<QGuiApplication>();

// English comes first because the translation test compares every later language against it.
const QStringList kLanguages = {"en", "pl", "de", "fr", "es", "ru"};
// The parameterized test treats "H" as moisture and any other kind as temperature.
const QStringList kKinds = {"H", "T"};

// A path in the folder named by NX_PROGRAM_DIR, where the built program keeps its templates.
QString programFile(const QString& name)
{
    return QDir(qEnvironmentVariable("NX_PROGRAM_DIR")).filePath(name);
}

// For "pl" and "H" this gives VelmarNXrep_plH.fr3.
QString dataTemplateName(const QString& language, const QString& kind)
{
    return QStringLiteral("VelmarNXrep_%1%2.fr3").arg(language, kind);
}

// Pointers into t's bands, in band order; they stay valid only while t is alive and unchanged.
std::vector<const ReportObject*> objectsOf(const ReportTemplate& t)
{
    std::vector<const ReportObject*> objects;
    for (const Band& b : t.bands)
        for (const ReportObject& o : b.objects)
            objects.push_back(&o);
    return objects;
}

TEST(ShippedTemplates, EveryOneLoadsFromTheProgramFolderWithWhatTheProgramNeeds)
{
    // The chart template plus one data template per language and kind, twelve in all.
    QStringList expected = {QStringLiteral("VelmarNXchart.fr3")};
    for (const QString& language : kLanguages)
        for (const QString& kind : kKinds)
            expected << dataTemplateName(language, kind);
    const QStringList shipped =
        QDir(qEnvironmentVariable("NX_PROGRAM_DIR")).entryList({"*.fr3"}, QDir::Files);
    for (const QString& name : expected)
        EXPECT_TRUE(shipped.contains(name)) << name.toStdString() << " is not in the program folder";

    // Every .fr3 in the folder is loaded, not only the expected ones, and each must carry the
    // three styles and give every text a name.
    for (const QString& name : shipped) {
        SCOPED_TRACE(name.toStdString());
        ReportTemplate t;
        ASSERT_NO_THROW(t = loadTemplate(programFile(name)));
        for (const char* style : {"Tytuł", "Naglowek", "Detale"})
            EXPECT_NE(t.style(QString::fromUtf8(style)), nullptr) << "no style " << style;
        for (const ReportObject* o : objectsOf(t))
            EXPECT_FALSE(o->kind == ObjectKind::Text && o->name.isEmpty())
                << "a text without a name, line " << o->line;

        // The chart template skips the master and detail checks; instead its report title must
        // hold a picture named PictureChart with no file of its own.
        if (name == QLatin1String("VelmarNXchart.fr3")) {
            const Band* title = t.band(BandKind::ReportTitle);
            ASSERT_NE(title, nullptr);
            EXPECT_TRUE(std::any_of(title->objects.begin(), title->objects.end(), [](const ReportObject& o) {
                return o.kind == ObjectKind::Picture && o.name == QLatin1String("PictureChart") &&
                       o.picture.file.isEmpty();
            })) << "no picture PictureChart for the program to draw into";
            continue;
        }
        // Data templates bind their master and detail bands to kMasterDataset and kDetailDataset
        // and have a detail header.
        const Band* master = t.band(BandKind::MasterData);
        const Band* detail = t.band(BandKind::DetailData);
        ASSERT_NE(master, nullptr);
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(master->dataset, QLatin1String(kMasterDataset));
        EXPECT_EQ(detail->dataset, QLatin1String(kDetailDataset));
        EXPECT_NE(t.band(BandKind::DetailHeader), nullptr);
        // The two characters after the prefix, so that VelmarNXrep_deT.fr3 gives "de", must match
        // the language the template declares.
        const QString language = name.mid(QStringLiteral("VelmarNXrep_").size(), 2);
        EXPECT_EQ(t.language, language);
    }
}

// What a text says besides its expressions.
QString literalPart(const QString& text)
{
    // Literal segments are joined before trimming, so "Printed: [Date], [Time]" gives "Printed:
    // ,".
    QString literal;
    for (const Segment& s : parseText(text).segments)
        if (s.kind == Segment::Kind::Literal)
            literal += s.text;
    return literal.trimmed();
}

// Every way a translation falls out of step with the English template of its kind: a
// text still in English, an object missing or one the English template does not have.
QStringList untranslated(const ReportTemplate& english, const ReportTemplate& translation)
{
    // Every named object of the English template, texts and others alike, keyed by name.
    QMap<QString, const ReportObject*> englishObjects;
    for (const ReportObject* o : objectsOf(english))
        if (!o->name.isEmpty())
            englishObjects.insert(o->name, o);
    const QString file = QFileInfo(translation.file).fileName();
    QStringList faults;
    QSet<QString> seen;
    for (const ReportObject* o : objectsOf(translation)) {
        if (o->name.isEmpty())
            continue;
        // Named objects of the translation are recorded so that English ones never seen can be
        // reported as missing below.
        seen.insert(o->name);
        const ReportObject* en = englishObjects.value(o->name);
        if (!en) {
            faults << QStringLiteral("%1: \"%2\" is not in the English template").arg(file, o->name);
            continue;
        }
        // Only texts are compared, and a sameInEveryLanguage mark on either side exempts the pair.
        if (o->kind != ObjectKind::Text || o->text.sameInEveryLanguage || en->text.sameInEveryLanguage)
            continue;
        const QString literal = literalPart(o->text.text);
        // A literal with no letter, such as the empty one left by "[Date] [Time]", cannot show a
        // language and is never flagged.
        const bool hasLetter =
            std::any_of(literal.begin(), literal.end(), [](QChar c) { return c.isLetter(); });
        // A literal equal to the English one apart from case counts as left in English.
        if (hasLetter && literal.compare(literalPart(en->text.text), Qt::CaseInsensitive) == 0)
            faults << QStringLiteral("%1: \"%2\" is still English: %3").arg(file, o->name, literal);
    }
    // QMap keys come sorted, so missing objects are reported in name order.
    for (const QString& name : englishObjects.keys())
        if (!seen.contains(name))
            faults << QStringLiteral("%1: \"%2\" of the English template is missing").arg(file, name);
    return faults;
}

TEST(ShippedTemplates, EveryTextOfATranslationIsInItsLanguageAndNoObjectIsMissing)
{
    for (const QString& kind : kKinds) {
        const ReportTemplate english = loadTemplate(programFile(dataTemplateName("en", kind)));
        // Each of the five translations is checked against the English template of the same kind.
        for (const QString& language : kLanguages.mid(1))
            EXPECT_THAT(untranslated(english, loadTemplate(programFile(dataTemplateName(language, kind)))),
                        IsEmpty());
    }
}

TEST(ShippedTemplates, TheTranslationCheckFindsWhatWasLeftInEnglish)
{
    const TemplateFile english(R"(<report language="en">
  <band kind="report-title" height="40">
    <text name="Title" width="100" height="20">Moisture results</text>
    <text name="Printed" top="20" width="100" height="20">Printed: [Date], [Time]</text>
    <text name="Summary" top="20" width="100" height="20">Summary</text>
    <text name="Program" top="20" width="100" height="20" same-in-every-language="true">NivexDataCoff</text>
    <text name="Stamp" top="20" width="100" height="20">[Date] [Time]</text>
    <text name="Page" top="20" width="100" height="20">Page [Page] / [TotalPages]</text>
    <line name="Rule" top="40" width="100" height="0"/>
  </band>
</report>)",
                               "en.fr3");
    const TemplateFile french(R"(<report language="fr">
  <band kind="report-title" height="40">
    <text name="Title" width="100" height="20">moisture RESULTS</text>
    <text name="Printed" top="20" width="100" height="20">Printed: [Time], [Date]</text>
    <text name="Summary" top="20" width="100" height="20">Récapitulatif</text>
    <text name="Program" top="20" width="100" height="20">NivexDataCoff</text>
    <text name="Stamp" top="20" width="100" height="20">[Time] [Date]</text>
    <text name="Page" top="20" width="100" height="20" same-in-every-language="true">Page [Page] / [TotalPages]</text>
    <text name="Note" top="20" width="100" height="20">Note</text>
  </band>
</report>)",
                              "fr.fr3");
    // Title matches apart from case and Printed keeps the literal "Printed: ,"; Summary is
    // translated; Program and Page are exempt because one side marks them; Stamp has no letters;
    // Note has no English object and the line Rule has no French one.
    QStringList faults = untranslated(loadTemplate(english.path()), loadTemplate(french.path()));
    // Sorted so that the order of the faults does not depend on band order.
    faults.sort();
    EXPECT_THAT(faults, ElementsAre("fr.fr3: \"Note\" is not in the English template",
                                    "fr.fr3: \"Printed\" is still English: Printed: ,",
                                    "fr.fr3: \"Rule\" of the English template is missing",
                                    "fr.fr3: \"Title\" is still English: moisture RESULTS"));
}

// A text that does not fit its box is cut off on the page. Tahoma is seldom installed,
// and the font that stands in for it is often wider.
bool fits(const TextItem& text)
{
    // Measured with the text's own font, inside its box less the text padding.
    const QFontMetricsF metrics(toQFont(text.font));
    const QRectF inner = text.rect.adjusted(kTextPaddingX, kTextPaddingY, -kTextPaddingX, -kTextPaddingY);
    // Width is capped at the inner width and height is left nearly unbounded: with word wrap the
    // text breaks onto more lines and grows in height, and without it a long line grows in width.
    const QRectF needed = metrics.boundingRect(QRectF(0, 0, inner.width(), 1e7),
                                               text.wordWrap ? int(Qt::TextWordWrap) : 0, text.text);
    // Half a unit of slack is allowed in both width and height.
    return needed.width() <= inner.width() + 0.5 && needed.height() <= inner.height() + 0.5;
}

struct DataTemplate {
    QString language;
    QString kind;
};

// Lets gtest print a parameter as language and kind, such as "plH".
void PrintTo(const DataTemplate& t, std::ostream* out) { *out << (t.language + t.kind).toStdString(); }

class ShippedDataTemplate : public ::testing::TestWithParam<DataTemplate> {};

TEST_P(ShippedDataTemplate, LaysOutTwoObjectsWithALongDetailListOverPagesWithNothingCutOff)
{
    const DataTemplate& param = GetParam();
    // Kind H is a moisture template and any other kind a temperature one; the data and the
    // expected texts differ between them.
    const bool moisture = param.kind == QLatin1String("H");
    Report report;
    report.loadFromFile(programFile(dataTemplateName(param.language, param.kind)));

    const QDateTime first(QDate(2026, 3, 2), QTime(9, 15, 30));
    // Rows ten minutes apart; moisture runs 10.5, 10.6 and so on, or stays 0 for temperature, and
    // temperature runs from -12.5 in steps of 0.5.
    auto rows = [&](int idob, int count) {
        std::vector<QVariantMap> list;
        for (int i = 0; i < count; ++i)
            list.push_back(
                result(idob, first.addSecs(600 * i), moisture ? 10.5 + 0.1 * i : 0, -12.5 + 0.5 * i));
        return list;
    };
    QVariantMap one = object(1, 4711, QStringLiteral("Kenya AA"), QStringLiteral("Arabica"));
    QVariantMap two = object(2, 4712, QStringLiteral("Lot 2026/03"), QStringLiteral("Robusta"));
    // Temperature objects get a device name and a location in NAZWA_LONG, which the expected texts
    // below look for.
    if (!moisture) {
        one[QStringLiteral("NAZWA_DEV")] = QStringLiteral("T-SENSOR-01");
        one[QStringLiteral("NAZWA_LONG")] = QStringLiteral("Silo 4, north wall");
        two[QStringLiteral("NAZWA_DEV")] = QStringLiteral("T-SENSOR-02");
        two[QStringLiteral("NAZWA_LONG")] = QStringLiteral("Warehouse B");
    }
    // The second object's list is far longer than a page has room for.
    MasterDetail data({one, two}, {rows(1, 3), rows(2, 70)});
    data.attach(report);
    const PreparedReport& out = report.prepare();

    ASSERT_GE(out.pages.size(), 2u);
    const QStringList texts = allTexts(out);
    const QLocale locale(param.language);
    // Moisture templates must show the sample number formatted for the language, the name and the
    // species; temperature templates must show the device and the location.
    const QStringList objectTexts =
        moisture ? QStringList{formatValue(4711, ValueFormat::Integer, locale), "Kenya AA",    "Arabica",
                               formatValue(4712, ValueFormat::Integer, locale), "Lot 2026/03", "Robusta"}
                 : QStringList{"T-SENSOR-01", "Silo 4, north wall", "T-SENSOR-02", "Warehouse B"};
    for (const QString& value : objectTexts)
        EXPECT_TRUE(
            std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(value); }))
            << value.toStdString() << " is not shown";

    // The 70th row of the second object, 690 minutes after the first.
    const QDateTime last = first.addSecs(600 * 69);
    for (const QString& value :
         {formatValue(first, ValueFormat::DateTime, locale), formatValue(last, ValueFormat::DateTime, locale),
          formatValue(-12.5, ValueFormat::Celsius, locale)})
        EXPECT_TRUE(texts.contains(value)) << value.toStdString() << " is not shown";
    // A temperature object's DANE1 is 0 and means nothing.
    const QString moistureShown = formatValue(moisture ? 10.5 : 0.0, ValueFormat::Percent, locale);
    // 10.5 shown as a percent must appear for moisture, and 0.0 shown as a percent must not appear
    // for temperature.
    EXPECT_EQ(texts.contains(moistureShown), moisture) << moistureShown.toStdString();

    // The page the long list continues on starts its part of the table with the column
    // headers again.
    const Band* detailHeader = report.definition().band(BandKind::DetailHeader);
    ASSERT_NE(detailHeader, nullptr);
    QStringList headers;
    for (const ReportObject& o : detailHeader->objects)
        if (o.kind == ObjectKind::Text)
            headers << o.text.text;
    const QStringList second = pageTexts(out.pages[1]);
    // All 70 rows fall on the same day, from 9:15:30 to 20:45:30, so the first text with that date
    // marks the first row on page two.
    const qsizetype firstRow =
        std::find_if(second.begin(), second.end(),
                     [&](const QString& t) {
                         return t.contains(locale.toString(first.date(), QLocale::ShortFormat));
                     }) -
        second.begin();
    ASSERT_LT(firstRow, second.size()) << "the list does not continue on the second page";
    for (const QString& header : headers) {
        const qsizetype at = second.indexOf(header);
        EXPECT_GE(at, 0) << header.toStdString() << " is not repeated";
        EXPECT_LT(at, firstRow) << header.toStdString() << " is not above the rows";
    }

    // Every text of every page is checked, page headers and footers included.
    for (std::size_t page = 0; page < out.pages.size(); ++page)
        for (const PageItem& item : out.pages[page].items)
            if (const auto* text = std::get_if<TextItem>(&item)) {
                EXPECT_TRUE(fits(*text))
                    << "page " << page + 1 << ": \"" << text->text.toStdString() << "\" does not fit its box";
            }
}

// Six languages by two kinds gives twelve parameters.
std::vector<DataTemplate> allDataTemplates()
{
    std::vector<DataTemplate> all;
    for (const QString& language : kLanguages)
        for (const QString& kind : kKinds)
            all.push_back({language, kind});
    return all;
}

// An empty prefix, with test names such as "enH" from the generator.
INSTANTIATE_TEST_SUITE_P(, ShippedDataTemplate, ::testing::ValuesIn(allDataTemplates()),
                         [](const ::testing::TestParamInfo<DataTemplate>& info) {
                             return (info.param.language + info.param.kind).toStdString();
                         });

}  // namespace
}  // namespace nx::reports::test
