/*
 * Gives each test its own configuration folder inside the program copy, points XDG_CONFIG_HOME
 * there and restores the previous value on destruction, and stores sample rows through the
 * database's own write calls.
 */
#include "program_folder.h"

#include <QDir>
#include <QFile>
#include <QtTest>

ProgramFolder::ProgramFolder() : oldConfig_(qgetenv("XDG_CONFIG_HOME"))
{
    QDir().mkpath(configDir());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir()));
}

ProgramFolder::~ProgramFolder() { qputenv("XDG_CONFIG_HOME", oldConfig_); }

void SampleData::fill(const QString& programPath)
{
    nx::store::Database db;
    db.open(programPath);
    const int counts[] = {3, 0, 2};
    const char* species[] = {"Arabica", "Robusta", "Liberica"};
    for (int s = 0; s < 3; ++s) {
        const int idob = db.updateObiekt({1, s + 1, {}, QLatin1String(species[s]), {}, 10 + s});
        // Days advance by 3 per sample, so sample 1 gets days 1 to 3 and sample 3 (s = 2) gets
        // days 7 and 8; the temperature objects get days 20, 21 and 23.
        for (int r = 0; r < counts[s]; ++r)
            db.wynikiUi(
                {idob, day(1 + r + 3 * s), 10.5f + float(r), 21.0f + float(r), 100 * s + r, 0, 0, {}});
    }
    const int temps[] = {2, 1};
    for (int t = 0; t < 2; ++t) {
        const int idob = db.updateObiektTemp({2, t + 1, QStringLiteral("TEMP%1").arg(t + 1), {}, {}, 0});
        for (int r = 0; r < temps[t]; ++r)
            db.wynikiUi({idob, day(20 + r + 3 * t), 0.0f, 30.0f + float(r), 500 + 10 * t + r, 0, 0, {}});
    }
}
