#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace nx::app {

// One window program per database. The first start listens on a local socket in the
// user's runtime folder, named after the database file; a second start finds it there,
// asks it to come to the front and ends, instead of failing on the database's lock.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // databaseFile: the database this start would open. `runtimeFolder` is where the
    // socket lives; empty means the user's runtime folder.
    explicit SingleInstance(const QString& databaseFile, const QString& runtimeFolder = {});

    // Another start of this database is running and was asked to come to the front.
    bool handedOver() const { return handedOver_; }
    // This start is the one the next starts find.
    bool isListening() const { return server_.isListening(); }

signals:
    // A later start asked for this one's window.
    void activationRequested();

private:
    void acceptConnection();

    QLocalServer server_;
    bool handedOver_ = false;
};

}  // namespace nx::app
