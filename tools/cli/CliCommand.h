#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace cli {

// One command of lantong-cli: its name, the arguments it takes, one line of
// help, and what it does. run() gets the arguments after the command name
// and the database path, and returns the exit status; errors go to stderr as
// one line in Chinese and English. Any other argument starting with "-" than
// `options` is refused before run(); so is a data file that is not there,
// unless the command needs a server ledger (`opensDataFile` false).
struct Command {
    QString name;
    QString arguments;
    QString summary;
    std::function<int(const QStringList& arguments, const QString& database)> run;
    QStringList options = {};
    bool opensDataFile = true;
};

// Prints one error line to stderr: the Chinese, then the English (when
// there is any) once, in parentheses.
void printError(const QString& chinese, const QString& english = QString());
// Prints a store failure as one such line: its Chinese first line, the
// engine's and the system's words in parentheses. A failure told in English
// only gets `chinese` before it.
void printFailure(const QString& message, const QString& chinese);

// The command groups; each file of this folder adds its own.
std::vector<Command> reportCommands();
std::vector<Command> dataCommands();
std::vector<Command> analysisCommands();

}  // namespace cli
