#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QWidget;

namespace app {

// One running copy of the program per data file. Two copies on one data.mdb
// would each sell from their own loaded lists; so the first copy answers on
// a local socket named after the file's canonical path, and a later start
// asks it to come forward and ends instead of opening the file again.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit InstanceGuard(const QString& dataFile, QObject* parent = nullptr);
    ~InstanceGuard() override;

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

    QString m_name;
    QLocalServer* m_server = nullptr;
    std::function<void()> m_bringForward;
};

// Brings the program to the front: the window the user is working in (a
// modal one if it is up, else `mainWindow`), raised and activated.
void bringForward(QWidget* mainWindow);

}  // namespace app
