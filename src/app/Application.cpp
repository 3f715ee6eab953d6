/*
 * Starts the desktop program and keeps its windows alive. Free functions run before Qt starts:
 * they probe whether an X or Wayland server answers, so a missing display gives a message instead
 * of an abort. They also read the command line and set the locale, style, translations and font.
 * Application checks the data file and creates seven windows in a fixed order. It then wires their
 * signals so each window asks and Application shows the other, and runs the loop until the
 * purchase window closes. The analysis and counter windows are made on first request, and any
 * failure at start removes every window made so far and shows one error box.
 */
#include "Application.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "AnalysisWindow.h"
#include "CompanyDialog.h"
#include "Connection.h"
#include "ConnectionWork.h"
#include "CounterWindow.h"
#include "DataFile.h"
#include "GridLook.h"
#include "Messages.h"
#include "Pictures.h"
#include "PurchaseReport.h"
#include "PurchaseWindow.h"
#include "ReplacingFile.h"
#include "SalesDetailReport.h"
#include "SalesDetailsWindow.h"
#include "SalesSummaryReport.h"
#include "SalesWindow.h"
#include "ServerLedger.h"
#include "ServerLogin.h"
#include "ServerPasswordDialog.h"
#include "StartFolder.h"
#include "StoreError.h"
#include "Version.h"

namespace app {

namespace {

// The socket is opened only to test whether something accepts a connection, then closed at once;
// socket() failing counts as no answer.
bool connects(int family, const sockaddr* address, socklen_t size) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, address, size) == 0;
    ::close(fd);
    return ok;
}

bool unixSocketAnswers(const QByteArray& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int skip = abstract ? 1 : 0;  // an abstract name starts with a zero byte
    // The name, plus the leading zero byte of an abstract name, must fit in sun_path with room to
    // spare, else no connection is tried.
    if (path.size() + skip >= int(sizeof(address.sun_path))) return false;
    std::memcpy(address.sun_path + skip, path.constData(), std::size_t(path.size()));
    // A path name's length counts its terminating zero byte, while an abstract name's length is
    // exact, so the two forms send different lengths.
    const socklen_t size =
        socklen_t(offsetof(sockaddr_un, sun_path) + skip + path.size() + (abstract ? 0 : 1));
    return connects(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), size);
}

// Whether an X server answers at `display` ("[host]:number[.screen]"), the
// way Xlib reaches it: a local socket, else TCP port 6000 + number.
bool xServerAnswers(const QByteArray& display) {
    QByteArray name = display;
    const int slash = int(name.indexOf('/'));
    if (slash >= 0 && slash < name.indexOf(':')) name = name.mid(slash + 1);  // "unix/:0"
    // The last colon splits host from number: "localhost:10.0" gives host "localhost", number "10"
    // after the screen is cut off, and port 6010.
    const int colon = int(name.lastIndexOf(':'));
    if (colon < 0) return false;
    const QByteArray host = name.left(colon);
    QByteArray number = name.mid(colon + 1);
    if (const int dot = int(number.indexOf('.')); dot >= 0) number.truncate(dot);
    bool isNumber = false;
    const int n = number.toInt(&isNumber);
    if (!isNumber || n < 0) return false;
    // A local display is tried first as an abstract socket, then as the file of the same name.
    if (host.isEmpty() || host == "unix") {
        const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(n);
        return unixSocketAnswers(path, true) || unixSocketAnswers(path, false);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), QByteArray::number(6000 + n).constData(), &hints, &found) !=
        0)
        return false;
    bool ok = false;
    // Each resolved address is tried until one connects; a failed lookup means no answer.
    for (addrinfo* a = found; a && !ok; a = a->ai_next)
        ok = connects(a->ai_family, a->ai_addr, a->ai_addrlen);
    ::freeaddrinfo(found);
    return ok;
}

