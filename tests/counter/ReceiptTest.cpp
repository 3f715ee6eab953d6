/*
 * Checks the receipt as the printer gets it by printing into a PDF and reading it back with the
 * pdftotext and pdfinfo tools. The text must hold the shop, the basket number and time, every
 * line, the total, the amount received and the change. The file must be one page wide as the roll
 * and as tall as the slip reports. A second test prints to a queue that does not exist and expects
 * a store::Error naming that queue.
 */
#include <gtest/gtest.h>

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "Receipt.h"

// The slip as the printer gets it: read back from the PDF the painter made.
namespace {

QString pdf(const QString& tool, const QString& file) {
    QProcess p;
    // -layout keeps each printed line together, so "8 × 2支" can be matched as one string; "-"
    // sends the text to standard output.
    p.start(tool, tool == QLatin1String("pdftotext")
                      ? QStringList{QStringLiteral("-layout"), file, QStringLiteral("-")}
                      : QStringList{file});
    // EXPECT because the helper returns a value; on a timeout, whatever output was read so far is
    // returned.
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

counter::StoredBasket paidBasket() {
    counter::StoredBasket b;
    b.number = QStringLiteral("20240517103005-001");
    b.at = QDateTime(QDate(2024, 5, 17), QTime(10, 30, 5));
    basket::Line pen;
    pen.code = QStringLiteral("6901");
    pen.name = QStringLiteral("钢笔");
    pen.unit = QStringLiteral("支");
    pen.price = QStringLiteral("8");
    pen.quantity = QStringLiteral("2");
    // The ink line copies the pen's code and unit. Its total is 8 × 2 + 2.5 × 1 = 18.5, and the
    // change is 50 − 18.5 = 31.5.
    basket::Line ink = pen;
    ink.name = QStringLiteral("墨水");
    ink.price = QStringLiteral("2.5");
    ink.quantity = QStringLiteral("1");
    b.lines = {pen, ink};
    b.total = QStringLiteral("18.5");
    b.received = QStringLiteral("50");
    b.change = QStringLiteral("31.5");
    return b;
}

}  // namespace

TEST(Receipt, TheSlipOnEachRollHoldsShopLinesTotalReceivedAndChange) {
    const books::CompanyRecord shop{QStringLiteral("岚桐文具店"),
                                    {},
                                    QStringLiteral("西湖路1号"),
                                    QStringLiteral("0571-1234567"),
                                    {}};
    // Both roll widths, in millimetres.
    for (int width : {58, 80}) {
        SCOPED_TRACE(width);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("slip.pdf"));
        const counter::Receipt slip(paidBasket(), shop, width);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        counter::printReceipt(slip, printer);

        const QString text = pdf(QStringLiteral("pdftotext"), file);
        for (const char* expected :
             {"岚桐文具店", "西湖路1号", "0571-1234567", "销售小票", "20240517103005-001",
              "2024-05-17 10:30:05", "钢笔", "8 × 2支", "16", "墨水", "2.5 × 1支", "合计", "18.5",
              "实收", "50", "找零", "31.5"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                    << text.toStdString();
        // One page, the roll's width (in points) and as long as the slip.
        const QString info = pdf(QStringLiteral("pdfinfo"), file);
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))));
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))
                .match(info);
        ASSERT_TRUE(size.hasMatch()) << info.toStdString();
        // Millimetres to points: 58 / 25.4 × 72 ≈ 164.4 and 80 / 25.4 × 72 ≈ 226.8, within 1
        // point.
        EXPECT_NEAR(size.captured(1).toDouble(), width / 25.4 * 72, 1);
        EXPECT_NEAR(size.captured(2).toDouble(), slip.paperMillimetres().height() / 25.4 * 72, 1);
    }
}

TEST(Receipt, APrinterThatIsNotThereIsToldAndNothingElseHappens) {
    const counter::Receipt slip(paidBasket(), {}, 58);
    try {
        // Reaching the next line means no error was thrown, and the test fails.
        counter::printReceipt(slip, QStringLiteral("no-such-queue"));
        FAIL() << "printed";
    } catch (const store::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no-such-queue")))
            << e.message().toStdString();
    }
}
