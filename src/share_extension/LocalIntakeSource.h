#pragma once

#include "share_extension/IntakeSource.h"

namespace velbrook {

// A command-line argument as the file manager passes it: a path (made absolute against
// the working directory at construction) or a URI. Only "file:" URIs on this computer
// name a file; any other URI is an item the share tool cannot read.
//
// The argument is kept as bytes: a file whose name is not UTF-8 is opened by the name
// it has, and only the name shown to people is decoded.
class LocalIntakeSource : public IntakeSource {
public:
    explicit LocalIntakeSource(const QByteArray &argument);

    QStringList typeIdentifiers() const override;
    QString fileName() const override;
    QByteArray filePath() override { return m_path; }

private:
    QByteArray m_path;
};

} // namespace velbrook
