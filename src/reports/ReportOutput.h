#pragma once

#include <QString>
#include <functional>

#include "StoreError.h"

class QPrinter;

namespace reports {

class PagedDocument;

// A report that could not be written: the message in Chinese for the user,
// and in English for the command line.
class OutputError : public store::Error {
public:
    OutputError(const QString& chinese, const QString& english)
        : store::Error(chinese), m_english(english) {}
    const QString& english() const { return m_english; }

private:
    QString m_english;
};

// Told after each page (pages done, pages in all); false cancels.
using PageProgress = std::function<bool(int done, int total)>;

// Writes pages [first, last] (0-based; -1 for the last page) as a PDF file.
// The file appears only when every page is written: a cancelled or failed
// run leaves `path` as it was. Returns false when cancelled; throws
// OutputError when the file cannot be written.
bool writePdf(const PagedDocument& document, const QString& path,
              const PageProgress& progress = {});

// Sends pages [first, last] (0-based) to a printer already set up by the
// print dialog: a CUPS queue gets one job, a file printer its file, and only
// when every page is made. Returns false when cancelled, and then nothing
// has reached the printer; throws OutputError when the printer cannot be
// started or the queue refuses the job.
bool printPages(const PagedDocument& document, QPrinter& printer, int first, int last,
                const PageProgress& progress = {});

// A4 landscape without margins on the printer, as every report prints.
void setUpPrinter(QPrinter& printer);

}  // namespace reports
