#pragma once
// One editor per user and display: a second launch hands the files named on
// its command line to the running editor over a local socket and ends. What
// arrives on the socket is untrusted: a malformed message is dropped, and
// sizes are bounded.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLocalServer;

namespace lv {

// The socket's name for this user and display.
QString singleInstanceName();

// The message that carries the paths; empty when there are too many or
// they are too long.
QByteArray handOverMessage(const QStringList& paths);
// The paths of a message, or nothing for anything but a well-formed one.
std::optional<QStringList> handedOverPaths(const QByteArray& message);

// Hands the paths (absolute) to a running editor; true when one took them.
bool handOverToRunningInstance(const QString& name, const QStringList& paths);

class SingleInstanceServer final : public QObject {
    Q_OBJECT
public:
    // `received` gets the paths of every well-formed hand-over.
    SingleInstanceServer(QString name, std::function<void(QStringList)> received, QObject* parent = nullptr);
    // Starts listening, taking over a socket left behind by an editor that crashed.
    bool listen();

private:
    QString name_;
    std::function<void(QStringList)> received_;
    QLocalServer* server_;
};

} // namespace lv
