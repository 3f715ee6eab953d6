#include "DataFileCommands.h"

#include <optional>

#include "Connection.h"
#include "DataFile.h"
#include "Messages.h"
#include "StoreError.h"

namespace app {
namespace {

namespace DataFile = store::DataFile;
using listui::Messages;

void failed(QWidget* parent, const QString& message, const QString& reason) {
    Messages::show(parent, message + u'\n' + reason);
}

}  // namespace

DataFileCommands::DataFileCommands()
    : m_backupDialog(listui::FileChoice::Mode::Save, QStringLiteral("SaveDialog2")),
      m_restoreDialog(listui::FileChoice::Mode::Open, QStringLiteral("OpenDialog1")) {}

QString DataFileCommands::databasePath() {
    return store::Connection::dataSource(store::Connection::currentConnectionString());
}

void DataFileCommands::backup(QWidget* parent) {
    const QString chosen = m_backupDialog.choose(parent);
    if (chosen.isEmpty()) return;
    try {
        DataFile::backup(databasePath(), DataFile::backupNameFor(chosen));
    } catch (const store::Error& e) {
        failed(parent, kBackupFailed, e.message());
        return;
    }
    Messages::show(parent, kBackedUp);
}

bool DataFileCommands::restore(QWidget* parent, const std::function<void()>& closeList) {
    const QString chosen = m_restoreDialog.choose(parent);
    if (chosen.isEmpty()) return false;
    // The chosen file is copied and the copy checked while everything is
    // still open: a refused file (the data file itself among them) leaves
    // the program as it was.
    std::optional<DataFile::Restore> restore;
    try {
        restore.emplace(chosen, databasePath());
    } catch (const DataFile::Restore::CopyFailed& e) {
        // As when the replacing fails: the list stays closed until its next reload.
        if (closeList) closeList();
        failed(parent, kRestoreFailed, e.message());
        return false;
    } catch (const store::Error& e) {
        failed(parent, kRestoreFailed, e.message());
        return false;
    }

    if (closeList) closeList();
    // No connection of the program may hold the old file while it is replaced.
    const std::vector<store::Connection*> others = store::Connection::openConnections();
    for (store::Connection* c : others) c->close();
    try {
        restore->commit();
    } catch (const store::Error& e) {
        // The old file is still there: the other windows carry on with it.
        for (store::Connection* c : others) {
            try {
                c->open();
            } catch (const store::Error&) {
            }
        }
        failed(parent, kRestoreFailed, e.message());
        return false;
    }
    Messages::show(parent, kRestored);
    return true;
}

}  // namespace app
