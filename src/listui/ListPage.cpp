/*
 * Assembles a list window's grid, toolbar, context menu and search panel, and keeps the window's
 * datasets current. open() reads them and records the connection's mark. reload() first tries
 * catchUp() for an in-place server update. Failing that, it skips reading when unchanged() finds
 * the mark, file and statements all the same, and otherwise reopens everything. A half-second
 * timer compares what the server announced with the recorded mark and shows a notice under the
 * list.
 */
#include "ListPage.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <optional>

#include "ActivationTracker.h"
#include "Busy.h"
#include "FloatingPanel.h"
#include "ListCommands.h"
#include "ListFrame.h"
#include "Messages.h"
#include "RecordGrid.h"

namespace listui {

// Toolbar buttons and the F5 shortcut are not QActions, so only context-menu items make this true.
bool fromContextMenu(const QObject* sender) {
    return qobject_cast<const QAction*>(sender) != nullptr;
}

SearchPanel::SearchPanel(QWidget* window, ListFrame* frame, store::Dataset& list, QString table,
                         const SearchPanelPlace& place, std::initializer_list<SearchRow> rows)
    : QObject(window), m_window(window), m_list(list), m_table(std::move(table)) {
    m_panel = frame->addPanel(QString::fromLatin1(place.name), place.opening, place.size,
                              place.closeAt, QString::fromLatin1(place.closeName));
    connect(m_panel, &FloatingPanel::closeClicked, this, &SearchPanel::hide);
    for (const SearchRow& row : rows) {
        m_fields << addField(m_panel, place.face, QString::fromLatin1(row.name),
                             QString::fromUtf8(row.caption), row.left, row.top, row.width);
        m_columns << row.column;
    }
    QPushButton* button = addButton(m_panel, QString::fromLatin1(place.buttonName),
                                    QStringLiteral("查询"), place.buttonAt.x(), place.buttonAt.y());
    connect(button, &QPushButton::clicked, this, &SearchPanel::search);
}

void SearchPanel::open() {
    for (QLineEdit* field : m_fields) field->clear();
    m_panel->open();
}

void SearchPanel::hide() {
    m_panel->hide();
}

void SearchPanel::search() {
    // guard turns a store error raised by the search into an error box instead of letting it
    // escape the slot.
    guard(m_window, [this] {
        QList<SearchField> fields;
        for (qsizetype i = 0; i < m_fields.size(); ++i)
            fields.append({m_fields[i]->text(), m_columns[i]});
        const BusyCursor busy(QStringLiteral("查询"));
        searchList(m_list, m_table, fields);
    });
}

ListPage::ListPage(QWidget* window, ListFrame* frame, store::Connection& connection)
    : QObject(window), m_window(window), m_frame(frame), m_connection(connection) {}

RecordGrid* ListPage::showList(store::Dataset& list, const QList<ColumnSpec>& columns,
                               const QString& toolTip) {
    m_grid = new RecordGrid(list, columns);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    if (!toolTip.isEmpty()) m_grid->setToolTip(toolTip);
    m_frame->setList(m_grid);
    return m_grid;
}

void ListPage::addCommandRows(QWidget* window, int firstLeft, const std::vector<Row>& rows) {
    // Must follow showList: the menu is attached to m_grid at the end of this method.
    m_menu = new QMenu(window);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    // place numbers toolbar buttons from 1 and advances only for rows with a toolbar caption, so
    // menu-only rows leave no gap; the third button sits at firstLeft + 224.
    int place = 1;
    for (const Row& row : rows) {
        if (!row.toolCaption && !row.menuCaption) {
            m_menu->addSeparator();
            continue;
        }
        // F5 does what 刷新信息 does.
        if (row.toolCaption && qstrcmp(row.toolCaption, "刷新信息") == 0) {
            auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), window);
            connect(f5, &QShortcut::activated, window, row.slot);
        }
        if (row.toolCaption) {
            QToolButton* b =
                m_frame->addSpeedButton(place, firstLeft + 112 * (place - 1),
                                        QString::fromUtf8(row.toolCaption), row.picture);
            connect(b, &QToolButton::clicked, window, row.slot);
            ++place;
        }
        if (row.menuCaption) {
            QAction* a = m_menu->addAction(QString::fromUtf8(row.menuCaption));
            a->setObjectName(QString::fromLatin1(row.actionName));
            connect(a, &QAction::triggered, window, row.slot);
        }
    }
    // For a scroll area the requested position is in viewport coordinates, hence the mapping from
    // the viewport.
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, m_menu,
            [this](QPoint pos) { m_menu->popup(m_grid->viewport()->mapToGlobal(pos)); });
}

SearchPanel* ListPage::addSearchPanel(const QString& table, const SearchPanelPlace& place,
                                      std::initializer_list<SearchRow> rows) {
    // Needs showList first, since the panel searches the grid's dataset through m_grid.
    m_search = new SearchPanel(m_window, m_frame, m_grid->dataset(), table, place, rows);
    return m_search;
}

template <class Read>
void ListPage::readRows(Read&& read) {
    // A reading that took a noticeable time before will again: say so.
    const bool slow = m_lastReadSeconds < 0 || m_lastReadSeconds > 0.1;
    // The optional holds the cursor only when slow, and its destructor ends it when readRows
    // returns. A first reading counts as slow (m_lastReadSeconds is -1); one that took 0.05 s lets
    // the next run without it.
    std::optional<BusyCursor> busy;
    if (slow) busy.emplace(m_window->objectName() + QStringLiteral(" 读取"));
    QElapsedTimer timer;
    timer.start();
    // m_loaded stays false if read() throws, so unchanged() and catchUp() then refuse and the next
    // reload reads everything.
    m_loaded = false;
    m_mark = read();
    m_loaded = true;
    m_lastReadSeconds = double(timer.nsecsElapsed()) / 1e9;
}

