#include "WorkbookExport.h"

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Dataset.h"
#include "NumberText.h"
#include "ReplacingFile.h"
#include "StoreError.h"
#include "ZipCheck.h"

namespace reports {
namespace {

using store::ColumnType;
using Phase = WorkbookExport::Phase;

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

bool isHex(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "_xHHHH_" at `at`, which the format reads as an escaped character.
bool looksEscaped(const QString& text, qsizetype at) {
    if (at + 7 > text.size() || text[at + 1] != u'x' || text[at + 6] != u'_') return false;
    for (qsizetype i = 2; i < 6; ++i)
        if (!isHex(text[at + i].unicode())) return false;
    return true;
}

bool needsEscape(char16_t c) {
    return (c < 0x20 && c != u'\t' && c != u'\n') || c == 0xfffe || c == 0xffff;
}

// The cell form of a stored text: characters XML cannot carry (and a CR,
// which XML would turn into a line feed) as "_xHHHH_", the leading "_" of a
// text that already reads as such an escape as "_x005F_", cut to the cell
// limit in both the stored and the escaped form. Returns false when cut.
bool cellText(const QString& text, QByteArray& out) {
    constexpr qsizetype limit = WorkbookExport::kMaxCellText;
    bool plain = text.size() <= limit;
    for (qsizetype i = 0; plain && i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        plain = c >= 0x20 && c != u'_' && (c < 0xd800 || (c >= 0xe000 && c < 0xfffe));
    }
    if (plain) {
        out = text.toUtf8();
        return true;
    }
    QString cell;
    qsizetype units = 0, points = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        QString piece;
        qsizetype pieceUnits = 1, piecePoints = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            piece = text.mid(i, 2);
            pieceUnits = 2;
        } else if (needsEscape(c) || QChar::isSurrogate(c)) {
            piece = QStringLiteral("_x%1_").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
            piece[1] = u'x';
            piecePoints = 7;
        } else if (c == u'_' && looksEscaped(text, i)) {
            piece = QStringLiteral("_x005F_");
            piecePoints = 7;
        } else {
            piece = QChar(c);
        }
        if (units + pieceUnits > limit || points + piecePoints > limit) {
            out = cell.toUtf8();
            return false;
        }
        cell += piece;
        units += pieceUnits;
        points += piecePoints;
        i += pieceUnits;
    }
    out = cell.toUtf8();
    return true;
}

// Whether a stored text's UTF-8 bytes are already its cell form, the plain
// case of cellText(): valid UTF-8 within the cell limit, with no control
// character, no "_", nothing beyond the first plane and no U+FFFE/U+FFFF.
// Such bytes are written as they are, without a round trip through QString.
bool plainUtf8(std::string_view bytes) {
    if (bytes.size() > std::size_t(WorkbookExport::kMaxCellText)) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    const auto follows = [&](int n) {
        if (end - p <= n) return false;
        for (int i = 1; i <= n; ++i)
            if ((p[i] & 0xc0) != 0x80) return false;
        return true;
    };
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c < 0x20 || c == '_') return false;
            ++p;
        } else if (c >= 0xc2 && c <= 0xdf) {
            if (!follows(1)) return false;
            p += 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            if (!follows(2)) return false;
            if (c == 0xe0 && p[1] < 0xa0) return false;   // too long a form
            if (c == 0xed && p[1] >= 0xa0) return false;  // a surrogate
            if (c == 0xef && p[1] == 0xbf && p[2] >= 0xbe) return false;
            p += 3;
        } else {
            return false;  // beyond the first plane, or not UTF-8
        }
    }
    return true;
}

// What a failed write means for the user and what to do, by its errno.
QString meaningOf(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral(
                "磁盘空间不足，数据没有导出，原有的文件未改动。"
                "请腾出磁盘空间或换一个磁盘后再导出。");
        case EFBIG:
            return QStringLiteral(
                "文件超过了系统允许的大小，数据没有导出，原有的文件未改动。"
                "请换一个磁盘或文件夹后再导出。");
        case EACCES:
        case EPERM:
        case EROFS:
            return QStringLiteral(
                "该文件夹不能写入，数据没有导出，原有的文件未改动。"
                "请换一个文件夹后再导出。");
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("要保存到的文件夹不存在，数据没有导出。请换一个文件夹后再导出。");
        case EISDIR:
            return QStringLiteral(
                "该文件名已被一个文件夹占用，数据没有导出。"
                "请换一个文件名后再导出。");
        case EIO:
            return QStringLiteral(
                "读写磁盘时出错，数据没有导出，原有的文件未改动。"
                "请检查磁盘后再导出。");
        default:
            return QStringLiteral(
                "写入文件时出错，数据没有导出，原有的文件未改动。"
                "请换一个文件夹后再导出。");
    }
}

