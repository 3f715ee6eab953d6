#pragma once

#include <QWidget>
#include <memory>

#include "Connection.h"
#include "Dataset.h"
#include "ReportDescription.h"
#include "ReportDocument.h"

namespace reports {

class PreviewWindow;

// A never-shown window that owns one printed report: its own connection and
// the report's dataset over one table. The previews are what the user sees.
class ReportHolder : public QWidget {
    Q_OBJECT
public:
    ReportHolder(const ReportDescription& description, QWidget* parent = nullptr);
    ~ReportHolder() override;

    // The report's own connection and its rows, loaded by a print command.
    const store::Connection& connection() const { return m_connection; }
    const store::Dataset& rows() const { return m_rows; }
    // The rows the report prints: its own, or the list's it was given.
    const store::Dataset& printedRows() const { return *m_printed; }

    const ReportDescription& description() const { return m_description; }
    // The dataset whose current row is the company record of the headers
    // (the company window's); none prints empty header fields.
    void setCompanySource(const store::Dataset* company) { m_company = company; }

    // The print command: reconnect, reload the whole table, prepare, and
    // preview until the user closes the preview. An error ends it with the
    // error box and no preview. `listed`, a list window's rows of the whole
    // table as the file holds them now, is printed in place of reading the
    // table again (the process then holds one copy of the rows, not two).
    // The reading runs off the UI thread and can be cancelled.
    void printReport(QWidget* from = nullptr, const store::Dataset* listed = nullptr);

    // The steps of the print command, for callers that preview elsewhere.
    void reloadRows();
    // The prepare step: the print date and the total labels.
    void prepare();
    const ReportLabels& labels() const { return m_labels; }
    // The report over the rows loaded last, with the labels of the last
    // prepare step and the company record as its source holds it now.
    std::unique_ptr<ReportDocument> document() const;

signals:
    // The preview is up; it closes when the user closes it.
    void previewShown(PreviewWindow* preview);

protected:
    // Connects and checks the report's statement; its rows wait for the
    // first print command. A store::Error escapes.
    void connectAndCheck();

private:
    // Says once a run that the report font is missing (see reportFontInstalled()).
    static void noteMissingFont(QWidget* from);

    store::Connection m_connection;
    store::Dataset m_rows;
    const ReportDescription& m_description;
    const store::Dataset* m_company = nullptr;
    const store::Dataset* m_printed = &m_rows;
    std::vector<double> m_totals;
    ReportLabels m_labels;
};

}  // namespace reports
