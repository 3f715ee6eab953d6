#include "Reopen.h"

#include "Connection.h"
#include "Dataset.h"

namespace store {

Connection::Mark reopen(Connection& connection, const std::vector<Reload>& datasets) {
    // A connection already open on the very file the reload names stays open:
    // it reads what a new one would, and keeps counting other connections'
    // commits for the windows that skip reading rows that did not change.
    const QString target = Connection::currentConnectionString();
    if (!connection.opensSameFile(target)) connection.close();
    for (const Reload& r : datasets) r.dataset->closeForReload();
    connection.setConnectionString(target);
    for (const Reload& r : datasets) r.dataset->clearStatement();
    for (const Reload& r : datasets) r.dataset->setStatement(r.statement);
    connection.open();
    const Connection::Mark before = connection.mark();
    for (const Reload& r : datasets) r.dataset->open();
    return before;
}

void reconnect(Connection& connection, Dataset& dataset) {
    connection.close();
    dataset.close();
    connection.setConnectionString(Connection::currentConnectionString());
    dataset.open();
    connection.open();
}

QString dateTimeText(const QDateTime& value) {
    const QString date = value.date().toString(QStringLiteral("yyyy/M/d"));
    if (value.time() == QTime(0, 0)) return date;
    return date + u' ' + value.time().toString(QStringLiteral("H:mm:ss"));
}

}  // namespace store
