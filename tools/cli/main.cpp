// lantong-cli: the program's reports, exports, backups and checks from a
// shell, without a window or a display.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

#include "CliCommand.h"
#include "Connection.h"
#include "ServerLogin.h"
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
        "没有 --db 和 --server 时，使用当前目录中 lantong.conf 所指的服务器，或者当前目录下的 "
        "data.mdb；安装的程序在当前目录没有 data.mdb 时，使用用户数据文件夹 "
        "$XDG_DATA_HOME/lantong（默认 ~/.local/share/lantong）中的 data.mdb，与从菜单启动的 "
        "lantong 相同。\n"
        "Without --db or --server: the server the working directory's lantong.conf names, or "
        "data.mdb in the working directory; the installed program, where the working directory "
        "holds no data.mdb, uses data.mdb in the user's data folder, as lantong from the menu "
        "does.\n"
        "lantong-cli --version 显示版本 / prints the version.\n\n命令 / commands:\n");
    for (const auto& c : commands)
        text += QStringLiteral("  %1 %2\n      %3\n").arg(c.name, c.arguments, c.summary);
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

// Installed, the program finds the user's data as lantong does: it knows
// itself installed by the folder it lies in.
bool installed() {
#ifdef LANTONG_INSTALL_BINDIR
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
               .absolutePath() ==
           QFileInfo(QStringLiteral(LANTONG_INSTALL_BINDIR)).canonicalFilePath();
#else
    return false;
#endif
}

// Without --db or --server: the working directory's server or data.mdb,
// else (installed) the user's data folder's data.mdb.
QString defaultDatabase() {
    const QString server = store::Connection::configuredServer(QDir::currentPath());
    if (!server.isEmpty()) return server;
    const QString here = QDir::current().absoluteFilePath(QStringLiteral("data.mdb"));
    if (QFileInfo::exists(here) || !installed()) return here;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/lantong/data.mdb");
}

int refuse(const QString& chinese, const QString& english) {
    cli::printError(chinese + QStringLiteral("，请用 lantong-cli --help 查看用法"), english);
    return 2;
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
    // A server login without a line in the password file is asked for on
    // the terminal.
    store::setPasswordPrompt(store::askPasswordOnTerminal);

    QString database;
    while (!arguments.isEmpty() && arguments.first().startsWith(u'-')) {
        const QString option = arguments.takeFirst();
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            printHelp(commands);
            return 0;
        }
        if (option == QLatin1String("--version")) {
            std::printf("lantong-cli %s\n", lantong::kVersion);
            return 0;
        }
        if (option != QLatin1String("--db") && option != QLatin1String("--server"))
            return refuse(QStringLiteral("未知的选项“%1”").arg(option),
                          QStringLiteral("unknown option"));
        if (!database.isEmpty())
            return refuse(QStringLiteral("--db 和 --server 只能给一个"),
                          QStringLiteral("one of --db and --server"));
        if (arguments.isEmpty() || arguments.first().startsWith(u'-'))
            return refuse(QStringLiteral("选项 %1 后面缺少它的值").arg(option),
                          QStringLiteral("%1 needs a value").arg(option));
        database = arguments.takeFirst();
    }
    if (arguments.isEmpty()) {
        printHelp(commands);
        return 2;
    }
    const QString name = arguments.takeFirst();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&name](const cli::Command& c) { return c.name == name; });
    if (command == commands.end())
        return refuse(QStringLiteral("未知的命令“%1”").arg(name),
                      QStringLiteral("unknown command"));
    for (const QString& a : arguments) {
        if (a.startsWith(u'-') && a.size() > 1 && !command->options.contains(a))
            return refuse(QStringLiteral("命令 %1 没有选项“%2”").arg(name, a),
                          QStringLiteral("unknown option"));
    }
    if (database.isEmpty()) database = defaultDatabase();
    // The one wording of a data file that is not there, for every command.
    if (command->opensDataFile && !store::Connection::namesServer(database) &&
        !QFileInfo(database).isFile()) {
        cli::printError(
            QStringLiteral("找不到数据文件“%1”，请用 --db 指定数据文件")
                .arg(QDir::toNativeSeparators(QFileInfo(database).absoluteFilePath())),
            QStringLiteral("no data file there; name one with --db"));
        return 1;
    }
    return command->run(arguments, database);
}
