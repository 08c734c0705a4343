/*
 * Builds the chart window: a cream dialog with a framed band of nine icon buttons above a
 * ChartPlot that takes the rest of the height. The zoom, move and first-view buttons act on the
 * plot directly. Print and picture go through a ChartReport that exists only after attachReport,
 * and do nothing before then. fill keeps the device and the reader function, and readAgain runs
 * the reader, loads the plot and rescales it. A data notice repeats that only while the window is
 * visible and the notice names its device or every device.
 */
#include "chart/wykres_form.h"

#include "chart/chart_plot.h"
#include "chart/chart_report.h"
#include "preview/busy_cursor.h"
#include "store/data_notifier.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace nx::chart {

namespace {

// The band keeps a fixed height and the chart gets the rest, so at the starting size the chart is
// 543 - 104 = 439 pixels high.
constexpr QSize kClientSize(896, 543);
constexpr int kBandHeight = 104;
const QColor kCream(0xFF, 0xE0, 0xB7);
const QColor kFrameColour(0x80, 0x40, 0x40);

// Sized in pixels rather than points, in the same units as the fixed pixel geometry of the band's
// buttons.
QFont tahoma(int pixels)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    return font;
}

// The band of buttons above the chart, outlined by a 2-pixel frame.
class ButtonBand final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(kFrameColour, 2));
        // A 2-pixel pen is centred on the path, so insetting the rectangle by 1 keeps the whole
        // line inside the widget instead of losing half of it at the edges.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

