#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include "Messages.h"
#include "QtPrinters.h"

namespace reporttest {

using Request = listui::Messages::Request;

// Answers every message box with OK and keeps what it was shown.
class Boxes {
public:
    Boxes() {
        listui::Messages::setResponder([this](const Request& r) {
            seen << r;
            return true;
        });
    }
    ~Boxes() { listui::Messages::setResponder(nullptr); }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
    QList<Request> seen;
};

// A word of a PDF as pdftotext -bbox finds it, its box in millimetres.
struct Word {
    int page = 0;  // 0-based
    double x = 0, y = 0;
    QString text;
    double right = 0, bottom = 0;
};

inline double pointsToMm(double pt) {
    return pt * 25.4 / 72.0;
}

// The words of a PDF file and its page count, read by poppler.
struct PdfText {
    QList<Word> words;
    int pages = 0;

    explicit PdfText(const QString& path) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        p.waitForFinished(60000);
        const QString html = QString::fromUtf8(p.readAllStandardOutput());
        static const QRegularExpression tag(
            QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                           "yMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
        for (auto it = tag.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(0).startsWith(QStringLiteral("<page"))) {
                ++pages;
                continue;
            }
            words << Word{pages - 1,
                          pointsToMm(m.captured(1).toDouble()),
                          pointsToMm(m.captured(2).toDouble()),
                          m.captured(5),
                          pointsToMm(m.captured(3).toDouble()),
                          pointsToMm(m.captured(4).toDouble())};
        }
    }

    QList<Word> all(const QString& text) const {
        QList<Word> out;
        for (const Word& w : words)
            if (w.text == text) out << w;
        return out;
    }
    // The only word with this text; fails the test otherwise.
    Word one(const QString& text) const {
        const QList<Word> found = all(text);
        EXPECT_EQ(found.size(), 1) << "word " << text.toStdString();
        return found.value(0);
    }
    QStringList onPage(int page) const {
        QStringList out;
        for (const Word& w : words)
            if (w.page == page) out << w.text;
        return out;
    }
};

// Where the report puts a text, in millimetres from the paper's corner.
constexpr double kLeft = 13.0, kTop = 15.0;
constexpr double kTolerance = 0.5;

}  // namespace reporttest
