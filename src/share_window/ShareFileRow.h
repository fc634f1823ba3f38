#pragma once

#include "share_extension/ValidatedFile.h"

#include <QWidget>

namespace velbrook {

class ElidedLabel;

// One shared file on the confirm step: its name on one line and its size.
class ShareFileRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareFileRow)

public:
    explicit ShareFileRow(QWidget *parent = nullptr);

    void setFile(const ValidatedFile &file);
    QString name() const;
    QString size() const;

private:
    ElidedLabel *m_name;
    ElidedLabel *m_size;
};

} // namespace velbrook