// The button is placed by absolute geometry inside the band, with no layout. Its icon comes from
// the resources, so "zoom_in" loads ":/chart/zoom_in.svg", drawn square at iconSize.
QPushButton* bandButton(QWidget* band, const char* name, QRect geometry, const char* picture, int iconSize)
{
    auto* button = new QPushButton(band);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setIcon(QIcon(QStringLiteral(":/chart/%1.svg").arg(QLatin1String(picture))));
    button->setIconSize(QSize(iconSize, iconSize));
    // Enter in the window presses no button: printing is never an accident.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// The system dialogs serve until setDialogs replaces them.
TWykresForm::TWykresForm(QWidget* parent) : QDialog(parent), dialogs_(preview::systemDialogs())
{
    setObjectName(QStringLiteral("WykresForm"));
    // The chart grows with the window, so the window may take the whole screen.
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setFont(tahoma(16));
    setAutoFillBackground(true);
    QPalette cream = palette();
    cream.setColor(QPalette::Window, kCream);
    setPalette(cream);
    resize(kClientSize);

    // No margins or spacing, so the band sits flush at the top and the chart, with stretch 1,
    // takes every extra pixel when the window grows.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* band = new ButtonBand(this);
    band->setObjectName(QStringLiteral("Panel1"));
    band->setFixedHeight(kBandHeight);
    layout->addWidget(band);
    Chart1 = new ChartPlot(this);
    layout->addWidget(Chart1, 1);

    // The zoom buttons sit in a row. The four arrows form a cross around x 288, with up at y 8 and
    // down at y 54. Print and picture are the two wide buttons.
    BitBtn2 = bandButton(band, "BitBtn2", QRect(24, 25, 50, 50), "zoom_in", 40);
    BitBtn3 = bandButton(band, "BitBtn3", QRect(80, 25, 50, 50), "zoom_out", 40);
    BitBtn4 = bandButton(band, "BitBtn4", QRect(136, 25, 50, 50), "zoom_reset", 40);
    BitBtn5 = bandButton(band, "BitBtn5", QRect(242, 30, 40, 40), "arrow_left", 30);
    BitBtn6 = bandButton(band, "BitBtn6", QRect(288, 8, 40, 40), "arrow_up", 30);
    BitBtn8 = bandButton(band, "BitBtn8", QRect(288, 54, 40, 40), "arrow_down", 30);
    BitBtn7 = bandButton(band, "BitBtn7", QRect(334, 30, 40, 40), "arrow_right", 30);
    btnPrint = bandButton(band, "btnPrint", QRect(448, 30, 193, 40), "print", 24);
    BitBtn1 = bandButton(band, "BitBtn1", QRect(671, 30, 193, 40), "picture", 24);
    connect(BitBtn2, &QPushButton::clicked, this, &TWykresForm::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TWykresForm::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TWykresForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TWykresForm::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TWykresForm::BitBtn6Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TWykresForm::BitBtn8Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TWykresForm::BitBtn7Click);
    connect(btnPrint, &QPushButton::clicked, this, &TWykresForm::btnPrintClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TWykresForm::BitBtn1Click);
    // This runs after every button exists, because it sets their texts and tips.
    retranslateUi();
}

TWykresForm::~TWykresForm() = default;

void TWykresForm::attachReport(reports::Report& report, const QString& programPath)
{
    // A second call replaces the earlier ChartReport. The printer hook reads dialogs_ only when
    // printing, so a later setDialogs still takes effect.
    report_ = std::make_unique<ChartReport>(report, programPath, *Chart1);
    report_->choosePrinter = [this](QPrinter& printer) { return dialogs_.print(this, printer, 1); };
}

void TWykresForm::listenTo(store::DataNotifier& notifier)
{
    // Both notices carry a device number and share one handler.
    connect(&notifier, &store::DataNotifier::deviceDataChanged, this, &TWykresForm::dataChanged);
    connect(&notifier, &store::DataNotifier::namesChanged, this, &TWykresForm::dataChanged);
}

void TWykresForm::fill(int iddev, std::function<ChartContent()> read)
{
    iddev_ = iddev;
    read_ = std::move(read);
    // The reader is called at once, so `read` must not be empty.
    readAgain();
}

void TWykresForm::readAgain()
{
    // Every refill also goes back to the first view, so a data change drops any zoom or move the
    // user made.
    Chart1->setContent(read_());
    RescaleAxis();
}

void TWykresForm::dataChanged(int iddev)
{
    // A hidden window ignores notices, because the next fill reads afresh anyway. The read_ test
    // covers notices that arrive before the first fill.
    if (isVisible() && read_ && (iddev == store::DataNotifier::kEveryDevice || iddev == iddev_))
        readAgain();
}

int TWykresForm::numerChart() const { return Chart1->numerChart(); }

void TWykresForm::centreOver(const QWidget* owner)
{
    // With no owner the window keeps its position. For example, an owner centred at (800, 450) and
    // a window frame of 900 by 580 put the window's corner at (350, 160).
    if (owner)
        move(owner->frameGeometry().center() -
             QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
}

void TWykresForm::RescaleAxis() { Chart1->RescaleAxis(); }

void TWykresForm::BitBtn2Click() { Chart1->zoomByPercent(kZoomInPercent); }

void TWykresForm::BitBtn3Click() { Chart1->zoomByPercent(kZoomOutPercent); }

void TWykresForm::BitBtn4Click() { RescaleAxis(); }

// Each arrow moves the lines its way: left shows later times, up lower values.
void TWykresForm::BitBtn5Click() { Chart1->moveTime(1); }

void TWykresForm::BitBtn6Click() { Chart1->moveValues(-1); }

void TWykresForm::BitBtn8Click() { Chart1->moveValues(1); }

void TWykresForm::BitBtn7Click() { Chart1->moveTime(-1); }

void TWykresForm::btnPrintClick()
{
    // No hourglass: the printer dialog comes up in the middle of it.
    if (report_)
        report_->PrintChart(false);
}

void TWykresForm::BitBtn1Click()
{
    if (!report_)
        return;
    // The first export starts in the user's pictures folder, and later ones start at the last file
    // chosen.
    const QString start = lastPicture_.isEmpty()
                              ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                              : lastPicture_;
    QString file = dialogs_.saveFileName(this, tr("Export to picture"), start, tr("JPEG Image File (*.jpg)"));
    if (file.isEmpty())
        return;
    // A name with no suffix, such as "chart", becomes "chart.jpg", and a suffix the user typed is
    // kept.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".jpg");
    // The file is remembered before the export runs, so the dialog offers it again even if writing
    // fails.
    lastPicture_ = file;
    const preview::BusyCursor busy;
    // PrintChart(true) writes wherever jpegFileName points, so the name is set before every
    // export.
    report_->jpegFileName = file;
    report_->PrintChart(true);
}

void TWykresForm::changeEvent(QEvent* event)
{
    // The texts are rebuilt in the new language before the base class handles the event.
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void TWykresForm::retranslateUi()
{
    setWindowTitle(tr("Chart"));
    BitBtn2->setToolTip(tr("Zoom in"));
    BitBtn3->setToolTip(tr("Zoom out"));
    BitBtn4->setToolTip(tr("First view"));
    BitBtn5->setToolTip(tr("Move left"));
    BitBtn6->setToolTip(tr("Move up"));
    BitBtn8->setToolTip(tr("Move down"));
    BitBtn7->setToolTip(tr("Move right"));
    // Access keys on the first letters, which differ in every language.
    btnPrint->setText(QLatin1Char('&') + tr("Print chart"));
    BitBtn1->setText(QLatin1Char('&') + tr("Export to picture"));
    btnPrint->setToolTip(tr("Print the chart as it is shown"));
    BitBtn1->setToolTip(tr("Save the chart as it is shown as a JPEG picture"));
}

}  // namespace nx::chart
