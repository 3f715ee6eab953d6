// lantong-cli with a server login whose password is in no password file.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "Connection.h"
#include "Ledgers.h"
#include "TempStore.h"

// The command line asks on the terminal; without one (a nightly job) it
// says to use the password file, and never waits for input.
TEST(ServerPassword, WithoutATerminalTheCommandNamesThePasswordFile) {
    SKIP_WITHOUT_SERVER(Ledger::Server);
    const QString admin = TempStore::testServerUri();
    store::Connection c;
    c.setConnectionString(admin);
    c.exec(QStringLiteral(
        "DO $$ BEGIN "
        "IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'lantong_password_logins') THEN "
        "CREATE ROLE lantong_password_logins NOLOGIN; END IF; "
        "IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'pwcli') THEN "
        "CREATE ROLE pwcli LOGIN PASSWORD 'geheim' IN ROLE lantong_password_logins; END IF; "
        "END $$"));
    QString uri = admin;
    uri.replace(QStringLiteral("://lantong@"), QStringLiteral("://pwcli@"));

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSFILE"), home.filePath(QStringLiteral("pgpass")));
    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.start(qEnvironmentVariable("LANTONG_BIN") + QStringLiteral("/lantong-cli"),
              {QStringLiteral("--server"), uri, QStringLiteral("check")});
    cli.closeWriteChannel();
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_NE(cli.exitCode(), 0);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    EXPECT_TRUE(err.contains(
        QString::fromUtf8("服务器“127.0.0.1”上的数据库“lantong”要求输入登录“pwcli”的密码，"
                          "但标准输入不是终端")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("~/.pgpass"))) << err.toStdString();
}