// A failure whose errno was lost on the way: a full disk is the usual one.
int guessError(const QString& folder) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 &&
        quint64(fs.f_bavail) * fs.f_frsize < (1u << 20))
        return ENOSPC;
    return 0;
}

class Failure {
public:
    explicit Failure(const QString& path) : m_path(path) {}

    [[noreturn]] void raise(int error, const QString& cause) const {
        if (error == 0) error = guessError(QFileInfo(m_path).absolutePath());
        QString text = meaningOf(error) + u'\n' + cause;
        const QString system = QString::fromLocal8Bit(std::strerror(error));
        if (error != 0 && !cause.contains(system))
            text += (cause.endsWith(u'.') || cause.endsWith(u'。') ? QStringLiteral("（%1）")
                                                                   : QStringLiteral("：%1"))
                        .arg(system);
        throw store::Error(text, error);
    }
    [[noreturn]] void raise(int error, lxw_error library) const {
        raise(error,
              QStringLiteral("无法写入文件“%1”：%2")
                  .arg(QDir::toNativeSeparators(m_path), QString::fromUtf8(lxw_strerror(library))));
    }
    [[noreturn]] void raise(const store::Error& e) const { raise(e.systemError(), e.message()); }

    void check(lxw_error library) const {
        if (library != LXW_NO_ERROR) raise(errno, library);
    }

private:
    QString m_path;
};

// Frees a workbook that is not closed here, with the temporary files of its
// sheets: the library leaves an unclosed one's open.
struct OpenWorkbook {
    lxw_workbook* workbook = nullptr;
    std::vector<lxw_worksheet*> sheets;
    ~OpenWorkbook() {
        if (!workbook) return;
        for (lxw_worksheet* sheet : sheets)
            if (sheet->optimize_tmpfile) {
                std::fclose(sheet->optimize_tmpfile);
                sheet->optimize_tmpfile = nullptr;
            }
        lxw_workbook_free(workbook);
    }
};

struct CloseResult {
    int library = LXW_NO_ERROR;
    int error = 0;
};

// Closes the workbook, which compresses it into its file, in a child
// process: the library gives no way to stop it half way, and a stop must
// be able to end it. Returns false when stopped.
bool closeInChild(OpenWorkbook& book, const QString& temporary, const Failure& failure,
                  const WorkbookExport::Progress& progress) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) failure.raise(errno, QStringLiteral("pipe"));
    const pid_t child = ::fork();
    if (child < 0) {
        // No second process to be had (memory): closed here, without a stop.
        ::close(channel[0]);
        ::close(channel[1]);
        if (progress && !progress(Phase::Compressing, 0, 0)) return false;
        lxw_workbook* workbook = book.workbook;
        book.workbook = nullptr;  // closing frees it, also on failure
        errno = 0;
        const lxw_error closed = workbook_close(workbook);
        if (closed != LXW_NO_ERROR) failure.raise(errno, closed);
        return true;
    }
    if (child == 0) {
        ::close(channel[0]);
        CloseResult result;
        result.library = workbook_close(book.workbook);
        result.error = errno;
        const ssize_t sent = ::write(channel[1], &result, sizeof result);
        ::_exit(sent == sizeof result ? 0 : 1);
    }
    ::close(channel[1]);
    CloseResult result;
    bool answered = false, stopped = false;
    const QByteArray name = QFile::encodeName(temporary);
    for (;;) {
        struct stat st {};
        const qint64 written = ::stat(name.constData(), &st) == 0 ? st.st_size : 0;
        if (progress && !progress(Phase::Compressing, written, 0)) {
            stopped = true;
            ::kill(child, SIGKILL);
            break;
        }
        pollfd ready{channel[0], POLLIN, 0};
        const int n = ::poll(&ready, 1, 50);
        if (n < 0 && errno != EINTR) break;
        if (n > 0) {
            answered = ::read(channel[0], &result, sizeof result) == ssize_t(sizeof result);
            break;
        }
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (stopped) return false;
    if (!answered) {
        // Ended without a word: a signal, such as the one for a file too large.
        const int error = WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ ? EFBIG : 0;
        failure.raise(error, QStringLiteral("压缩工作簿的进程意外结束"));
    }
    if (result.library != LXW_NO_ERROR) failure.raise(result.error, lxw_error(result.library));
    return true;
}

}  // namespace

