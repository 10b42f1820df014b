#include "qt_dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QMessageBox>
#include <QPixmapCache>
#include <QTimer>

#include "portal/portal_save_dialog.h"

namespace kwp::qt {

namespace {

QMessageBox::Icon IconOf(unsigned flags) {
    switch (flags & 0xF0) {
        case 0x10: return QMessageBox::Critical;
        case 0x20: return QMessageBox::Question;
        case 0x30: return QMessageBox::Warning;
        case 0x40: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

}  // namespace

// Qt's file dialog, with its window (and the window's pixel buffers) given
// back between uses; the dialog itself, its settings and its model stay.
class KeptFileDialog final : public QFileDialog {
public:
    void ReleaseWindow() { destroy(); }
};

void ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    QMessageBox box(IconOf(flags), QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);  // seen even while the program is hidden in the tray
    box.exec();
}

QStringList NameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(';', ' ');
        // Qt reads the patterns from the parentheses at the end.
        if (description.endsWith("(" + patterns + ")"))
            filters << description;
        else
            filters << description + " (" + patterns + ")";
    }
    return filters;
}

SaveDialog::SaveDialog() : desktopDialog_(DesktopHasOwnFileChooser(qEnvironmentVariable("XDG_CURRENT_DESKTOP"))) {}
SaveDialog::~SaveDialog() = default;

std::optional<std::string> SaveDialog::Run(const platform::SaveDialogOptions& options) {
    if (desktopDialog_) {
        const PortalSaveAnswer answer = RunPortalSaveDialog(options);
        if (answer.kind == PortalSaveAnswer::Kind::Chosen) return answer.path;
        if (answer.kind == PortalSaveAnswer::Kind::Cancelled) return std::nullopt;
        // The desktop has no such dialog after all: Qt's, from now on.
        desktopDialog_ = false;
    }
    return RunQtDialog(options);
}

std::optional<std::string> SaveDialog::RunQtDialog(const platform::SaveDialogOptions& options) {
    if (!dialog_) {
        dialog_ = std::make_unique<KeptFileDialog>();
        dialog_->setAcceptMode(QFileDialog::AcceptSave);
        dialog_->setFileMode(QFileDialog::AnyFile);
        dialog_->setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog_->setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    KeptFileDialog& dialog = *dialog_;
    dialog.setNameFilters(NameFilters(options.filter));
    QString suffix = QString::fromStdString(options.defaultExt);
    while (suffix.startsWith('*') || suffix.startsWith('.')) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(QString::fromStdString(options.fileName));
    const int result = dialog.exec();
    // A completion list still open when Return took the name would stay on
    // screen with the kept dialog, holding the keyboard (and the hotkey).
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i) QApplication::activePopupWidget()->close();
    for (QCompleter* completer : dialog.findChildren<QCompleter*>())
        if (completer->popup()) completer->popup()->hide();
    const QStringList chosen = dialog.selectedFiles();
    // Once the caller is done with the answer (a save comes first).
    QTimer::singleShot(0, &dialog, [&dialog] {
        if (dialog.isVisible()) return;
        dialog.ReleaseWindow();
        // The file list's header hands its style a new picture for every
        // paint, and each one's scaled copy stays in Qt's pixmap cache: the
        // program grew by about 1.5 KiB a capture, up to the cache's 10 MiB.
        QPixmapCache::clear();
    });
    if (result != QDialog::Accepted || chosen.isEmpty()) return std::nullopt;
    return chosen.front().toStdString();
}

}  // namespace kwp::qt
