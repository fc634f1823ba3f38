#include "share_extension/LocalIntakeSource.h"

#include <QMimeDatabase>
#include <QRegularExpression>

#include <cstdlib>
#include <unistd.h>

namespace velbrook {

namespace {

QByteArray workingDirectory()
{
    char *path = ::getcwd(nullptr, 0);
    const QByteArray result(path ? path : "/");
    std::free(path);
    return result;
}

// A file name may hold a colon; only an authority ("//") or the "file" scheme
// makes an argument a URI.
bool isURI(const QByteArray &argument)
{
    static const QRegularExpression authority(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://.*")),
        QRegularExpression::DotMatchesEverythingOption);
    return authority.match(QString::fromLatin1(argument)).hasMatch() ||
           argument.left(5).compare("file:", Qt::CaseInsensitive) == 0;
}

// The path of a file URI on this computer, percent-decoded to the bytes it names;
// empty for any other URI.
QByteArray localPath(const QByteArray &uri)
{
    if (uri.left(5).compare("file:", Qt::CaseInsensitive) != 0) {
        return {};
    }
    QByteArray rest = uri.mid(5);
    if (rest.startsWith("//")) {
        const qsizetype slash = rest.indexOf('/', 2);
        const QByteArray host = rest.mid(2, slash < 0 ? -1 : slash - 2);
        if (slash < 0 || !(host.isEmpty() || host.compare("localhost", Qt::CaseInsensitive) == 0)) {
            return {};
        }
        rest = rest.mid(slash);
    }
    if (!rest.startsWith('/')) {
        return {};
    }
    for (const char mark : {'?', '#'}) {
        const qsizetype at = rest.indexOf(mark);
        if (at >= 0) {
            rest.truncate(at);
        }
    }
    const QByteArray path = QByteArray::fromPercentEncoding(rest);
    // A NUL would end the name early and open another file than the one named.
    return path.contains('\0') ? QByteArray() : path;
}

} // namespace

LocalIntakeSource::LocalIntakeSource(const QByteArray &argument)
{
    if (argument.isEmpty()) {
        return;
    }
    if (isURI(argument)) {
        m_path = localPath(argument);
    } else {
        m_path = argument.startsWith('/') ? argument : workingDirectory() + '/' + argument;
    }
}

QString LocalIntakeSource::fileName() const
{
    QByteArray name = m_path;
    while (name.endsWith('/')) {
        name.chop(1);
    }
    return QString::fromUtf8(name.mid(name.lastIndexOf('/') + 1));
}

QStringList LocalIntakeSource::typeIdentifiers() const
{
    if (m_path.isEmpty()) {
        return {};
    }
    // By name only: the file is opened once, by the intake.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName(), QMimeDatabase::MatchExtension);
    return QStringList{type.name()} + type.allAncestors();
}

} // namespace velbrook
