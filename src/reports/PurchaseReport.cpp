/*
 * Creates the purchase report's holder over its description, then connects its rows.
 */
#include "PurchaseReport.h"

namespace reports {

PurchaseReport::PurchaseReport(QWidget* parent)
    : ReportHolder(purchaseReportDescription(), parent) {
    setObjectName(QStringLiteral("DyForm"));
    connectAndCheck();
}

}  // namespace reports
