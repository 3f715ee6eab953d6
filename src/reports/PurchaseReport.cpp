#include "PurchaseReport.h"

namespace reports {

PurchaseReport::PurchaseReport(QWidget* parent) : ReportHolder(purchaseReportSpec(), parent) {
    setObjectName(QStringLiteral("DyForm"));
    connectAndCheck();
}

}  // namespace reports
