#pragma once

// The chart window: the results of the current device against time, with buttons to zoom,
// go back to the first view, move the view, print the chart and save it as a JPEG picture.
// Created once and reused; each opening fills it afresh.

#include "chart/chart_content.h"
#include "preview/preview_dialogs.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QPushButton;

namespace nx::reports {
class Report;
}
namespace nx::store {
class DataNotifier;
}

namespace nx::chart {

class ChartPlot;
class ChartReport;

class TWykresForm final : public QDialog {
    Q_OBJECT
public:
    explicit TWykresForm(QWidget* parent = nullptr);
    ~TWykresForm() override;

    // The owner's report component printing and the picture go through, and the program
    // folder holding the chart template.
    void attachReport(reports::Report& report, const QString& programPath);
    ChartReport* report() const { return report_.get(); }
    // Where changes of the data are announced: while the window is open, a change of its
    // device's results or names fills it again.
    void listenTo(store::DataNotifier& notifier);
    // The questions the window asks (the system's dialogs at first): the picture's file
    // and the printer.
    void setDialogs(preview::PreviewDialogs dialogs) { dialogs_ = std::move(dialogs); }

    // Fills the chart with what `read` gives for the device, then RescaleAxis; `read` is
    // asked again when the device's data change while the window is open.
    void fill(int iddev, std::function<ChartContent()> read);
    int numerChart() const;
    // The window centred over its owner, as it opens.
    void centreOver(const QWidget* owner);

    ChartPlot* chart() const { return Chart1; }

    // The first view: value axes around the values, the last 30 days.
    void RescaleAxis();
    // Handlers of the nine buttons.
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn8Click();
    void BitBtn7Click();
    void btnPrintClick();
    void BitBtn1Click();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
    void dataChanged(int iddev);
    void readAgain();

    ChartPlot* Chart1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;
    QPushButton* BitBtn5;
    QPushButton* BitBtn6;
    QPushButton* BitBtn8;
    QPushButton* BitBtn7;
    QPushButton* btnPrint;
    QPushButton* BitBtn1;
    std::unique_ptr<ChartReport> report_;
    preview::PreviewDialogs dialogs_;
    int iddev_ = 0;
    std::function<ChartContent()> read_;
    QString lastPicture_;  // the file the save-picture dialog offers again
};

}  // namespace nx::chart