QString WorkbookExport::fileNameFor(const QString& chosen) {
    return chosen + QStringLiteral(".xls");
}

QString WorkbookExport::truncatedNote(int cells) {
    return QStringLiteral("有 %1 个单元格超过 32767 个字符，已截断。").arg(cells);
}

namespace {

// A dataset as rows to write.
class DatasetRows : public WorkbookRows {
public:
    explicit DatasetRows(const store::Dataset& rows) : m_rows(rows) {}
    qint64 rowCount() const override { return m_rows.rowCount(); }
    int columnCount() const override { return m_rows.columnCount(); }
    QString columnName(int c) const override { return m_rows.column(c).name; }
    store::ColumnType columnType(int c) const override { return m_rows.column(c).type; }
    std::optional<double> numberAt(qint64 r, int c) const override {
        return m_rows.numberAt(int(r), c);
    }
    QString textAt(qint64 r, int c) const override { return m_rows.textAt(int(r), c); }
    std::optional<std::string_view> utf8At(qint64 r, int c) const override {
        return m_rows.utf8At(int(r), c);
    }

private:
    const store::Dataset& m_rows;
};

}  // namespace

WorkbookExport::Outcome WorkbookExport::write(const store::Dataset& rows, const QString& path,
                                              const Progress& progress, int rowsPerSheet) {
    const DatasetRows list(rows);
    return write({WorkbookSheet{QString(), &list}}, path, progress, rowsPerSheet);
}

