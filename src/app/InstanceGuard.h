#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QWidget;

namespace app {

// One running copy of the program per data file. Two copies on one data.mdb
// would each sell from their own loaded lists, and a second one could read
// the file before the first has rolled back an unfinished write. The first
// copy holds an flock on the data file itself, which every name, link and
// mount of the file shares, whoever runs it; a later start that cannot take
// it asks the running copy, on a local socket, to come forward, and ends.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit InstanceGuard(const QString& dataFile, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // Takes the data file for this copy until the guard goes. False when
    // another copy holds it. A file that is not there (or cannot be read)
    // is not held: the start says what is wrong with it.
    bool claim();
    // A start's way in: claim() the file, else bring forward the copy that
    // holds it. A copy just starting may not answer yet, so this asks again
    // for up to `waitMs`; Held when it never answered (it runs for another
    // user, or with another TMPDIR).
    enum class Start { Claimed, Forwarded, Held };
    Start claimOrForward(int waitMs = 5000);
    // Why a start ends when claim() failed and the running copy did not
    // answer (it runs for another user, or with another TMPDIR).
    QString heldMessage() const;

    // The socket name for a data file: the same for every path that leads to
    // the same file.
    static QString serverName(const QString& dataFile);
    // data.mdb in the working directory, as the windows open it.
    static QString currentDataFile();

    // Asks a copy running on the same file to bring its window forward.
    // True when one is running.
    bool callRunningCopy();
    // Answers later starts from now on, running `bringForward` for each.
    // False when another copy serves the name already.
    bool serve(std::function<void()> bringForward);

private:
    void answer();

    QString m_file;
    QString m_name;
    int m_lock = -1;  // open for the whole run: closing it early would drop the engine's locks
    QLocalServer* m_server = nullptr;
    std::function<void()> m_bringForward;
};

// Brings the program to the front: the window the user is working in (a
// modal one if it is up, else `mainWindow`), raised and activated.
void bringForward(QWidget* mainWindow);

}  // namespace app