bool waylandAnswers() {
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty()) return false;
    // An absolute WAYLAND_DISPLAY is used as it stands; a bare name is looked up in
    // XDG_RUNTIME_DIR, and without that folder the answer is false.
    if (name.startsWith('/')) return unixSocketAnswers(name, false);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && unixSocketAnswers(runtime + '/' + name, false);
}

}  // namespace

bool displayAvailable() {
    // Qt aborts when the window system it picks does not answer: look first.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool x = !qEnvironmentVariableIsEmpty("DISPLAY") && xServerAnswers(qgetenv("DISPLAY"));
    // QT_QPA_PLATFORM is matched by prefix, so "wayland-egl" still asks the Wayland socket and
    // "xcb" asks only DISPLAY.
    if (platform.startsWith("xcb")) return x;
    if (platform.startsWith("wayland")) return waylandAnswers();
    if (!platform.isEmpty()) return true;  // offscreen, vnc, a framebuffer: no server to ask
    // With no platform named, either server answering is enough.
    return x || waylandAnswers();
}

QString noDisplayMessage() {
    // The installed program speaks of itself; a build in the tree of ./run.
    if (StartFolder::installed())
        return QStringLiteral(
            "岚桐进销存管理软件需要图形显示环境，但没有找到显示器（DISPLAY "
            "未设置，或者它所指的显示服务器没有运行）。请在图形桌面中从菜单启动"
            "“岚桐进销存管理软件”，或者在虚拟显示器 Xvfb 下运行：xvfb-run -a lantong\n"
            "This program needs a display, but none was found (DISPLAY is not set, or no display "
            "server answers there). Start it from the desktop's menu, or under Xvfb: "
            "xvfb-run -a lantong\n");
    return QStringLiteral(
        "岚桐进销存管理软件需要图形显示环境，但没有找到显示器（DISPLAY "
        "未设置，或者它所指的显示服务器没有运行）。\n"
        "可以在虚拟显示器 Xvfb 下运行：xvfb-run -a ./run  或  xvfb-run -a build/bin/lantong\n"
        "This program needs a display, but none was found (DISPLAY is not set, or no display "
        "server answers there).\n"
        "Run it under Xvfb: xvfb-run -a ./run  or  xvfb-run -a build/bin/lantong\n");
}

namespace {

// Qt's own options, which QApplication takes from the command line itself;
// true where a value follows.
constexpr std::pair<std::string_view, bool> kQtOptions[] = {
    {"-platform", true}, {"-platformpluginpath", true}, {"-platformtheme", true},
    {"-plugin", true},   {"-qwindowgeometry", true},    {"-geometry", true},
    {"-qwindowtitle", true}, {"-title", true},          {"-qwindowicon", true},
    {"-icon", true},     {"-display", true},            {"-name", true},
    {"-visual", true},   {"-style", true},              {"-stylesheet", true},
    {"-session", true},  {"-reverse", false},           {"-widgetcount", false},
    {"-nograb", false},  {"-dograb", false},            {"-sync", false}};

const char* const kHelp =
    "用法 / usage: lantong [--user-data] [--server URI]\n"
    "  在当前目录中打开 data.mdb / opens data.mdb in the working directory.\n"
    "  --user-data  在用户数据文件夹 $XDG_DATA_HOME/lantong（默认 ~/.local/share/lantong）"
    "中运行，第一次启动时新建空白数据文件 / runs in the user's data folder, making a blank "
    "data.mdb at the first start.\n"
    "  --server URI 这次运行使用 URI 所指的数据库服务器上的账本 / uses the ledger on "
    "the PostgreSQL server at URI for this run.\n"
    "  --version    显示版本 / prints the version.\n"
    "  --help       显示这些说明 / prints this help.\n";

}  // namespace

