#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "ReportDocument.h"
#include "ReportOutput.h"
#include "ReportTestSupport.h"
#include "SalesDetailReport.h"
#include "TempStore.h"

using namespace reporttest;

namespace {

// A CUPS server of the test's own: configuration, spool, socket and a
// cups-pdf queue in a temporary folder, so the machine's printing is left
// alone. cups-pdf reads its settings only from /etc/cups, by the queue's
// name: the queue gets a file of its own there, removed again at the end.
class PrivateCups {
public:
    PrivateCups() {
        if (!QFile::exists(QStringLiteral("/usr/sbin/cupsd"))) {
            skipReason = QStringLiteral("cupsd is not installed");
            return;
        }
        if (geteuid() != 0) {
            // cups-pdf runs only as root, under a scheduler started by root.
            skipReason = QStringLiteral("a cups-pdf queue needs root");
            return;
        }
        queue = QStringLiteral("lantongtest%1").arg(getpid());
        const QString d = m_dir.path();
        socket = d + QStringLiteral("/cups.sock");
        output = d + QStringLiteral("/out");
        // Filters run as lp and must reach the spool.
        QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                     QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                     QFileDevice::ExeGroup);
        for (const char* sub : {"root", "spool/tmp", "cache", "state", "log", "out"})
            QDir().mkpath(d + u'/' + QString::fromLatin1(sub));
        write(d + QStringLiteral("/root/cupsd.conf"),
              QStringLiteral("LogLevel info\nListen %1\nBrowsing No\nWebInterface No\n"
                             "DefaultAuthType None\nPreserveJobFiles Yes\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                             "    Allow all\n  </Limit>\n</Policy>\n")
                  .arg(socket));
        write(d + QStringLiteral("/root/cups-files.conf"),
              QStringLiteral("ServerRoot %1/root\nRequestRoot %1/spool\nTempDir %1/spool/tmp\n"
                             "CacheDir %1/cache\nStateDir %1/state\nErrorLog %1/log/error_log\n"
                             "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                             "Printcap %1/printcap\nFileDevice No\nSandboxing Relaxed\n")
                  .arg(d));
        m_pdfConf = QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(queue);
        write(m_pdfConf, QStringLiteral("Out %1\nAnonDirName %1\nSpool %2/spool-pdf\nLog %2/log\n")
                             .arg(output, d));

        m_cupsd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_cupsd.start(
            QStringLiteral("/usr/sbin/cupsd"),
            {QStringLiteral("-f"), QStringLiteral("-c"), d + QStringLiteral("/root/cupsd.conf"),
             QStringLiteral("-s"), d + QStringLiteral("/root/cups-files.conf")});
        if (!m_cupsd.waitForStarted(10000)) {
            skipReason = QStringLiteral("cupsd does not start: ") + m_cupsd.errorString();
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (!run(QStringLiteral("lpstat"), {QStringLiteral("-r")})
                    .contains(QStringLiteral("is running"))) {
            if (waited.elapsed() > 15000 || m_cupsd.state() != QProcess::Running) {
                skipReason = QStringLiteral("cupsd did not come up: ") + log();
                return;
            }
            QTest::qWait(100);
        }
        started = true;
        run(QStringLiteral("lpadmin"),
            {QStringLiteral("-p"), queue, QStringLiteral("-v"),
             QStringLiteral("cups-pdf:/") + queue, QStringLiteral("-P"),
             QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"), QStringLiteral("-E")});

        // Qt's printer list and the print path ask libcups, which keeps the
        // server it first used; point it here.
        qputenv("CUPS_SERVER", socket.toLocal8Bit());
        QLibrary cups(QStringLiteral("cups"), 2);
        if (auto setServer = reinterpret_cast<void (*)(const char*)>(cups.resolve("cupsSetServer")))
            setServer(socket.toLocal8Bit().constData());
    }

    ~PrivateCups() {
        if (m_cupsd.state() == QProcess::Running) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000)) m_cupsd.kill();
            m_cupsd.waitForFinished(5000);
        }
        if (!m_pdfConf.isEmpty()) QFile::remove(m_pdfConf);
        qunsetenv("CUPS_SERVER");
    }

    // A CUPS command against this server; its standard output.
    QString run(const QString& program, const QStringList& arguments) const {
        QProcess p;
        p.start(program, QStringList{QStringLiteral("-h"), socket} + arguments);
        p.waitForFinished(30000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }
    QString pendingJobs() const { return run(QStringLiteral("lpstat"), {QStringLiteral("-o")}); }
    QString completedJobs() const {
        return run(QStringLiteral("lpstat"),
                   {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o")});
    }
    QStringList outputFiles() const { return QDir(output).entryList(QDir::Files); }
    // The first document of a job as the queue keeps it.
    QString spooled(int job) const {
        return m_dir.filePath(QStringLiteral("spool/d%1-001").arg(job, 5, 10, QLatin1Char('0')));
    }
    QString log() const {
        QFile f(m_dir.filePath(QStringLiteral("log/error_log")));
        f.open(QIODevice::ReadOnly);
        return QString::fromLocal8Bit(f.readAll().right(2000));
    }

    bool started = false;
    QString skipReason;
    QString queue, socket, output;

private:
    static void write(const QString& path, const QString& text) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toLocal8Bit());
    }

    QTemporaryDir m_dir;
    QString m_pdfConf;
    QProcess m_cupsd;
};

class CupsQueue : public ::testing::Test {
protected:
    static void SetUpTestSuite() { cups = std::make_unique<PrivateCups>(); }
    static void TearDownTestSuite() { cups.reset(); }
    void SetUp() override {
        if (!cups->started) GTEST_SKIP() << cups->skipReason.toStdString();
    }
    static std::unique_ptr<PrivateCups> cups;
};
std::unique_ptr<PrivateCups> CupsQueue::cups;

// A cancelled print reaches the printer not at all: no job, pending or
// completed, and no page out of the queue. A print that runs to its end
// gives one job and the pages chosen, which shows the queue would have
// caught a job that a cancel let through.
TEST_F(CupsQueue, ACancelledPrintSendsNothingAndAFinishedOneIsOneJob) {
    TempStore store;
    for (int i = 1; i <= 200; ++i)
        store.insert(QStringLiteral("表3"),
                     {{QStringLiteral("商品编码"), QStringLiteral("D%1").arg(i)}});
    reports::SalesDetailReport holder;
    holder.reloadRows();
    holder.prepare();
    const auto document = holder.document();
    ASSERT_GE(document->pageCount(), 8);

    {
        QPrinter printer(QPrinter::HighResolution);
        reports::setUpPrinter(printer);
        printer.setPrinterName(cups->queue);
        ASSERT_EQ(printer.printerName(), cups->queue) << "Qt does not see the queue";
        ASSERT_EQ(printer.outputFormat(), QPrinter::NativeFormat);
        int made = 0;
        EXPECT_FALSE(reports::printPages(*document, printer, 0, document->pageCount() - 1,
                                         [&](int done, int) { return (made = done) < 5; }));
        EXPECT_EQ(made, 5);
    }
    QTest::qWait(1500);  // time for a job, had one been sent, to show
    EXPECT_EQ(cups->pendingJobs(), QString());
    EXPECT_EQ(cups->completedJobs(), QString());
    EXPECT_EQ(cups->outputFiles(), QStringList());

    {
        QPrinter printer(QPrinter::HighResolution);
        reports::setUpPrinter(printer);
        printer.setPrinterName(cups->queue);
        printer.setDocName(QStringLiteral("销售明细表"));
        EXPECT_TRUE(reports::printPages(*document, printer, 1, 2));
    }
    QElapsedTimer waited;
    waited.start();
    while ((cups->outputFiles().isEmpty() || !cups->pendingJobs().isEmpty()) &&
           waited.elapsed() < 60000)
        QTest::qWait(200);
    EXPECT_EQ(cups->pendingJobs(), QString()) << cups->log().toStdString();
    EXPECT_EQ(cups->completedJobs().count(u'\n'), 0);  // one line: one job
    EXPECT_TRUE(cups->completedJobs().startsWith(cups->queue + u'-'));
    const QStringList files = cups->outputFiles();
    ASSERT_EQ(files.size(), 1) << cups->log().toStdString();
    EXPECT_EQ(PdfText(QDir(cups->output).filePath(files[0])).pages, 2);
    // cups-pdf's own file has lost its text to PostScript; the document the
    // queue was given still tells which pages went.
    const PdfText sent(cups->spooled(1));
    EXPECT_EQ(sent.pages, 2);
    EXPECT_EQ(sent.all(QStringLiteral("D25")).size(), 1);  // the second page's first row
    EXPECT_TRUE(sent.all(QStringLiteral("D1")).isEmpty());
    EXPECT_TRUE(sent.all(QStringLiteral("D200")).isEmpty());
}

}  // namespace
