/*
 * Keeps one process-wide rename rule and one chmod rule that the replacement rename() and chmod()
 * below consult before doing the real call. A FailingRename or FailingChmod installs its rule on
 * construction and clears it on destruction. A rule returns an errno to fail that call, or 0 to
 * let it through.
 */
#include "FailingRename.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>

namespace velbrook::test {

namespace {
// Plain globals: a second guard replaces the first one's rule, and destroying either guard clears
// it.
FailingRename::Rule activeRule;
FailingRename::Rule activeChmodRule;
} // namespace

FailingRename::FailingRename(Rule rule)
{
    activeRule = std::move(rule);
}

FailingRename::~FailingRename()
{
    activeRule = {};
}

FailingChmod::FailingChmod(FailingRename::Rule rule)
{
    activeChmodRule = std::move(rule);
}

FailingChmod::~FailingChmod()
{
    activeChmodRule = {};
}

FailingRename::Rule FailingRename::nth(const QString &fragment, int nth, int error)
{
    // The counter is shared, so every copy of the rule counts together. Only matching destinations
    // increment it, because && short-circuits. With nth = 2, the second match fails, and the third
    // reaches 3 and passes.
    auto seen = std::make_shared<int>(0);
    return [=](const QString &destination) {
        return destination.contains(fragment) && ++*seen == nth ? error : 0;
    };
}

} // namespace velbrook::test

// The program's own definition wins over the C library's for every caller in this
// executable, the store's static library included; renameat does the real work.
extern "C" int rename(const char *from, const char *to) noexcept
{
    using velbrook::test::activeRule;
    if (activeRule) {
        if (const int error = activeRule(QFile::decodeName(to))) {
            errno = error;
            return -1;
        }
    }
    // renameat with AT_FDCWD does what rename does without calling this definition again.
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

extern "C" int chmod(const char *path, mode_t mode) noexcept
{
    using velbrook::test::activeChmodRule;
    if (activeChmodRule) {
        if (const int error = activeChmodRule(QFile::decodeName(path))) {
            errno = error;
            return -1;
        }
    }
    return ::fchmodat(AT_FDCWD, path, mode, 0);
}
