/*
 * Passes file paths from a newly started editor to a running one over a local socket. The sender
 * writes one message, a header line and then one path per line, and disconnects. The server
 * gathers the bytes and parses them only at the disconnect, which marks the end of the message.
 * Both sides apply the same limits on size and path count.
 */
#include "shell/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimer>

#include <unistd.h>

namespace lv {

namespace {

const QByteArray header = "lithovanta-open 1\n";
constexpr qint64 maxMessageBytes = 4 << 20;
constexpr int maxPaths = 10'000;
constexpr int connectTimeoutMs = 500;

} // namespace

QString singleInstanceName()
{
    // User 1000 on display ":0" gets "lithovanta-1000-_0"; the Wayland name counts only when
    // DISPLAY is empty.
    QString display = QProcessEnvironment::systemEnvironment().value("DISPLAY");
    if (display.isEmpty()) display = QProcessEnvironment::systemEnvironment().value("WAYLAND_DISPLAY");
    display.replace(QRegularExpression("[^A-Za-z0-9_.-]"), "_");
    return QString("lithovanta-%1-%2").arg(getuid()).arg(display);
}

QByteArray handOverMessage(const QStringList& paths)
{
    if (paths.size() > maxPaths) return {};
    QByteArray message = header;
    for (const QString& path : paths) {
        // A newline ends a path in the message, so a path holding one would arrive as two.
        if (path.contains('\n')) return {};
        message += path.toUtf8() + '\n';
    }
    return message.size() > maxMessageBytes ? QByteArray() : message;
}

std::optional<QStringList> handedOverPaths(const QByteArray& message)
{
    if (message.size() > maxMessageBytes || !message.startsWith(header) || !message.endsWith('\n')) return std::nullopt;
    QStringList paths;
    // A bare header is a valid message with no paths. It must return here, as there is no final
    // newline left to chop.
    if (message.size() == header.size()) return paths;
    // "/a\n/b\n" loses its last newline and splits into "/a" and "/b"; unchopped, it would yield a
    // third, empty line and be refused.
    const QList<QByteArray> lines = message.mid(header.size()).chopped(1).split('\n');
    if (lines.size() > maxPaths) return std::nullopt;
    for (const QByteArray& line : lines) {
        const QString path = QString::fromUtf8(line);
        // Invalid UTF-8 is replaced on decoding, so encoding it again gives different bytes.
        if (path.isEmpty() || path.contains(QChar(0)) || path.toUtf8() != line) return std::nullopt;
        paths << path;
    }
    return paths;
}

bool handOverToRunningInstance(const QString& name, const QStringList& paths)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(connectTimeoutMs)) return false;
    const QByteArray message = handOverMessage(paths);
    if (message.isEmpty()) return true; // an editor runs; what we were given cannot be sent, so nothing is
    socket.write(message);
    if (!socket.waitForBytesWritten(2000)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(2000);
    return true;
}

SingleInstanceServer::SingleInstanceServer(QString name, std::function<void(QStringList)> received, QObject* parent)
    : QObject(parent), name_(std::move(name)), received_(std::move(received)), server_(new QLocalServer(this))
{
    // Must be set before listen(), which creates the socket with these access rights.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            auto* buffer = new QByteArray;
            // A peer that never finishes is cut off.
            QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
                buffer->append(socket->readAll());
                // The abort can run the disconnected handler, which deletes the buffer, so nothing
                // after it may touch the buffer.
                if (buffer->size() > maxMessageBytes) socket->abort();
            });
            QObject::connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (const auto paths = handedOverPaths(*buffer)) received_(*paths);
                delete buffer;
                socket->deleteLater();
            });
        }
    });
}

bool SingleInstanceServer::listen()
{
    if (server_->listen(name_)) return true;
    // This would also take the name from a live editor, so try handOverToRunningInstance first.
    QLocalServer::removeServer(name_);
    return server_->listen(name_);
}

} // namespace lv
