/*
 * Sales statistics holder: names itself, then connects and checks its statement; store errors
 * escape.
 */
#include "SalesSummaryReport.h"

namespace reports {

SalesSummaryReport::SalesSummaryReport(QWidget* parent)
    : ReportHolder(salesSummaryReportDescription(), parent) {
    setObjectName(QStringLiteral("Dy1Form"));
    connectAndCheck();
}

}  // namespace reports
