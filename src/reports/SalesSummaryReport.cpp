#include "SalesSummaryReport.h"

namespace reports {

SalesSummaryReport::SalesSummaryReport(QWidget* parent)
    : ReportHolder(salesSummaryReportSpec(), parent) {
    setObjectName(QStringLiteral("Dy1Form"));
    connectAndCheck();
}

}  // namespace reports
