#include "ReportHolder.h"

#include <QGuiApplication>
#include <QScreen>

#include "Messages.h"
#include "PreviewWindow.h"
#include "Reopen.h"
#include "ReportTotals.h"
#include "StatementCheck.h"

ReportHolder::ReportHolder(const reports::ReportSpec& spec, QWidget* parent)
    : QWidget(parent),
      ADODataSet1(ADOConnection1, store::Statement::table(spec.table)),
      m_spec(spec) {
    setWindowTitle(QStringLiteral("打印预览"));
}

ReportHolder::~ReportHolder() = default;

void ReportHolder::FormCreate() {
    store::connectChecked(ADOConnection1, ADODataSet1);
}

void ReportHolder::reloadRows() {
    store::reconnect(ADOConnection1, ADODataSet1);
    m_totals = books::reportTotals(ADODataSet1, m_spec.totalledFields());
}

void ReportHolder::prepare() {
    m_labels.printDate = books::printDateText(QDate::currentDate());
    m_labels.totals.clear();
    for (double total : m_totals) m_labels.totals << books::totalLabelText(total);
}

std::unique_ptr<reports::ReportDocument> ReportHolder::document() const {
    reports::ReportLabels labels = m_labels;
    if (m_company) labels.company = books::companyRecord(*m_company);
    return std::make_unique<reports::ReportDocument>(m_spec, ADODataSet1, labels);
}

void ReportHolder::printReport(QWidget* from) {
    listui::guard(from, [&] {
        reloadRows();
        prepare();
        const std::unique_ptr<reports::ReportDocument> report = document();
        reports::PreviewWindow preview(*report, from);
        // The whole screen also where no window manager maximizes.
        if (const QScreen* screen = from ? from->screen() : QGuiApplication::primaryScreen())
            preview.setGeometry(screen->availableGeometry());
        preview.setWindowState(Qt::WindowMaximized);
        preview.show();
        emit previewShown(&preview);
        preview.exec();
        // Back to the list it came from, which reloads on becoming active.
        if (from && from->isVisible()) from->activateWindow();
    });
    // Nothing reads the rows until the next print command reloads them.
    ADODataSet1.close();
}