// arguments[0] is the program name, so scanning starts at 1. The first decisive argument wins:
// "lantong --bogus --help" is refused, while "lantong --help --bogus" prints the help.
CommandLine readCommandLine(const QStringList& arguments) {
    const auto refuse = [](const QString& line) {
        return CommandLine{CommandLine::Action::Refuse, QStringLiteral("lantong：") + line};
    };
    const QString seeHelp = QStringLiteral("请用 lantong --help 查看可用的选项。");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--version"))
            return {CommandLine::Action::Print, QStringLiteral("lantong %1\n").arg(lantong::kVersion)};
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return {CommandLine::Action::Print, QString::fromUtf8(kHelp)};
        if (a == StartFolder::userDataOption()) continue;
        if (a == QLatin1String("--server")) {
            // A following argument that starts with '-' counts as a missing value, so "--server
            // --help" is refused.
            if (i + 1 >= arguments.size() || arguments.at(i + 1).startsWith(u'-'))
                return refuse(QStringLiteral("选项 --server 后面缺少数据库服务器的地址。") + seeHelp);
            ++i;
            continue;
        }
        // Qt options are matched on the part before '=': "-style=fusion" carries its value, while
        // "-style fusion" also skips the next argument.
        const std::string name = a.section(u'=', 0, 0).toStdString();
        const auto qt = std::find_if(std::begin(kQtOptions), std::end(kQtOptions),
                                     [&](const auto& o) { return o.first == name; });
        if (qt != std::end(kQtOptions)) {
            if (qt->second && !a.contains(u'=')) ++i;
            continue;
        }
        // A mistyped option must not start the program on another ledger.
        if (a.startsWith(u'-')) return refuse(QStringLiteral("未知的选项“%1”。").arg(a) + seeHelp);
        return refuse(QStringLiteral("多余的参数“%1”。").arg(a) + seeHelp);
    }
    return {};
}

// Start gives no status, so the caller goes on to start the program; Print exits with 0 and Refuse
// with 2.
std::optional<int> answerCommandLine(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = readCommandLine(arguments);
    switch (line.action) {
        case CommandLine::Action::Start:
            return std::nullopt;
        case CommandLine::Action::Print:
            std::fputs(line.text.toLocal8Bit().constData(), stdout);
            return 0;
        case CommandLine::Action::Refuse:
            std::fputs((line.text + u'\n').toLocal8Bit().constData(), stderr);
            return 2;
    }
    return std::nullopt;
}

