// lantong-cli: the program's reports, exports, backups and checks from a
// shell, without a window or a display.
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <cstdio>

#include "CliCommand.h"
#include "Connection.h"
#include "Version.h"

namespace {

std::vector<cli::Command> allCommands() {
    std::vector<cli::Command> commands = cli::reportCommands();
    for (auto& c : cli::dataCommands()) commands.push_back(std::move(c));
    for (auto& c : cli::analysisCommands()) commands.push_back(std::move(c));
    return commands;
}

void printHelp(const std::vector<cli::Command>& commands) {
    QString text = QStringLiteral(
        "用法 / usage: lantong-cli [--db PATH | --server URI] COMMAND ARGUMENTS\n"
        "数据文件默认为当前目录下的 data.mdb（或 lantong.conf 指定的服务器）/ the database is "
        "data.mdb in the working directory (or the server its lantong.conf names) unless --db "
        "or --server gives another.\n"
        "lantong-cli --version 显示版本 / prints the version.\n\n命令 / commands:\n");
    for (const auto& c : commands)
        text += QStringLiteral("  %1 %2\n      %3\n").arg(c.name, c.arguments, c.summary);
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

}  // namespace

namespace cli {

void printError(const QString& chinese, const QString& english) {
    QString line = QStringLiteral("lantong-cli: ") + chinese;
    if (!english.isEmpty()) line += QStringLiteral("（%1）").arg(english);
    // One line, also where an engine message brings line breaks of its own.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

void printFailure(const QString& message, const QString& chinese) {
    // The store's failures are a Chinese first line with the cause below it;
    // a few are the engine's words alone.
    const bool told = !message.isEmpty() && message.at(0).unicode() > 0x7f;
    if (!told) {
        printError(chinese, message);
        return;
    }
    const qsizetype end = message.indexOf(u'\n');
    if (end < 0) {
        printError(message);
        return;
    }
    // The first line names the file already.
    QString cause = message.mid(end + 1).split(u'\n').join(QStringLiteral("; "));
    static const QRegularExpression named(QStringLiteral("^Could not open database file '.*': "));
    cause.remove(named);
    printError(message.left(end), cause);
}

}  // namespace cli

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const auto commands = allCommands();

    QString database = QDir::current().filePath(QStringLiteral("data.mdb"));
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--db")) {
        database = arguments.at(1);
        arguments.remove(0, 2);
    } else if (arguments.size() >= 2 && arguments.first() == QLatin1String("--server")) {
        database = arguments.at(1);
        arguments.remove(0, 2);
    } else {
        // The working folder's lantong.conf names the server, as for the program.
        const QString server = store::Connection::configuredServer(QDir::currentPath());
        if (!server.isEmpty()) database = server;
    }
    if (arguments.isEmpty() || arguments.first() == QLatin1String("--help") ||
        arguments.first() == QLatin1String("-h")) {
        printHelp(commands);
        return arguments.isEmpty() ? 2 : 0;
    }
    if (arguments.first() == QLatin1String("--version")) {
        std::printf("lantong-cli %s\n", lantong::kVersion);
        return 0;
    }
    const QString name = arguments.takeFirst();
    for (const auto& c : commands) {
        if (c.name == name) return c.run(arguments, database);
    }
    cli::printError(QStringLiteral("未知的命令“%1”，请用 --help 查看命令").arg(name),
                    QStringLiteral("unknown command, see --help"));
    return 2;
}