WorkbookExport::Outcome WorkbookExport::write(const std::vector<WorkbookSheet>& lists,
                                              const QString& path, const Progress& progress,
                                              int rowsPerSheet) {
    // A file-size limit must fail the write, not end the program.
    ::signal(SIGXFSZ, SIG_IGN);
    if (rowsPerSheet < 1) rowsPerSheet = kRowsPerSheet;
    const CNumericLocale cLocale;
    const Failure failure(path);
    qint64 total = 0;
    qint64 cells = 0;
    for (const WorkbookSheet& l : lists) {
        total += l.rows->rowCount();
        cells += l.rows->rowCount() * l.rows->columnCount();
    }
    int columns = 0;
    std::vector<QByteArray> names;
    std::vector<ColumnType> types;

    std::optional<store::ReplacingFile> file;
    try {
        file.emplace(path);
    } catch (const store::Error& e) {
        failure.raise(e);
    }
    // The library's own temporary files, the size of the sheets' XML, go
    // beside the target too, not to a system folder that may be small.
    QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = folder.data();
    // The zip's parts pass 4 GB only for millions of rows.
    options.use_zip64 = cells > 20'000'000 ? LXW_TRUE : LXW_FALSE;
    OpenWorkbook book;
    errno = 0;
    book.workbook = workbook_new_opt(file->temporaryPath().constData(), &options);
    if (!book.workbook) failure.raise(errno, QStringLiteral("无法创建工作簿"));

    lxw_worksheet* sheet = nullptr;
    lxw_row_t sheetRow = 0;
    // The rows go to the sheet's temporary file as they are written; its
    // errors show only through the stream.
    auto checkSheetFile = [&] {
        if (!sheet || !sheet->optimize_tmpfile) return;
        errno = 0;
        if (std::fflush(sheet->optimize_tmpfile) != 0 || std::ferror(sheet->optimize_tmpfile))
            failure.raise(errno, QStringLiteral("无法在文件夹“%1”中写入临时文件")
                                     .arg(QDir::toNativeSeparators(QFile::decodeName(folder))));
    };
    QString sheetName;
    int sheetOfList = 0;
    QByteArray sheetNameBytes;
    auto startSheet = [&] {
        checkSheetFile();
        errno = 0;
        // A list's further sheets: "名称 (2)".
        ++sheetOfList;
        sheetNameBytes = sheetOfList == 1 ? sheetName.left(31).toUtf8()
                                          : (sheetName.left(24) + QStringLiteral(" (%1)").arg(sheetOfList)).toUtf8();
        sheet = workbook_add_worksheet(book.workbook,
                                       sheetName.isEmpty() ? nullptr : sheetNameBytes.constData());
        if (!sheet)
            failure.raise(errno, QStringLiteral("无法在文件夹“%1”中创建工作表")
                                     .arg(QDir::toNativeSeparators(QFile::decodeName(folder))));
        book.sheets.push_back(sheet);
        for (int c = 0; c < columns; ++c)
            failure.check(
                worksheet_write_string(sheet, 0, lxw_col_t(c), names[c].constData(), nullptr));
        sheetRow = 1;
    };
    Outcome outcome;
    QByteArray cell;
    std::string plain;
    qint64 done = 0;
    for (const WorkbookSheet& list : lists) {
    const WorkbookRows& rows = *list.rows;
    columns = rows.columnCount();
    names.clear();
    types.clear();
    for (int c = 0; c < columns; ++c) {
        names.push_back(rows.columnName(c).toUtf8());
        types.push_back(rows.columnType(c));
    }
    sheetName = list.name;
    sheetOfList = 0;
    startSheet();
    const qint64 listRows = rows.rowCount();
    for (qint64 r = 0; r < listRows; ++r, ++done) {
        if (done % 1024 == 0) {
            checkSheetFile();
            if (progress && !progress(Phase::Writing, done, total)) return outcome;
        }
        if (sheetRow > lxw_row_t(rowsPerSheet)) startSheet();
        const qint64 row = r;
        for (int c = 0; c < columns; ++c) {
            switch (types[c]) {
                case ColumnType::AutoNumber:
                case ColumnType::Float:
                    if (auto v = rows.numberAt(row, c)) {
                        if (!std::isfinite(*v))
                            throw store::Error(
                                QStringLiteral("第 %1 条记录的“%2”不是有效的数值（%3），"
                                               "数据没有导出，原有的文件未改动。"
                                               "请改正这条记录后再导出。\n这条记录的“%4”为“%5”。")
                                    .arg(r + 1)
                                    .arg(rows.columnName(c),
                                         std::isnan(*v) ? QStringLiteral("非数值")
                                         : *v > 0       ? QStringLiteral("正无穷大")
                                                        : QStringLiteral("负无穷大"),
                                         rows.columnName(0), rows.textAt(row, 0)));
                        const double value = types[c] == ColumnType::Float
                                                 ? store::NumberText::generalValue(*v)
                                                 : *v;
                        failure.check(
                            worksheet_write_number(sheet, sheetRow, lxw_col_t(c), value, nullptr));
                    }
                    break;
                case ColumnType::Text: {
                    const std::optional<std::string_view> bytes = rows.utf8At(row, c);
                    if (bytes && bytes->empty()) break;
                    if (bytes && plainUtf8(*bytes)) {
                        plain.assign(*bytes);
                        failure.check(worksheet_write_string(sheet, sheetRow, lxw_col_t(c),
                                                             plain.c_str(), nullptr));
                        break;
                    }
                    const QString text = rows.textAt(row, c);
                    if (text.isEmpty()) break;
                    if (!cellText(text, cell)) ++outcome.truncatedCells;
                    failure.check(worksheet_write_string(sheet, sheetRow, lxw_col_t(c),
                                                         cell.constData(), nullptr));
                    break;
                }
            }
        }
        ++sheetRow;
    }
    }
    checkSheetFile();
    if (progress && !progress(Phase::Writing, total, total)) return outcome;

    const QString temporary = QFile::decodeName(file->temporaryPath());
    if (!closeInChild(book, temporary, failure, progress)) return outcome;

    // Read back in full before it replaces anything.
    QStringList parts{QStringLiteral("[Content_Types].xml"), QStringLiteral("xl/workbook.xml")};
    for (std::size_t s = 1; s <= book.sheets.size(); ++s)
        parts << QStringLiteral("xl/worksheets/sheet%1.xml").arg(s);
    if (progress && !progress(Phase::Checking, 0, 1)) return outcome;
    const ZipCheck::Verdict verdict = ZipCheck::check(
        temporary, parts,
        [&](qint64 done, qint64 all) { return !progress || progress(Phase::Checking, done, all); });
    if (verdict.stopped) return outcome;
    if (!verdict.fault.isEmpty())
        failure.raise(0, QStringLiteral("无法写入文件“%1”：%2")
                             .arg(QDir::toNativeSeparators(path), verdict.fault));
    try {
        file->commit();
    } catch (const store::Error& e) {
        failure.raise(e);
    }
    outcome.written = true;
    return outcome;
}

}  // namespace reports