void ListPage::open() {
    m_skipped = false;
    readRows([this] {
        m_connection.open();
        // Taken after the connection opens but before any dataset reads, so commits made during
        // the reading later differ from it.
        const store::Connection::Mark before = m_connection.mark();
        for (const store::Reload& r : m_reloads) {
            if (r.dataset->isOpen()) continue;
            r.dataset->setStatement(r.statement);
            r.dataset->open();
        }
        return before;
    });
}

const store::Dataset* ListPage::unchangedWholeTable(const QString& table) const {
    if (!unchanged()) return nullptr;
    const store::Statement whole = store::Statement::table(table);
    for (const store::Reload& r : m_reloads)
        if (r.statement == whole && r.dataset->state() == store::Dataset::State::Browse)
            return r.dataset;
    return nullptr;
}

// All must hold: a completed reading, the current connection string opening the same file, every
// dataset open on its registered statement, and an unmoved connection mark.
bool ListPage::unchanged() const {
    if (!m_loaded || !m_connection.opensSameFile(store::Connection::currentConnectionString()))
        return false;
    for (const store::Reload& r : m_reloads)
        if (!r.dataset->isOpen() || !(r.dataset->statement() == r.statement)) return false;
    return m_connection.mark() == m_mark;
}

bool ListPage::catchUp() {
    if (!m_loaded || !m_connection.onServer() ||
        !m_connection.opensSameFile(store::Connection::currentConnectionString()))
        return false;
    for (const store::Reload& r : m_reloads)
        if (!r.dataset->isOpen() || !(r.dataset->statement() == r.statement)) return false;
    // Taken before the reading: a commit heard meanwhile is read next time.
    const store::Connection::Mark now = m_connection.mark();
    if (now.dataVersion < 0) return false;  // the server went away: read all anew
    // Equal marks mean nothing changed, so only cancel() is called on each dataset; otherwise each
    // catches up in place, and one failure falls back to a full reload.
    m_skipped = now == m_mark;
    for (const store::Reload& r : m_reloads) {
        if (m_skipped) {
            r.dataset->cancel();
        } else if (!r.dataset->catchUp()) {
            return false;
        }
    }
    m_mark = now;
    setNoticeShown(false);
    return true;
}

void ListPage::reload() {
    // On a server only what the other tills changed is read, in place.
    if (catchUp()) return;
    setNoticeShown(false);
    // When unchanged, the connection takes the current connection string and the datasets are
    // rewound instead of read, so lastReloadSkipped() reports true.
    m_skipped = unchanged();
    if (m_skipped) {
        m_connection.setConnectionString(store::Connection::currentConnectionString());
        for (const store::Reload& r : m_reloads) r.dataset->rewind();
        return;
    }
    readRows([this] { return store::reopen(m_connection, m_reloads); });
}

void ListPage::reloadCommand(const std::function<void()>& then) {
    // Capture by reference holds because guard runs the handler before returning; a throw from
    // reload leaves the lambda before then() runs.
    guard(m_window, [&] {
        reload();
        if (then) then();
    });
}

void ListPage::trackActivation(std::function<void()> onBecomingActive) {
    ActivationTracker::instance().registerWindow(m_window, std::move(onBecomingActive));
    // What arrived from the server is looked at now and then; that costs
    // no round trip.
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("ChangeWatch"));
    connect(timer, &QTimer::timeout, this, &ListPage::lookForOthersChanges);
    timer->start(500);
}

void ListPage::lookForOthersChanges() {
    // A worker may hold the connection: the look waits for the next tick.
    if (m_connection.usedElsewhere()) return;
    // Checks pause while the notice shows, and run only for the visible window the tracker last
    // saw active.
    if (!m_loaded || !m_connection.onServer() || noticeShown()) return;
    if (ActivationTracker::instance().lastActive() != m_window || !m_window->isVisible()) return;
    const std::int64_t heard = m_connection.heard();
    // A negative heard version or recorded version counts as unknown and shows nothing; heard 42
    // against a mark of 41 shows the notice.
    if (heard >= 0 && m_mark.dataVersion >= 0 && heard != m_mark.dataVersion) setNoticeShown(true);
}

bool ListPage::noticeShown() const {
    return m_notice && !m_notice->isHidden();
}

void ListPage::setNoticeShown(bool shown) {
    // Hiding before the label exists does nothing, so the label is created only when first shown.
    if (!shown && !m_notice) return;
    if (!m_notice) {
        // Below the list, where it covers nothing.
        m_notice = new QLabel(QStringLiteral("其他电脑有新的记录，按 F5 刷新"), m_frame);
        m_notice->setObjectName(QStringLiteral("ChangeNotice"));
        m_notice->setGeometry(12, 571, 300, 24);
        m_notice->setAlignment(Qt::AlignCenter);
        m_notice->setStyleSheet(QStringLiteral(
            "QLabel { background: #FFF4C2; color: #8A3B00; border: 1px solid #E0B040; }"));
    }
    m_notice->setVisible(shown);
    if (shown) m_notice->raise();
}

}  // namespace listui
