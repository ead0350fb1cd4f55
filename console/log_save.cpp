#include "console/log_save.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>
#include <QSettings>
#include <QTextBlock>
#include <QTextDocument>

#include <cerrno>
#include <cstring>

namespace talvero::console {

namespace {

// A block's text as a copy gives it: the separators the document keeps inside its text
// become line feeds and a no-break space a space, as QTextDocument::toPlainText has them.
void append_as_copied(QString& out, const QString& block)
{
    const qsizetype at = out.size();
    out.append(block);
    for (QChar* c = out.data() + at; c != out.data() + out.size(); ++c) {
        switch (c->unicode()) {
        case 0xFDD0:
        case 0xFDD1:
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator: *c = QLatin1Char('\n'); break;
        case QChar::Nbsp: *c = QLatin1Char(' '); break;
        default: break;
        }
    }
}

}  // namespace

// Qt's file dialog writes its history and last folder to the user's QtProject settings as
// it closes. This program stores nothing between runs: on Linux those settings are pointed
// at a path under /dev/null, where no file can be made, so they stay in memory; on Windows,
// where they go to the registry, what the dialog left is taken out again when there was
// nothing before it (forget_file_dialog_state).
void keep_file_dialog_state_in_memory()
{
#if !defined(Q_OS_WIN)
    static const bool done = [] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
        return true;
    }();
    (void)done;
#endif
}

void forget_file_dialog_state([[maybe_unused]] bool had_settings)
{
#if defined(Q_OS_WIN)
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    if (!had_settings) settings.clear();
#endif
}

bool had_file_dialog_state()
{
#if defined(Q_OS_WIN)
    return !QSettings(QSettings::UserScope, QStringLiteral("QtProject")).allKeys().isEmpty();
#else
    return false;
#endif
}

namespace {

// Why a write stopped short: Qt's text when it has one, else the system's.
QString short_write_reason(const QSaveFile& file, int err)
{
    if (file.error() != QFileDevice::NoError && !file.errorString().isEmpty() &&
        file.errorString() != QLatin1String("Unknown error"))
        return file.errorString();
    return err != 0 ? QString::fromLocal8Bit(std::strerror(err))
                    : QStringLiteral("the file was not written whole");
}

}  // namespace

std::optional<QString> write_log_file(const QTextDocument& doc, const QString& path)
{
    QSaveFile file(path);
    // Unbuffered: a write that stops short (a full disk) says so at once. Buffered, Qt's flush
    // took a partial write for a whole one and committed a cut file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
    // Block by block, so that a long log is never held twice over as one text.
    constexpr qsizetype kChunk = 1 << 20;
    QString chunk;
    chunk.reserve(kChunk + 16384);
    const bool empty = doc.isEmpty();
    for (QTextBlock b = doc.firstBlock(); b.isValid(); b = b.next()) {
        append_as_copied(chunk, b.text());
        if (!empty) chunk.append(QLatin1Char('\n'));  // between blocks, and after the last line
        if (chunk.size() >= kChunk || !b.next().isValid()) {
            const QByteArray bytes = chunk.toUtf8();
            errno = 0;
            if (file.write(bytes) != bytes.size()) {
                const QString why = short_write_reason(file, errno);
                file.cancelWriting();
                return why;
            }
            chunk.clear();
        }
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

bool save_log_to(QWidget* parent, const QTextDocument& doc, const QString& path)
{
    const auto problem = write_log_file(doc, path);
    if (!problem) return true;
    QMessageBox::warning(
        parent, QString::fromUtf8(kSaveLogTitle),
        QStringLiteral("The log could not be saved to %1: %2").arg(QDir::toNativeSeparators(path), *problem));
    return false;
}

bool save_log(QWidget* parent, const QTextDocument& doc)
{
    keep_file_dialog_state_in_memory();
    const bool had_state = had_file_dialog_state();
    const QString name = QStringLiteral("talvero-%1.log")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
    QString path;
    {
        QFileDialog dialog(parent, QString::fromUtf8(kSaveLogTitle), QDir::home().filePath(name),
                           QStringLiteral("Log files (*.log *.txt);;All files (*)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setObjectName(QStringLiteral("save_log_dialog"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    forget_file_dialog_state(had_state);  // the dialog has written its state as it went
    if (path.isEmpty()) return false;
    return save_log_to(parent, doc, path);
}

}  // namespace talvero::console
