/*
 * Holds one report's rows and turns a print command into a modal preview. printReport() either
 * uses rows the caller lists or reloads the holder's own table under a busy dialog. It then fills
 * the labels, builds a ReportDocument over the printed rows and runs PreviewWindow until it
 * closes. m_printed names the dataset that the document reads; after each print it points back at
 * m_rows, and m_rows is closed.
 */
#include "ReportHolder.h"

#include <QGuiApplication>
#include <QScreen>

#include "Busy.h"
#include "ConnectionWork.h"
#include "Messages.h"
#include "PreviewWindow.h"
#include "Reopen.h"
#include "ReportTotals.h"
#include "StatementCheck.h"

namespace reports {

ReportHolder::ReportHolder(const ReportDescription& description, QWidget* parent)
    : QWidget(parent),
      m_rows(m_connection, store::Statement::table(description.table)),
      m_description(description) {
    setWindowTitle(QStringLiteral("打印预览"));
}

ReportHolder::~ReportHolder() = default;

void ReportHolder::connectAndCheck() {
    store::connectChecked(m_connection, m_rows);
}

// Printing is pointed back at the holder's own rows first, so the totals and the next document
// read the freshly loaded dataset.
void ReportHolder::reloadRows() {
    m_printed = &m_rows;
    store::reconnect(m_connection, m_rows);
    m_totals = books::reportTotals(m_rows, m_description.totalledFields());
}

// m_totals must already be filled, by reloadRows() or from a listed dataset; one label is made per
// total, in totalledFields() order.
void ReportHolder::prepare() {
    m_labels.printDate = books::printDateText(QDate::currentDate());
    m_labels.totals.clear();
    for (double total : m_totals) m_labels.totals << books::totalLabelText(total);
}

// The company header is rebuilt on each call only when m_company is set; otherwise the labels keep
// their company.
std::unique_ptr<ReportDocument> ReportHolder::document() const {
    ReportLabels labels = m_labels;
    if (m_company) labels.company = books::companyRecord(*m_company);
    return std::make_unique<ReportDocument>(m_description, *m_printed, labels);
}

void ReportHolder::noteMissingFont(QWidget* from) {
    static bool told = false;  // once a run, for all three reports
    if (told || reportFontInstalled()) return;
    told = true;
    listui::Messages::show(from, missingReportFontNote(), listui::Messages::Buttons::Ok,
                           listui::Messages::Icon::Warning);
}

void ReportHolder::printReport(QWidget* from, const store::Dataset* listed) {
    listui::guard(from, [&] {
        const listui::BusyCursor busy(objectName() + QStringLiteral(" 打印"));
        if (listed) {
            // A listed dataset is printed as given, without a reload, and its totals are computed
            // here.
            m_printed = listed;
            m_totals = books::reportTotals(*listed, m_description.totalledFields());
        } else if (!listui::runBusyOn(from, m_connection, QStringLiteral("打印"),
                                      QStringLiteral("正在读取报表数据…"),
                                      [this] { reloadRows(); })) {
            // When the read does not succeed, no preview opens.
            return;
        }
        prepare();
        const std::unique_ptr<ReportDocument> report = document();
        noteMissingFont(from);
        // report must outlive preview; both are locals, and preview, declared later, is destroyed
        // first.
        PreviewWindow preview(*report, from);
        // The whole screen also where no window manager maximizes.
        if (const QScreen* screen = from ? from->screen() : QGuiApplication::primaryScreen())
            preview.setGeometry(screen->availableGeometry());
        preview.setWindowState(Qt::WindowMaximized);
        preview.show();
        emit previewShown(&preview);
        // exec() blocks until the preview closes; listeners got the window just before.
        preview.exec();
        // Back to the list it came from, which reloads on becoming active.
        if (from && from->isVisible()) from->activateWindow();
    });
    // Nothing reads the rows until the next print command reloads them.
    m_printed = &m_rows;
    m_rows.close();
}

}  // namespace reports
