#pragma once

#include "ReportHolder.h"

namespace reports {

// Holder of the sales detail report "销售明细表".
class SalesDetailReport : public ReportHolder {
    Q_OBJECT
public:
    explicit SalesDetailReport(QWidget* parent = nullptr);
};

}  // namespace reports
