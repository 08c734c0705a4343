#pragma once

#include <QString>

#include <array>

namespace nx::lang {

// Context of the numbered run-time texts in language files and in the engine.
inline constexpr char kLexiconContext[] = "DesignedLexicon1";

struct LexiconEntry {
    const char* english;  // design text; the key the engine translates
    bool shown;           // shown to the user, so every language file must translate it
};

// The numbered texts the code shows itself. A new message is one more line here.
inline constexpr std::array kDesignedLexicon = {
    LexiconEntry{"Microsoft Office Excel not installed", true},           // 0
    LexiconEntry{"Open Office Calc  not installed", true},                // 1: two blanks, as designed
    LexiconEntry{"Nivex grain", false},                                   // 2: another device kind
    LexiconEntry{"Nivex coffee & cocoa", true},                           // 3: device name after identity
    LexiconEntry{"Nivex hay", false},                                     // 4: another device kind
    LexiconEntry{"Temperature", true},                                    // 5: chart legend
    LexiconEntry{"Moisture", true},                                       // 6: chart legend
    LexiconEntry{"", false},                                              // 7
    LexiconEntry{"%1 records could not be read and were skipped", true},  // 8: end of a download
    // 9 to 15: the main window's status line after a download, a sentence each
    LexiconEntry{"Downloaded %1 results from meter %2: %3 new", true},
    LexiconEntry{"Downloaded %1 results from meter %2: %3 new, %4 records skipped", true},
    LexiconEntry{"Download cancelled", true},
    LexiconEntry{"Device not connected", true},
    LexiconEntry{"Import error", true},
    LexiconEntry{"%1 new results from meter %2 were stored", true},
    LexiconEntry{"The download stopped on an error", true},
    LexiconEntry{"The deleted records of this side come back at the next download", true},  // 16
    LexiconEntry{"The connection to the database was lost; the next download stores what is missing",
                 true},  // 17
    // 18 to 21: why no meter was found, a line after "Device not connected"
    LexiconEntry{"This user may not open the meter's port %1: add the user to the dialout group (sudo "
                 "usermod -aG dialout $USER), then log out and in again",
                 true},
    LexiconEntry{"This user may not open the meter's FTDI chip on USB: install the udev rule "
                 "70-nivex-ftdi.rules (see the README), then plug the meter in again",
                 true},
    LexiconEntry{"The meter %1 is open in another program (another NivexDataCoff, nivexctl or a terminal "
                 "program): close it and try again",
                 true},
    LexiconEntry{"An FTDI device is attached, but it is not a Nivex meter: its serial number %1 does not "
                 "begin with PP. Plug in the meter and switch it on",
                 true},
};

// The numbers the program's own code shows.
enum class RuntimeText {
    ExcelNotInstalled = 0,
    CalcNotInstalled = 1,
    DeviceName = 3,
    ChartTemperature = 5,
    ChartMoisture = 6,
    SkippedRecords = 8,
    Downloaded = 9,
    DownloadedSkipping = 10,
    DownloadCancelled = 11,
    NoDevice = 12,
    ImportError = 13,
    NewResultsStored = 14,
    DownloadFailed = 15,
    DeletionsForgotten = 16,
    DatabaseLost = 17,
    PortNotPermitted = 18,
    UsbNotPermitted = 19,
    MeterBusy = 20,
    NotAMeter = 21,
};

// English design text of a number; empty beyond the table.
QString runtimeTextEnglish(int number);

// Text of a number in the current language, looked up now; the English text where the
// language lacks it; empty beyond the table.
QString runtimeText(int number);
inline QString runtimeText(RuntimeText text) { return runtimeText(static_cast<int>(text)); }

}  // namespace nx::lang
