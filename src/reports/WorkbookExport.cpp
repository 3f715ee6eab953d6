#include "WorkbookExport.h"

#include <locale.h>
#include <xlsxwriter.h>

#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Dataset.h"
#include "ReplacingFile.h"
#include "StoreError.h"

namespace reports {
namespace {

using store::ColumnType;

// Numbers are written with "." whatever the user's locale: the workbook's
// XML and the rounding below both print through the C library.
class CNumericLocale {
public:
    CNumericLocale() : m_c(newlocale(LC_NUMERIC_MASK, "C", nullptr)) {
        if (m_c) m_previous = uselocale(m_c);
    }
    ~CNumericLocale() {
        if (!m_c) return;
        uselocale(m_previous);
        freelocale(m_c);
    }

private:
    locale_t m_c;
    locale_t m_previous = LC_GLOBAL_LOCALE;
};

// The number the general form (15 significant digits) of `value` denotes.
double generalValue(double value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    return std::strtod(buf, nullptr);
}

// Frees the workbook on every path that does not close it.
struct OpenWorkbook {
    lxw_workbook* workbook = nullptr;
    ~OpenWorkbook() {
        if (workbook) lxw_workbook_free(workbook);
    }
};

void check(lxw_error error, const QString& target) {
    if (error == LXW_NO_ERROR) return;
    throw store::Error(
        QStringLiteral("无法写入文件“%1”：%2")
            .arg(QDir::toNativeSeparators(target), QString::fromUtf8(lxw_strerror(error))));
}

}  // namespace

QString WorkbookExport::fileNameFor(const QString& chosen) {
    return chosen + QStringLiteral(".xls");
}

bool WorkbookExport::write(const store::Dataset& rows, const QString& path,
                           const Progress& progress, int rowsPerSheet) {
    if (rowsPerSheet < 1) rowsPerSheet = kRowsPerSheet;
    const CNumericLocale cLocale;
    const qint64 total = rows.rowCount();
    const int columns = rows.columnCount();
    std::vector<QByteArray> names;
    std::vector<ColumnType> types;
    for (int c = 0; c < columns; ++c) {
        names.push_back(rows.column(c).name.toUtf8());
        types.push_back(rows.column(c).type);
    }

    store::ReplacingFile file(path);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // The zip's parts pass 4 GB only for millions of rows.
    options.use_zip64 = total * columns > 20'000'000 ? LXW_TRUE : LXW_FALSE;
    OpenWorkbook book;
    book.workbook = workbook_new_opt(file.temporaryPath().constData(), &options);
    if (!book.workbook)
        throw store::Error(
            QStringLiteral("无法创建工作簿“%1”").arg(QDir::toNativeSeparators(path)));

    lxw_worksheet* sheet = nullptr;
    lxw_row_t sheetRow = 0;
    auto startSheet = [&] {
        sheet = workbook_add_worksheet(book.workbook, nullptr);
        if (!sheet)
            throw store::Error(
                QStringLiteral("无法创建工作表“%1”").arg(QDir::toNativeSeparators(path)));
        for (int c = 0; c < columns; ++c)
            check(worksheet_write_string(sheet, 0, lxw_col_t(c), names[c].constData(), nullptr),
                  path);
        sheetRow = 1;
    };
    startSheet();

    for (qint64 r = 0; r < total; ++r) {
        if (progress && r % 1024 == 0 && !progress(r, total)) return false;
        if (sheetRow > lxw_row_t(rowsPerSheet)) startSheet();
        const int row = int(r);
        for (int c = 0; c < columns; ++c) {
            lxw_error error = LXW_NO_ERROR;
            switch (types[c]) {
                case ColumnType::AutoNumber:
                case ColumnType::Float:
                    if (auto v = rows.numberAt(row, c)) {
                        const double value = types[c] == ColumnType::Float ? generalValue(*v) : *v;
                        error =
                            worksheet_write_number(sheet, sheetRow, lxw_col_t(c), value, nullptr);
                    }
                    break;
                case ColumnType::Text: {
                    const QString text = rows.textAt(row, c);
                    if (!text.isEmpty())
                        error = worksheet_write_string(sheet, sheetRow, lxw_col_t(c),
                                                       text.toUtf8().constData(), nullptr);
                    break;
                }
            }
            check(error, path);
        }
        ++sheetRow;
    }
    if (progress && !progress(total, total)) return false;

    lxw_workbook* workbook = book.workbook;
    book.workbook = nullptr;  // closing frees it, also on failure
    check(workbook_close(workbook), path);
    file.commit();
    return true;
}

}  // namespace reports
