#pragma once

#include <QByteArray>
#include <QString>

// File work of the shared container: everything created here is readable by its owner
// only. Failures throw std::system_error whose message names the operation, never a path.
namespace velbrook::PrivateFiles {

// Creates the folder and any missing parents with mode 0700 and sets the folder itself
// to 0700 when it already existed with other permissions.
void makeFolder(const QString &path);

QByteArray readWhole(const QString &path);

// Writes a temporary file beside `path` (created 0600, written, synced) and only then
// renames it over `path`, so a failure never leaves a partly written or readable file.
void writeAtomically(const QString &path, const QByteArray &bytes);

// Removes the temporary files that writers of `path` killed before their rename left
// behind (each a full copy of what they were writing). Nothing else is touched: only
// regular files named exactly as writeAtomically() names its temporaries. Call it only
// while no other writer of `path` can be at work.
void removeLeftoverTemporaries(const QString &path);

// Sets mode 0600. A symbolic link is refused rather than followed.
void protectFile(const QString &path);

// Deletes the folder with everything inside; one that does not exist is fine. Links are
// removed, never followed, so nothing outside the folder can be reached through one.
void removeTree(const QString &path);

enum class Removal { removed, absent, notARegularFile };

// Unlinks the item only when it is a regular file; a folder, a link or anything else is
// left in place.
Removal removeRegularFile(const QString &path);

// Removes the folder when it exists and is empty; a folder with entries stays. Anything
// that is not a folder (a link to one included) is an error.
void removeFolderIfEmpty(const QString &path);

} // namespace velbrook::PrivateFiles
