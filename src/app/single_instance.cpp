#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace nx::app {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
// A running start answers from its event loop; one that has not answered by then is hung.
constexpr int kAnswerMs = 3000;

QString socketPath(const QString& databaseFile, const QString& runtimeFolder)
{
    const QString folder = runtimeFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                               : runtimeFolder;
    // A hash keeps the name short enough for a socket address, whatever the path.
    const QByteArray key = QCryptographicHash::hash(QFileInfo(databaseFile).absoluteFilePath().toUtf8(),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(24);
    return folder + QStringLiteral("/NivexDataCoff-") + QString::fromLatin1(key);
}

}  // namespace

SingleInstance::SingleInstance(const QString& databaseFile, const QString& runtimeFolder)
{
    const QString path = socketPath(databaseFile, runtimeFolder);
    // Starts at the same moment look for each other one at a time, so exactly one listens.
    QLockFile turn(path + QStringLiteral(".lock"));
    turn.tryLock(2 * kAnswerMs);

    QLocalSocket running;
    running.connectToServer(path);
    if (running.waitForConnected(kAnswerMs)) {
        running.write(kActivate);
        running.waitForBytesWritten(kAnswerMs);
        running.disconnectFromServer();
        handedOver_ = true;
        return;
    }
    // Nobody answers: a socket left by a start that was killed is in the way.
    QLocalServer::removeServer(path);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(path))
        connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto readRequest = [this, socket] {
            if (!socket->canReadLine() && socket->bytesAvailable() < kActivate.size())
                return;
            if (socket->readLine(kActivate.size() + 1) == kActivate)
                emit activationRequested();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        readRequest();
    }
}

}  // namespace nx::app
