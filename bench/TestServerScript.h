#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include "StoreError.h"

// Runs the test server script (start|halt|resume|stop) on the server kept in
// STATE; the server benches make and throw away their own server with it.
inline void testServerScript(const QString& command, const QString& state) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(LANTONG_PG_SCRIPT), {command, state});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        throw store::Error(QStringLiteral("pg-test-server.sh %1 failed").arg(command));
}
