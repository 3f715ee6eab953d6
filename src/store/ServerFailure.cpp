/*
 * Turns a server's SQLSTATE into a FailureKind, and a FailureKind into the user's first line of
 * the message. classifyServerState picks the kind; serverFailureLine words it, filling in the
 * ledger's description or the login.
 */
#include "ServerFailure.h"

namespace store {

FailureKind classifyServerState(const QByteArray& s) {
    // An empty code means no answer came. Class 08 is a connection exception, and 57P01–57P03 are
    // server shutdowns or refusals to connect now; all of these count as a lost connection.
    if (s.isEmpty() || s.startsWith("08") || s == "57P01" || s == "57P02" || s == "57P03")
        return FailureKind::ConnectionLost;
    if (s == "55P03") return FailureKind::LockTimeout;
    if (s == "57014") return FailureKind::StatementTimeout;
    // Class 53 is insufficient resources: a full disk, no memory, or too many connections.
    if (s.startsWith("53")) return FailureKind::ServerFull;
    // These are duplicate table, schema, object, function and database.
    if (s == "42P07" || s == "42P06" || s == "42710" || s == "42723" || s == "42P04")
        return FailureKind::AlreadyExists;
    if (s == "42501") return FailureKind::NotPermitted;
    // A serialization failure or a detected deadlock.
    if (s == "40001" || s == "40P01") return FailureKind::Conflict;
    return FailureKind::Other;
}

// The one table of the server's failures: what happened and what to do.
QString serverFailureLine(FailureKind kind, const QString& ledger, const QString& login) {
    switch (kind) {
        case FailureKind::LockTimeout:
            return QStringLiteral(
                "另一台电脑正在使用这条记录，等了几秒仍未放开，本次操作没有完成，"
                "也没有写入任何内容。请稍后再试。");
        case FailureKind::StatementTimeout:
            return QStringLiteral(
                       "%1处理这次操作的时间太长（或者操作被取消了），本次操作没有完成，"
                       "也没有写入任何内容。请稍后再试。")
                .arg(ledger);
        case FailureKind::ServerFull:
            return QStringLiteral(
                       "%1的磁盘空间、内存或连接数不够用了，本次操作没有完成，也没有写入任何内容。"
                       "请让管理员腾出服务器的磁盘空间（或调高它的 max_connections）后再试。")
                .arg(ledger);
        case FailureKind::AlreadyExists:
            return QStringLiteral("%1里已经有账本（或同名的数据表），没有做任何改动。").arg(ledger);
        // This is the only line that names the login instead of the ledger.
        case FailureKind::NotPermitted:
            return QStringLiteral(
                       "登录“%1”没有权限做这件事（这是账本所有者的工作），本次操作没有完成，"
                       "也没有写入任何内容。请用账本所有者的登录来做。")
                .arg(login);
        case FailureKind::Conflict:
            return QStringLiteral(
                "另一台电脑同时在修改同样的记录，本次操作没有完成，也没有写入任何内容。"
                "请再试一次。");
        case FailureKind::ConnectionLost:
            return QStringLiteral(
                       "与%1的连接中断了，这次操作没有完成，也没有写入半条记录。"
                       "请检查网络和数据库服务器，然后再试一次。")
                .arg(ledger);
        // classifyServerState never returns these three kinds. They describe a commit whose answer
        // was lost, after its outcome was checked on a new session.
        case FailureKind::CommitStored:
            return QStringLiteral("与%1的连接中断了，但这次操作已经保存。").arg(ledger);
        case FailureKind::CommitNotStored:
            return QStringLiteral(
                       "与%1的连接在保存时中断了；已向服务器核实，这次操作没有保存，也没有写入"
                       "半条记录。请检查网络和数据库服务器，然后再试一次。")
                .arg(ledger);
        case FailureKind::CommitUnknown:
            return QStringLiteral(
                       "与%1的连接在保存时中断了，无法确认这次操作是否已保存。请检查网络和数据库"
                       "服务器，然后刷新列表核对，不要直接再做一次。")
                .arg(ledger);
        // Other, and any kind not listed, gives an empty string.
        default:
            return {};
    }
}

}  // namespace store
