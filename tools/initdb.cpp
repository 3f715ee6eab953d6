// Writes a new blank data.mdb: the five tables, and with --company/--website
// the company row, since the company window shows those two read-only. With
// --server URI it makes an empty database on a PostgreSQL server the ledger
// instead.
#include <QCoreApplication>
#include <QTextStream>

#include "BlankFile.h"
#include "Connection.h"
#include "StoreError.h"
#include "Version.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString path, company, website, server;
    bool haveCompany = false;
    QTextStream err(stderr);
    if (args == QStringList{QStringLiteral("--version")}) {
        QTextStream(stdout) << "lantong-initdb " << lantong::kVersion << "\n";
        return 0;
    }
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if ((a == QLatin1String("--company") || a == QLatin1String("--website")) &&
            i + 1 < args.size()) {
            (a == QLatin1String("--company") ? company : website) = args[++i];
            haveCompany = true;
        } else if (a == QLatin1String("--server") && i + 1 < args.size() && server.isEmpty()) {
            server = args[++i];
        } else if (!a.startsWith(QLatin1String("--")) && path.isEmpty()) {
            path = a;
        } else {
            path.clear();
            break;
        }
    }
    if (path.isEmpty() == server.isEmpty() ||
        (!server.isEmpty() && !store::Connection::namesServer(server))) {
        err << "usage: lantong-initdb PATH [--company NAME] [--website URL]\n"
               "       lantong-initdb --server postgresql://USER@HOST/DATABASE [--company NAME] "
               "[--website URL]\n"
               "       lantong-initdb --version\n";
        return 2;
    }
    try {
        std::optional<store::CompanyIdentity> identity;
        if (haveCompany) identity = store::CompanyIdentity{company, website};
        if (server.isEmpty())
            store::createBlankFile(path, identity);
        else
            store::createServerLedger(server, identity);
    } catch (const store::Error& e) {
        err << e.message() << "\n";
        return 1;
    }
    return 0;
}
