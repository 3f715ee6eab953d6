#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "Connection.h"
#include "Ledgers.h"
#include "ServerLogin.h"
#include "StoreTestUtil.h"
#include "TempStore.h"

namespace {

// A connection string with the login and database of the test server put in.
QString withLogin(const QString& uri, const QString& login, const QString& database) {
    QString out = uri.left(uri.lastIndexOf(u'/') + 1) + database;
    out.replace(QStringLiteral("://lantong@"), QStringLiteral("://%1@").arg(login));
    return out;
}

const QString kOpened = QStringLiteral("<no error>");

}  // namespace

// A password in lantong.conf or on the command line would be readable by
// anyone: such a connection string is refused, before any connection,
// with a message pointing at the password file, and without the password.
TEST(ServerLogin, APasswordInTheConnectionStringIsRefused) {
    TempStore local;
    for (const char* uri : {"postgresql://till:geheim@shop-pc/lantong",
                            "postgresql://till@shop-pc/lantong?password=geheim",
                            "postgres://shop-pc/lantong?sslmode=verify-full&password=geheim"}) {
        store::Connection c;
        c.setConnectionString(QString::fromUtf8(uri));
        const QString message = storeErrorOf([&] { c.open(); });
        EXPECT_TRUE(
            message.startsWith(u8("服务器“shop-pc”上的数据库“lantong”的连接地址里写着密码")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("~/.pgpass"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("PGPASSFILE"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QLatin1String("geheim"))) << message.toStdString();
    }
    // The same from lantong.conf.
    QFile conf(local.dir() + QStringLiteral("/lantong.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[server]\nuri=postgresql://till:geheim@shop-pc/lantong\n");
    conf.close();
    store::Connection c;
    EXPECT_TRUE(storeErrorOf([&] { c.open(); }).contains(QLatin1String("~/.pgpass")));
    // A login without one is let through to the server (unreachable here).
    c.setConnectionString(QStringLiteral("postgresql://till@127.0.0.1:1/lantong"));
    EXPECT_TRUE(storeErrorOf([&] { c.open(); }).startsWith(u8("无法连接")));
}

// A login with a password on the test server (scram-sha-256): the password
// comes from the password file, or else from the prompt, once per run; a
// prompt answered with nothing or with a wrong password is refused.
class PasswordLogin : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SERVER(Ledger::Server);
        admin = TempStore::testServerUri();
        store::Connection c;
        c.setConnectionString(admin);
        c.exec(QStringLiteral(
            "DO $$ BEGIN "
            "IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'lantong_password_logins') THEN "
            "CREATE ROLE lantong_password_logins NOLOGIN; END IF; "
            "IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'pwtill') THEN "
            "CREATE ROLE pwtill LOGIN IN ROLE lantong_password_logins; END IF; END $$"));
        c.exec(QStringLiteral("ALTER ROLE pwtill PASSWORD 'geheim 密码'"));
        // No password file of whoever runs the tests.
        qputenv("PGPASSFILE", QFile::encodeName(dir.filePath(QStringLiteral("pgpass"))));
        uri = [admin = admin](const char* tag) {
            return withLogin(admin, QStringLiteral("pwtill"), QStringLiteral("lantong")) +
                   QStringLiteral("?application_name=") + QLatin1String(tag);
        };
    }
    void TearDown() override {
        store::setPasswordPrompt({});
        qunsetenv("PGPASSFILE");
    }
    // Opens `uri` with a prompt that answers `answer`; the message, or
    // kOpened.
    QString openWith(const QString& connectionString, std::optional<QString> answer) {
        store::setPasswordPrompt([&, answer](const QString& server, const QString& login) {
            asked << server + u' ' + login;
            return answer;
        });
        store::Connection c;
        c.setConnectionString(connectionString);
        return storeErrorOf([&] { c.open(); });
    }

    QTemporaryDir dir;
    QString admin;
    std::function<QString(const char*)> uri;
    QStringList asked;
};

TEST_F(PasswordLogin, ThePromptIsAskedOnceWhenThePasswordFileHasNone) {
    EXPECT_EQ(openWith(uri("prompt"), u8("geheim 密码")), kOpened);
    EXPECT_EQ(asked, QStringList{u8("服务器“127.0.0.1”上的数据库“lantong” pwtill")});
    // Another connection of the run (a second window, a reconnect) is not
    // asked again.
    EXPECT_EQ(openWith(uri("prompt"), QString()), kOpened);
    EXPECT_EQ(asked.size(), 1);
    // The password changed on the server meanwhile: asked again.
    store::Connection c;
    c.setConnectionString(admin);
    c.exec(QStringLiteral("ALTER ROLE pwtill PASSWORD 'neu'"));
    EXPECT_EQ(openWith(uri("prompt"), QStringLiteral("neu")), kOpened);
    EXPECT_EQ(asked.size(), 2);
}

TEST_F(PasswordLogin, NoPasswordOrAWrongOneIsRefused) {
    const QString none = openWith(uri("none"), std::nullopt);
    EXPECT_TRUE(none.startsWith(u8("没有登录“pwtill”的密码，无法连接服务器“127.0.0.1”")))
        << none.toStdString();
    EXPECT_TRUE(none.contains(QLatin1String("~/.pgpass"))) << none.toStdString();
    const QString wrong = openWith(uri("wrong"), QStringLiteral("falsch"));
    EXPECT_TRUE(wrong.startsWith(u8("登录“pwtill”的密码不对"))) << wrong.toStdString();
    // A wrong one is not kept: the next try asks again.
    EXPECT_EQ(openWith(uri("wrong"), u8("geheim 密码")), kOpened);
    EXPECT_EQ(asked.size(), 3);
    // Without any prompt (a program that cannot ask) it is refused too.
    store::setPasswordPrompt({});
    store::Connection c;
    c.setConnectionString(uri("noprompt"));
    EXPECT_TRUE(storeErrorOf([&] { c.open(); }).startsWith(u8("没有登录“pwtill”的密码")));
}

TEST_F(PasswordLogin, ThePasswordFileIsUsedWithoutAsking) {
    QFile file(dir.filePath(QStringLiteral("pgpass")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(u8("*:*:lantong:pwtill:geheim 密码\n").toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(openWith(uri("file"), std::nullopt), kOpened);
    EXPECT_TRUE(asked.isEmpty());
}
