#include "SalesSummaryReport.h"

SalesSummaryReport::SalesSummaryReport(QWidget* parent)
    : ReportHolder(reports::salesSummaryReportSpec(), parent) {
    setObjectName(QStringLiteral("Dy1Form"));
    FormCreate();
}
