#include <gtest/gtest.h>

#include <memory>

#include "Connection.h"
#include "Engine.h"
#include "Ledgers.h"
#include "ServerLedger.h"
#include "StoreTestUtil.h"
#include "TempStore.h"

// A server's failure reaches the user with a Chinese first line chosen by
// its SQLSTATE, and the server's own words below it.
namespace {

struct Case {
    const char* sqlstate;
    store::FailureKind kind;
    const char* firstLineStart;
};

store::Error errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const store::Error& e) {
        return e;
    }
    return store::Error(QStringLiteral("<no error>"));
}

}  // namespace

TEST(ServerFailure, EachKindHasItsChineseFirstLineAndTheServersWordsBelow) {
    SKIP_WITHOUT_SERVER(Ledger::Server);
    TempStore ts(Ledger::Server);
    using Kind = store::FailureKind;
    const Case cases[] = {
        {"55P03", Kind::LockTimeout, "另一台电脑正在使用这条记录"},
        {"57014", Kind::StatementTimeout, "服务器“127.0.0.1”上的数据库"},
        {"53100", Kind::ServerFull, "服务器“127.0.0.1”上的数据库"},
        {"53300", Kind::ServerFull, "服务器“127.0.0.1”上的数据库"},
        {"42P07", Kind::AlreadyExists, "服务器“127.0.0.1”上的数据库"},
        {"42501", Kind::NotPermitted, "登录“lantong”没有权限"},
        {"40001", Kind::Conflict, "另一台电脑同时在修改同样的记录"},
        {"40P01", Kind::Conflict, "另一台电脑同时在修改同样的记录"},
    };
    store::Connection c;
    c.setConnectionString(ts.connectionString());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sqlstate);
        const QString raise =
            QStringLiteral(
                "DO $$ BEGIN RAISE EXCEPTION 'server words %1' USING ERRCODE = '%1'; "
                "END $$")
                .arg(QLatin1String(k.sqlstate));
        // Both ways a statement goes: prepared, and run as it is.
        for (int prepared = 0; prepared < 2; ++prepared) {
            const store::Error e = errorOf([&] {
                if (prepared)
                    c.engine().prepare(raise)->step();
                else
                    c.exec(raise);
            });
            EXPECT_EQ(e.kind(), k.kind);
            const QStringList lines = e.message().split(u'\n');
            ASSERT_GE(lines.size(), 2) << e.message().toStdString();
            EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(k.firstLineStart)))
                << lines[0].toStdString();
            EXPECT_TRUE(lines[1].contains(QStringLiteral("server words")))
                << e.message().toStdString();
        }
    }
}

// The real causes: a row another session holds past the lock timeout, a
// statement past the statement timeout, a ledger made twice.
TEST(ServerFailure, RealCausesAreClassified) {
    SKIP_WITHOUT_SERVER(Ledger::Server);
    TempStore ts(Ledger::Server);
    const qint64 pen = ts.insertGoods(QStringLiteral("A"), u8("钢笔"), 5, 10);
    store::Connection holder, waiter;
    holder.setConnectionString(ts.connectionString());
    waiter.setConnectionString(ts.connectionString());
    holder.exec(QStringLiteral("BEGIN"));
    holder.exec(QStringLiteral("SELECT * FROM \"表1\" WHERE \"ID\" = %1 FOR UPDATE").arg(pen));
    waiter.exec(QStringLiteral("SET lock_timeout = '200ms'"));
    store::Error e = errorOf([&] {
        waiter.exec(QStringLiteral("UPDATE \"表1\" SET \"备注\" = 'x' WHERE \"ID\" = %1").arg(pen));
    });
    EXPECT_EQ(e.kind(), store::FailureKind::LockTimeout) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(QLatin1String("lock timeout"))) << e.message().toStdString();
    holder.exec(QStringLiteral("ROLLBACK"));

    waiter.exec(QStringLiteral("SET statement_timeout = '100ms'"));
    e = errorOf([&] { waiter.exec(QStringLiteral("SELECT pg_sleep(2)")); });
    EXPECT_EQ(e.kind(), store::FailureKind::StatementTimeout) << e.message().toStdString();
    waiter.exec(QStringLiteral("SET statement_timeout = 0"));

    e = errorOf([&] { store::ServerLedger::create(waiter); });
    EXPECT_EQ(e.kind(), store::FailureKind::AlreadyExists) << e.message().toStdString();
    EXPECT_TRUE(e.message().startsWith(u8("服务器“127.0.0.1”上的数据库“store_tests”里已经有账本")))
        << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(QLatin1String("already exists")));
}
