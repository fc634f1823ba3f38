/*
 * Counts grapheme clusters by stepping a Qt boundary finder from the start, one boundary per
 * cluster.
 */
#include "client/UserText.h"

#include <QTextBoundaryFinder>

namespace velbrook {

qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

} // namespace velbrook
