#pragma once

#include <QObject>

namespace nx::store {

// Announces every committed change of the measurements, so that whatever shows them
// (the views, the chart, a report preview) reads them again instead of being reloaded
// by hand. One per database; changes are announced after they are committed.
class DataNotifier final : public QObject {
    Q_OBJECT
public:
    // A device number that stands for every device.
    static constexpr int kEveryDevice = 0;

    using QObject::QObject;

    void announceDeviceData(int iddev) { emit deviceDataChanged(iddev); }
    void announceNames(int iddev) { emit namesChanged(iddev); }
    void announceMarks(int iddev) { emit marksChanged(iddev); }

signals:
    // Objects or results of the device were added or removed.
    void deviceDataChanged(int iddev);
    // A user's name of an object of the device changed.
    void namesChanged(int iddev);
    // Marks of objects or results of the device (or of every device) changed.
    void marksChanged(int iddev);
};

}  // namespace nx::store
