/*
 * Starts a TLS-only test server whose certificate openssl makes on the spot, then checks that a
 * verify-full connection succeeds only when both the host name and the trusted authority match,
 * and that each kind of failure yields its own Chinese message. The fixture makes two authorities,
 * signs a certificate for localhost with one of them, and starts the server through the script
 * with the certificate folder in its environment. It then reads the server's port from the state
 * folder. TearDown stops the server only if the start succeeded; uri and openError build
 * connection strings and collect the error of opening one.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "Connection.h"
#include "Engine.h"
#include "Ledgers.h"
#include "StoreTestUtil.h"
#include "TempStore.h"

namespace {

// Waits up to two minutes for the program, run in folder. A timeout or a non-zero exit adds a
// failure showing the command line and its stderr, then returns false, so callers wrap it in
// ASSERT_TRUE to stop the setup.
bool run(const QString& program, const QStringList& arguments, const QString& folder,
         const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(u' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// A certificate authority of the test's own: `name`.crt and `name`.key.
bool makeAuthority(const QString& folder, const QString& name) {
    // Writes a self-signed certificate with an unencrypted P-256 key, valid for two days, whose
    // common name is name.
    return run(QStringLiteral("openssl"),
               {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                name + QStringLiteral(".crt"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-subj"), QStringLiteral("/CN=") + name},
               folder);
}

// A test server taking TLS connections with a certificate for the name
// "localhost" only, signed by an authority the test made; a second
// authority signed nothing.
class ServerTls : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SERVER(Ledger::Server);
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            GTEST_SKIP() << "no openssl (apt-get install openssl)";
        const QString d = certs.path();
        ASSERT_TRUE(makeAuthority(d, QStringLiteral("shop-ca")));
        ASSERT_TRUE(makeAuthority(d, QStringLiteral("other-ca")));
        QFile ext(d + QStringLiteral("/server.ext"));
        ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=DNS:localhost\n");
        ext.close();
        ASSERT_TRUE(
            run(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                 QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
                 QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=localhost")},
                d));
        // Signs the server's request with shop-ca only; other-ca signs nothing, so trusting it as
        // root must fail verification.
        ASSERT_TRUE(
            run(QStringLiteral("openssl"),
                {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                 QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("shop-ca.crt"),
                 QStringLiteral("-CAkey"), QStringLiteral("shop-ca.key"),
                 QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                 QStringLiteral("server.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                 QStringLiteral("-extfile"), QStringLiteral("server.ext")},
                d));
        script = qEnvironmentVariable("LANTONG_PG_SCRIPT");
        ASSERT_FALSE(script.isEmpty()) << "LANTONG_PG_SCRIPT is not set";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Hands the script the folder holding server.crt and server.key.
        env.insert(QStringLiteral("PG_TEST_SSL_DIR"), d);
        ASSERT_TRUE(run(script, {QStringLiteral("start"), state.path()}, d, env));
        // Set only after a successful start, so a skipped or failed setup never runs stop.
        started = true;
        QFile port(state.path() + QStringLiteral("/port"));
        ASSERT_TRUE(port.open(QIODevice::ReadOnly));
        // The script leaves the port in a file in the state folder; trimmed drops the trailing
        // newline.
        this->port = QString::fromUtf8(port.readAll()).trimmed();
    }
    void TearDown() override {
        if (started) run(script, {QStringLiteral("stop"), state.path()}, certs.path());
    }

    QString uri(const QString& host, const QString& authority) const {
        return QStringLiteral(
                   "postgresql://lantong@%1:%2/lantong?sslmode=verify-full&sslrootcert=%3")
            .arg(host, port, certs.path() + u'/' + authority);
    }
    QString openError(const QString& connectionString) {
        store::Connection c;
        c.setConnectionString(connectionString);
        // Each call uses a new Connection, so no earlier session is reused.
        return storeErrorOf([&] { c.open(); });
    }

    QTemporaryDir certs, state;
    QString script, port;
    bool started = false;
};

}  // namespace

TEST_F(ServerTls, VerifyFullConnectsOnlyToTheServerItsCertificateNames) {
    // The name on the certificate, signed by the shop's authority: an
    // encrypted connection.
    store::Connection c;
    c.setConnectionString(uri(QStringLiteral("localhost"), QStringLiteral("shop-ca.crt")));
    // pg_stat_ssl, filtered to this session's own backend, shows whether this link is encrypted;
    // the ssl flag reads back as 1.0 when true.
    auto q = c.engine().prepare(
        QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"));
    ASSERT_TRUE(q->step());
    EXPECT_EQ(q->number(0), 1.0);

    // Another name for the same server: the certificate does not carry it.
    const QString wrongName =
        openError(uri(QStringLiteral("127.0.0.1"), QStringLiteral("shop-ca.crt")));
    EXPECT_TRUE(
        wrongName.startsWith(u8("服务器“127.0.0.1”上的数据库“lantong”的证书上写的服务器名称"
                                "与连接地址中的“127.0.0.1”不符")))
        << wrongName.toStdString();
    EXPECT_TRUE(wrongName.contains(u8("请检查 lantong.conf 中的服务器名称")))
        << wrongName.toStdString();

    // A certificate the shop's authority did not sign.
    const QString unknown =
        openError(uri(QStringLiteral("localhost"), QStringLiteral("other-ca.crt")));
    EXPECT_TRUE(unknown.startsWith(u8("服务器“localhost”上的数据库“lantong”的证书不是由根证书")))
        << unknown.toStdString();
    // The message names the sslrootcert setting so the user knows which file to check.
    EXPECT_TRUE(unknown.contains(QLatin1String("sslrootcert"))) << unknown.toStdString();

    // No root certificate where lantong.conf says.
    const QString missing =
        openError(uri(QStringLiteral("localhost"), QStringLiteral("missing.crt")));
    EXPECT_TRUE(missing.startsWith(
        u8("找不到或读不了连接服务器“localhost”上的数据库“lantong”要用的根证书文件")))
        << missing.toStdString();
}
