#include "PurchaseReport.h"

PurchaseReport::PurchaseReport(QWidget* parent)
    : ReportHolder(reports::purchaseReportSpec(), parent) {
    setObjectName(QStringLiteral("DyForm"));
    FormCreate();
}