void initialise(QApplication& application) {
    // Calendars, date fields and standard dialogs in Chinese, whatever the machine's locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    // The standard dialogs and the print preview speak Chinese.
    auto* translator = new QTranslator(&application);
    // The translator is parented to the application so it lives as long as the application; if the
    // file is not found, the standard dialogs stay untranslated and start-up goes on.
    if (translator->load(QStringLiteral("qtbase_zh_CN"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    listui::look::installSongSubstitutions();
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    QApplication::setWindowIcon(listui::Pictures::windowIcon());
    // Only the main window's closing ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // A server login that the password file has no password for is asked.
    store::setPasswordPrompt(askServerPassword);
    // A row another computer holds never freezes the windows.
    listui::installServerWaits();
}

Application::Application() = default;

// The windows go before their owning pointers would free them in member order.
Application::~Application() {
    destroyWindows();
}

void Application::destroyWindows() {
    // Last created, first gone; hidden first so that nothing runs a leaving step.
    for (QWidget* w : windows()) w->hide();
    // The counter window has the sales window as its Qt parent, so it must be freed first;
    // otherwise the sales window would delete it as a child and the pointer would delete it again.
    m_counter.reset();
    m_analysis.reset();
    m_salesDetail.reset();
    m_details.reset();
    m_purchaseReport.reset();
    m_company.reset();
    m_salesSummary.reset();
    m_sales.reset();
    m_purchase.reset();
}

// Empty slots are skipped: before createWindows, after a failed start, or before the analysis and
// counter windows are opened.
QList<QWidget*> Application::windows() const {
    QList<QWidget*> out;
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_purchase.get(), m_sales.get(), m_salesSummary.get(),
                                         m_company.get(), m_purchaseReport.get(), m_details.get(),
                                         m_salesDetail.get(), m_analysis.get(), m_counter.get()})
        if (w) out << w;
    return out;
}

template <class Form>
void Application::create(std::unique_ptr<Form>& slot) {
    // Windows are built one at a time, so if a constructor throws, the slots after it stay empty
    // and the hook has seen only the earlier windows.
    slot = std::make_unique<Form>();
    if (m_hook) m_hook(slot.get());
}

// No parent is given because every window has just been destroyed.
void Application::fail(const QString& message) {
    destroyWindows();
    listui::Messages::show(nullptr, message, listui::Messages::Buttons::Ok,
                           listui::Messages::Icon::Critical, QStringLiteral("Application Error"));
}

namespace {

// The data file has the five tables with all their columns: otherwise the
// windows would each fail later, in the engine's words.
void checkDataFile() {
    store::Connection connection;
    connection.setConnectionString(store::Connection::currentConnectionString());
    connection.open();
    const QString missing = store::DataFile::missingSchemaPart(connection);
    // A server ledger and a local file get different advice, but either one refuses the start with
    // a NotOurs failure.
    if (!missing.isEmpty() && connection.onServer())
        throw store::Error(
            QStringLiteral("%1中的账本不完整：%2。本软件不能使用它，请让管理员用 lantong-cli check "
                           "检查服务器上的账本，改正后再启动。")
                .arg(store::Connection::describe(connection.connectionString()), missing),
            store::FailureKind::NotOurs);
    if (!missing.isEmpty())
        throw store::Error(
            QStringLiteral("数据文件“%1”不完整：%2。本软件不能使用它，请从备份恢复这个文件，"
                           "或者换上本软件的数据文件。")
                .arg(store::Connection::describe(connection.connectionString()), missing),
            store::FailureKind::NotOurs);
    // The record of deleted keys grows with every delete of every till: each
    // start keeps only its recent part. Housekeeping: no failure of it stops
    // the shop's work.
    if (!connection.onServer()) return;
    try {
        // Errors from pruning are swallowed, so a start never fails on it.
        store::ServerLedger::pruneOldDeletedKeys(connection);
    } catch (const store::Error&) {
    }
}

}  // namespace

// The data file is checked before any window exists, so a bad file gives one error box and no
// half-built windows.
bool Application::createWindows() {
    // Temporary files a killed backup, restore or export left beside the
    // data file; those another running copy is writing stay.
    store::ReplacingFile::removeStale(QDir::currentPath());
    try {
        checkDataFile();
        create(m_purchase);
        create(m_sales);
        create(m_salesSummary);
        create(m_company);
        create(m_purchaseReport);
        create(m_details);
        create(m_salesDetail);
    } catch (const store::Error& e) {
        fail(e.message());
        return false;
    } catch (const std::exception& e) {
        fail(QString::fromLocal8Bit(e.what()));
        return false;
    }
    // Wiring comes only after all seven windows exist, because the lambdas capture their raw
    // pointers.
    connectWindows();
    return true;
}

void Application::connectWindows() {
    PurchaseWindow* purchase = m_purchase.get();
    sales::SalesWindow* salesWindow = m_sales.get();
    sales::SalesDetailsWindow* details = m_details.get();
    company::CompanyDialog* company = m_company.get();

    // Ends every loop: the modal runs of the sales windows end too, without
    // their leaving steps.
    QObject::connect(purchase, &PurchaseWindow::closed, [] { QCoreApplication::exit(0); });
    // The company dialog runs modally, then focus returns to the purchase window.
    QObject::connect(purchase, &PurchaseWindow::companyRequested, purchase, [=] {
        company->exec();
        purchase->activateWindow();
    });
    // Only one of these windows shows at a time: the purchase window hides while the sales window
    // runs modally, and the sales window hides for the details window.
    QObject::connect(purchase, &PurchaseWindow::salesRequested, purchase, [=] {
        purchase->hide();
        salesWindow->showModal();
    });
    QObject::connect(salesWindow, &sales::SalesWindow::detailsRequested, salesWindow, [=] {
        salesWindow->hide();
        details->showModal();
    });
    // Each modal window is given the window it goes back to: details to sales, sales to purchase.
    salesWindow->setReturnWindow(purchase);
    details->setReturnWindow(salesWindow);
    // "【退出软件】" closes the main window, which ends the program.
    for (sales::ModalListForm* w : {static_cast<sales::ModalListForm*>(salesWindow),
                                    static_cast<sales::ModalListForm*>(details)})
        QObject::connect(w, &sales::ModalListForm::quitRequested, purchase, &QWidget::close);
    // The reports print the company record as the company window holds it.
    for (reports::ReportHolder* holder :
         {static_cast<reports::ReportHolder*>(m_purchaseReport.get()),
          static_cast<reports::ReportHolder*>(m_salesSummary.get()),
          static_cast<reports::ReportHolder*>(m_salesDetail.get())})
        holder->setCompanySource(&company->companyRecord());
    QObject::connect(purchase, &PurchaseWindow::analysisRequested, purchase,
                     [this] { openAnalysis(); });
    QObject::connect(salesWindow, &sales::SalesWindow::counterRequested, salesWindow,
                     [this] { openCounter(); });
    // Each print request passes its window's unchangedList for the table the report describes,
    // with that window as the parent.
    QObject::connect(purchase, &PurchaseWindow::printRequested, purchase, [this, purchase] {
        m_purchaseReport->printReport(
            purchase, purchase->unchangedList(m_purchaseReport->description().table));
    });
    QObject::connect(
        salesWindow, &sales::SalesWindow::printRequested, salesWindow, [this, salesWindow] {
            m_salesSummary->printReport(
                salesWindow, salesWindow->unchangedList(m_salesSummary->description().table));
        });
    QObject::connect(details, &sales::SalesDetailsWindow::printRequested, details, [this, details] {
        m_salesDetail->printReport(details,
                                   details->unchangedList(m_salesDetail->description().table));
    });
}

void Application::openAnalysis() {
    PurchaseWindow* purchase = m_purchase.get();
    // The window is built and refreshed before it is stored, so if refresh throws, m_analysis
    // stays empty and the next request tries again.
    listui::guard(purchase, [&] {
        if (!m_analysis) {
            auto window = std::make_unique<analysis::AnalysisWindow>();
            window->refresh();
            m_analysis = std::move(window);
            if (m_hook) m_hook(m_analysis.get());
            // A goods record asked for from the analysis window is shown by the purchase window.
            QObject::connect(m_analysis.get(), &analysis::AnalysisWindow::goodsRecordRequested,
                             purchase, &PurchaseWindow::showGoodsRecord);
        }
        m_analysis->show();
        m_analysis->raise();
        m_analysis->activateWindow();
    });
}

void Application::openCounter() {
    sales::SalesWindow* salesWindow = m_sales.get();
    listui::guard(salesWindow, [&] {
        if (!m_counter) {
            // Over the sales window, which runs modally: its child window.
            m_counter = std::make_unique<counter::CounterWindow>(salesWindow);
            m_counter->setWindowModality(Qt::WindowModal);
            if (m_hook) m_hook(m_counter.get());
        }
        // Later requests reuse the same counter window and only bring it to the front.
        m_counter->show();
        m_counter->raise();
        m_counter->activateWindow();
    });
}

// A failed start returns 1 without showing a window or running the loop.
int Application::exec() {
    if (!createWindows()) return 1;
    m_purchase->show();
    m_purchase->activateWindow();  // also where no window manager does it
    const int status = QApplication::exec();
    // The sales windows may still be up after "【退出软件】"; they just go.
    for (QWidget* w : windows()) w->hide();
    return status;
}

}  // namespace app
