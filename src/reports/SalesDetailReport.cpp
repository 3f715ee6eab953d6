#include "SalesDetailReport.h"

SalesDetailReport::SalesDetailReport(QWidget* parent)
    : ReportHolder(reports::salesDetailReportSpec(), parent) {
    setObjectName(QStringLiteral("Dy2Form"));
    FormCreate();
}
