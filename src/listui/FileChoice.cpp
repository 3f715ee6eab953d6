/*
 * Builds a fresh QFileDialog on each choose() call. Only the last accepted name carries over, and
 * it preselects the file next time.
 */
#include "FileChoice.h"

#include <QFileDialog>

namespace listui {

FileChoice::FileChoice(Mode mode, const QString& objectName)
    : m_mode(mode), m_objectName(objectName) {}

QString FileChoice::choose(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setObjectName(m_objectName);
    dialog.setAcceptMode(m_mode == Mode::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!m_last.isEmpty()) dialog.selectFile(m_last);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QString chosen = dialog.selectedFiles().value(0);
    // An accepted dialog with no selected file returns empty but keeps the earlier name.
    if (!chosen.isEmpty()) m_last = chosen;
    return chosen;
}

}  // namespace listui
