#pragma once

#include "ReportHolder.h"

namespace reports {

// Holder of the purchase report "进货明细表".
class PurchaseReport : public ReportHolder {
    Q_OBJECT
public:
    explicit PurchaseReport(QWidget* parent = nullptr);
};

}  // namespace reports
